/*
 * Launches a Python reader as a child process, collects what it prints and turns each accepted
 * line into one object of a flat list. Control passes from the public call to the launch, then to
 * a completion callback dispatched by the main loop, and back to the parser. The main loop
 * therefore has to keep turning while the reader works. Lookups afterwards are plain scans, so
 * their results keep the order of the tree.
 */
#include "tests/harness/accessible_tree.h"
#include "tests/harness/harness.h"

#include <gio/gio.h>

#include <algorithm>
#include <sstream>

bool HarnessAccessible::HasState(const std::string &state) const
{
    return std::find(states.begin(), states.end(), state) != states.end();
}

/* Undoes the reader's escapes of tab, newline and backslash. */
static std::string HarnessUnescape(const std::string &field)
{
    std::string text;
    for (size_t i = 0; i < field.size(); i++) {
        // A backslash at the very end of the field has nothing to escape and is kept as it is.
        if (field[i] != '\\' || i + 1 == field.size()) {
            text += field[i];
            continue;
        }
        char next = field[++i];
        // A character other than t or n stands for itself, which is how a doubled backslash
        // becomes a single one.
        text += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    }
    return text;
}

static std::vector<std::string> HarnessSplit(const std::string &text, char separator)
{
    // std::getline yields nothing after a final separator: "a,b," gives two parts and an empty
    // text gives none, so an object without states gets an empty list.
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

/* One line of the reader: depth, role, name, states, key binding. */
static bool HarnessParseAccessible(const std::string &line, HarnessAccessible *accessible)
{
    std::vector<std::string> fields = HarnessSplit(line, '\t');
    // The split drops an empty last field, as on a line without a key binding, so the missing ones
    // are put back.
    while (fields.size() < 5)
        fields.push_back("");
    // Tabs within a name arrive escaped and are undone only after the split, so they cannot push
    // the count above five.
    if (fields.size() != 5 || fields[0].empty())
        return false;
    accessible->depth = std::atoi(fields[0].c_str());
    accessible->role = HarnessUnescape(fields[1]);
    accessible->name = HarnessUnescape(fields[2]);
    accessible->states = HarnessSplit(fields[3], ',');
    accessible->key_binding = HarnessUnescape(fields[4]);
    return true;
}

// Filled in by HarnessReaderDone: `done` means the callback has run, `ok` that the reader also
// exited with status 0.
struct HarnessReaderRun {
    bool done = false;
    bool ok = false;
    std::string out, err;
};

static void HarnessReaderDone(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *run = static_cast<HarnessReaderRun *>(data);
    auto *process = G_SUBPROCESS(source);
    char *out = nullptr, *err = nullptr;
    GError *error = nullptr;
    if (g_subprocess_communicate_utf8_finish(process, result, &out, &err, &error)) {
        // An exit status has a meaning only after a normal exit, so a reader ended by a signal is
        // ruled out first.
        run->ok = g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0;
        run->out = out ? out : "";
        run->err = err ? err : "";
    } else {
        run->err = error->message;
        g_error_free(error);
    }
    g_free(out);
    g_free(err);
    run->done = true;
}

/* Runs the reader on `pid` while the main loop goes on; its output, or false and why. */
static bool HarnessRunReader(long pid, int timeout_ms, std::string *out, std::string *why)
{
    std::string pid_text = std::to_string(pid);
    // The reader is given seconds: 500 ms becomes "0.500000".
    std::string timeout_text = std::to_string(timeout_ms / 1000.0);
    const char *argv[] = {"/usr/bin/python3", HARNESS_ATSPI_TREE,   "--pid", pid_text.c_str(),
                          "--timeout",        timeout_text.c_str(), nullptr};
    GError *spawn_error = nullptr;
    GSubprocess *process = g_subprocess_newv(
        argv, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
        &spawn_error);
    if (!process) {
        *why = spawn_error->message;
        g_error_free(spawn_error);
        return false;
    }
    HarnessReaderRun run;
    g_subprocess_communicate_utf8_async(process, nullptr, nullptr, HarnessReaderDone, &run);
    /* Reading a large tree over the bus takes a while on a loaded machine. */
    if (!HarnessRunUntil([&] { return run.done; }, timeout_ms + 60000)) {
        g_subprocess_force_exit(process);
        // The callback writes to `run` in this stack frame, so the function must not return before
        // it has fired, even when the reader was killed.
        while (!run.done)
            g_main_context_iteration(nullptr, TRUE);
        run.ok = false;
        run.err = "the reader did not finish";
    }
    g_object_unref(process);
    *out = run.out;
    *why = run.err;
    return run.ok;
}

std::vector<HarnessAccessible> HarnessAccessibleTree(long pid, std::string *error, int timeout_ms)
{
    std::vector<HarnessAccessible> tree;
    std::string out, why;
    /* Without a session bus the reader would have one started through X11 that outlives it. */
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS"))
        why = "no session bus: run the test with BRELVO_ATSPI=1";
    else if (HarnessRunReader(pid, timeout_ms, &out, &why))
        for (const std::string &line : HarnessSplit(out, '\n')) {
            HarnessAccessible accessible;
            if (HarnessParseAccessible(line, &accessible))
                tree.push_back(accessible);
        }
    // A tree with at least one object leaves `error` untouched, even if the reader wrote to its
    // error output.
    if (error && tree.empty())
        *error = why.empty() ? "the reader found no objects" : why;
    return tree;
}

std::vector<HarnessAccessible> HarnessAccessibleFind(const std::vector<HarnessAccessible> &tree,
                                                     const std::string &role, const char *name)
{
    std::vector<HarnessAccessible> found;
    // A null name matches every object of the role, while "" matches only those without a name.
    for (const HarnessAccessible &accessible : tree)
        if (accessible.role == role && (!name || accessible.name == name))
            found.push_back(accessible);
    return found;
}
