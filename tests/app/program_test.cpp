#include "tests/harness/harness.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

/* After gtest: Xlib defines None and Bool as macros. */
#include <gdk/gdkx.h>
#include <X11/Xatom.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

/* The built program and the probe module are named by the test's environment. */
std::string FromEnvironment(const char *name)
{
    const char *value = g_getenv(name);
    return value ? value : "";
}

struct Program {
    GPid pid = 0;
    int stderr_fd = -1;
    bool ended = false;
    int status = -1;

    /* Starts the program with `words` after its name; `environment` is added to ours. */
    bool Start(const std::vector<std::string> &words,
               const std::map<std::string, std::string> &environment = {},
               const std::vector<std::string> &unset = {})
    {
        std::vector<std::string> args = {FromEnvironment("BRELVO_PROGRAM")};
        args.insert(args.end(), words.begin(), words.end());
        std::vector<char *> argv;
        for (auto &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        char **envp = g_get_environ();
        for (const auto &[name, value] : environment)
            envp = g_environ_setenv(envp, name.c_str(), value.c_str(), TRUE);
        for (const auto &name : unset)
            envp = g_environ_unsetenv(envp, name.c_str());
        GError *error = nullptr;
        gboolean started =
            g_spawn_async_with_pipes(nullptr, argv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                     nullptr, &pid, nullptr, nullptr, &stderr_fd, &error);
        g_strfreev(envp);
        if (error) {
            ADD_FAILURE() << "cannot start " << args[0] << ": " << error->message;
            g_error_free(error);
        }
        return started;
    }

    /* Waits for the exit; false after `timeout_ms`. */
    bool Wait(int timeout_ms)
    {
        gint64 end = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
        while (!ended && g_get_monotonic_time() < end) {
            int raw = 0;
            if (waitpid(pid, &raw, WNOHANG) == pid) {
                ended = true;
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            } else {
                g_usleep(10000);
            }
        }
        return ended;
    }

    std::string ReadStderr()
    {
        std::string text;
        char buffer[512];
        ssize_t n;
        while (stderr_fd >= 0 && (n = read(stderr_fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, n);
        return text;
    }

    ~Program()
    {
        if (pid && !ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (stderr_fd >= 0)
            close(stderr_fd);
        if (pid)
            g_spawn_close_pid(pid);
    }
};

long Cardinal(Display *display, Window window, const char *property)
{
    Atom atom = XInternAtom(display, property, False);
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char *data = nullptr;
    long value = -1;
    if (XGetWindowProperty(display, window, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data && count == 1)
        value = *reinterpret_cast<long *>(data);
    if (data)
        XFree(data);
    return value;
}

/* The viewable top-level window titled `title` that the process `pid` owns, or 0. */
Window FindWindow(GPid pid, const char *title)
{
    Display *display = gdk_x11_get_default_xdisplay();
    Window root, parent, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; i++) {
        XWindowAttributes attributes;
        char *name = nullptr;
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable ||
            Cardinal(display, children[i], "_NET_WM_PID") != pid)
            continue;
        if (XFetchName(display, children[i], &name) && name && g_str_equal(name, title))
            found = children[i];
        if (name)
            XFree(name);
    }
    if (children)
        XFree(children);
    return found;
}

void SendCloseRequest(Window window)
{
    Display *display = gdk_x11_get_default_xdisplay();
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(HarnessHaveDisplay()) << "needs the X server of the test command";
        ASSERT_TRUE(
            g_file_test(FromEnvironment("BRELVO_PROGRAM").c_str(), G_FILE_TEST_IS_EXECUTABLE))
            << "BRELVO_PROGRAM does not name the built program";
    }
};

TEST_F(ProgramTest, WithoutDisplayPrintsTheMessageAndExitsOne)
{
    Program program;
    ASSERT_TRUE(program.Start({"/tmp/x.wav"}, {}, {"DISPLAY"}));
    ASSERT_TRUE(program.Wait(10000));
    EXPECT_EQ(program.status, 1);
    EXPECT_EQ(program.ReadStderr(), "This program requires X.\n");
}

TEST_F(ProgramTest, FirstWordLandsInSoundFileAndGtkTakesItsOwnOptions)
{
    std::string dir = HarnessTempDir();
    std::string out = dir + "/probe.txt";
    Program program;
    ASSERT_TRUE(program.Start(
        {"/tmp/first word.wav", "second.wav", "--gtk-module=" + FromEnvironment("BRELVO_PROBE")},
        {{"BRELVO_PROBE_OUT", out}}));
    bool written = HarnessRunUntil(
        [&] { return g_file_test(out.c_str(), G_FILE_TEST_EXISTS) || program.Wait(0); }, 15000);
    ASSERT_TRUE(written && !program.ended)
        << "the probe wrote nothing; stderr: " << program.ReadStderr();

    char *contents = nullptr;
    ASSERT_TRUE(g_file_get_contents(out.c_str(), &contents, nullptr, nullptr));
    std::istringstream lines(contents);
    g_free(contents);
    std::vector<std::vector<std::string>> items;
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t'))
            fields.push_back(field);
        if (line.back() == '\t')
            fields.push_back("");
        items.push_back(fields);
    }
    ASSERT_FALSE(items.empty());
    ASSERT_EQ(items[0].size(), 2u);
    ASSERT_EQ(items[0][0], "xid");
    std::vector<std::vector<std::string>> expected = {
        {"prompt", "Location:", "127.0.0.1:9433"},
        {"label", "Audio Modes"},
        {"prompt", "Sound File:", "/tmp/first word.wav"},
        {"label", "Ready"},
    };
    EXPECT_EQ(std::vector<std::vector<std::string>>(items.begin() + 1, items.end()), expected);

    SendCloseRequest(std::stoul(items[0][1]));
    ASSERT_TRUE(program.Wait(10000));
    EXPECT_EQ(program.status, 0);
    HarnessRemoveTree(dir);
}

TEST_F(ProgramTest, CloseRequestEndsTheProgramWithStatusZero)
{
    std::string dir = HarnessTempDir();
    std::string out = dir + "/probe.txt";
    Program program;
    ASSERT_TRUE(program.Start({"--gtk-module=" + FromEnvironment("BRELVO_PROBE")},
                              {{"BRELVO_PROBE_OUT", out}}));
    Window window = 0;
    bool ready = HarnessRunUntil(
        [&] {
            return (g_file_test(out.c_str(), G_FILE_TEST_EXISTS) &&
                    (window = FindWindow(program.pid, "Brelvo")) != 0) ||
                   program.Wait(0);
        },
        15000);
    ASSERT_TRUE(ready && !program.ended)
        << "no viewable window; status " << program.status << ": " << program.ReadStderr();
    /* Nothing but the close request ends it. */
    HarnessRunFor(200);
    EXPECT_FALSE(program.Wait(0));
    SendCloseRequest(window);
    ASSERT_TRUE(program.Wait(10000)) << "still running after the close request";
    EXPECT_EQ(program.status, 0) << program.ReadStderr();
    HarnessRemoveTree(dir);
}

} // namespace
