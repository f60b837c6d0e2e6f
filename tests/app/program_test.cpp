/*
 * Runs the built program as a separate process and checks it from outside: its exit status and
 * stderr, its windows over X, its sound through a recorder and its accessible objects over AT-SPI.
 * Program starts and reaps the process, and a probe module loaded into it writes a file with the
 * window's X id, texts and button places, which the tests turn into close requests and xdotool
 * clicks. The program answers in its own time, so the tests poll files, windows or the accessible
 * tree until the expected state shows or a time limit ends the wait.
 */
#include "tests/app/app_fixture.h"
#include "tests/harness/accessible_tree.h"
#include "tests/harness/harness.h"

#include <glib-unix.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

/* After gtest: Xlib defines None and Bool as macros. */
#include "tests/harness/x_window.h"
#include "tests/toolkit/toolkit_test_util.h"
#include <gdk/gdkx.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

/* The built program and the probe module are named by the test's environment. */
std::string FromEnvironment(const char *name)
{
    // An unset variable becomes an empty string, because a std::string must not be built from a
    // null pointer.
    const char *value = g_getenv(name);
    return value ? value : "";
}

// One run of the program, owning the child process and the read end of its stderr pipe. The
// destructor kills and closes both, so an object must not be copied: two destructors would act on
// the same pid and descriptor. A pid of 0 means not started, and status stays -1 until Wait has
// seen the exit.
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
        // argv holds pointers into the strings of args, so args must be complete before this loop
        // and must live until the spawn returns.
        std::vector<char *> argv;
        for (auto &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        // A copy of the test's environment, which itself stays unchanged. The setenv and unsetenv
        // calls may move the array, hence the assignment of each result back to envp.
        char **envp = g_get_environ();
        for (const auto &[name, value] : environment)
            envp = g_environ_setenv(envp, name.c_str(), value.c_str(), TRUE);
        for (const auto &name : unset)
            envp = g_environ_unsetenv(envp, name.c_str());
        GError *error = nullptr;
        // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would leave no child for Wait to collect, and the
        // exit status would be lost. Of the three standard streams just stderr gets a pipe.
        gboolean started =
            g_spawn_async_with_pipes(nullptr, argv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                     nullptr, &pid, nullptr, nullptr, &stderr_fd, &error);
        g_strfreev(envp);
        /* A failed assertion reads what the program wrote while it still runs. */
        if (stderr_fd >= 0)
            g_unix_set_fd_nonblocking(stderr_fd, TRUE, nullptr);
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
            // WNOHANG returns 0 while the child still runs, which leads to the 10 ms sleep. Once
            // the pid has been collected, ended keeps later calls from waiting for it again.
            if (waitpid(pid, &raw, WNOHANG) == pid) {
                ended = true;
                // A death by signal is mapped as shells do it: SIGKILL, signal 9, gives 128 + 9 =
                // 137, which cannot be taken for the expected 0 or 1.
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            } else {
                g_usleep(10000);
            }
        }
        return ended;
    }

    // Takes what is in the pipe at this moment. The descriptor does not block, so read gives -1
    // when a running program has written nothing more and 0 after its end, and either stops the
    // loop. The text is consumed: a second call returns just what came later.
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
        // A failed ASSERT leaves the test early with the program still running. It is killed and
        // then waited for, so that neither a process nor a zombie outlives the test.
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

/* The viewable window titled `title` that the process `pid` owns, or 0. It is searched below
 * `under` as well, since a window manager puts each top-level window into a frame of its own. */
Window FindWindow(GPid pid, const char *title, Window under = 0)
{
    Display *display = gdk_x11_get_default_xdisplay();
    Window root, parent, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(display, under ? under : DefaultRootWindow(display), &root, &parent, &children,
                    &count))
        return 0;
    // found ends the loop instead of a return, so that the list of children is still freed below.
    for (unsigned i = 0; i < count && !found; i++) {
        XWindowAttributes attributes;
        char *name = nullptr;
        // A window that is not viewable is skipped with all below it, since its children cannot be
        // viewable either.
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        // A window of another owner may be a window manager's frame, so the search goes down into
        // it. Windows of the program itself are compared by title and not searched further.
        if (HarnessXCardinal(display, children[i], "_NET_WM_PID") != pid) {
            found = FindWindow(pid, title, children[i]);
            continue;
        }
        if (XFetchName(display, children[i], &name) && name && g_str_equal(name, title))
            found = children[i];
        // Freed whether or not the title matched, because XFetchName hands out a new string for
        // each window.
        if (name)
            XFree(name);
    }
    if (children)
        XFree(children);
    return found;
}

void SendCloseRequest(Window window)
{
    HarnessXCloseRequest(gdk_x11_get_default_xdisplay(), window);
}

/* The probe's lines, split at tabs. */
std::vector<std::vector<std::string>> ReadProbe(const std::string &path)
{
    std::vector<std::vector<std::string>> items;
    char *contents = nullptr;
    // A file that cannot be read gives an empty list, so callers check the size before they use
    // the first item.
    if (!g_file_get_contents(path.c_str(), &contents, nullptr, nullptr))
        return items;
    std::istringstream lines(contents);
    g_free(contents);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t'))
            fields.push_back(field);
        // getline yields no field after a final tab. The line of an empty entry, "prompt", "Sound
        // File:" and a trailing tab, would split into two fields; the added empty one makes it
        // three, as for a filled entry.
        if (!line.empty() && line.back() == '\t')
            fields.push_back("");
        items.push_back(fields);
    }
    return items;
}

// Checks what all the program's tests need. A fatal failure in SetUp makes gtest skip the test
// body, so a missing display or program is reported once and by name.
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
    // DISPLAY is taken out of the child's environment alone; the test process keeps its own
    // connection.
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
    // The words go to the program as separate arguments without a shell, so the space in the first
    // file name needs no quoting and must arrive as part of one word.
    ASSERT_TRUE(program.Start(
        {"/tmp/first word.wav", "second.wav", "--gtk-module=" + FromEnvironment("BRELVO_PROBE")},
        {{"BRELVO_PROBE_OUT", out}}));
    bool written = HarnessRunUntil(
        [&] { return g_file_test(out.c_str(), G_FILE_TEST_EXISTS) || program.Wait(0); }, 15000);
    ASSERT_TRUE(written && !program.ended)
        << "the probe wrote nothing; stderr: " << program.ReadStderr();

    // The probe writes under another name and renames the finished file, so a file that exists
    // under this name can be read whole.
    std::vector<std::vector<std::string>> items = ReadProbe(out);
    ASSERT_FALSE(items.empty());
    ASSERT_EQ(items[0].size(), 2u);
    ASSERT_EQ(items[0][0], "xid");
    // The full list of texts in tree order. As it is compared as a whole, second.wav or the GTK
    // option turning up in a label or an entry would fail the test.
    std::vector<std::vector<std::string>> expected = {
        {"prompt", "Location:", "127.0.0.1:9433"},
        {"label", "Audio Modes"},
        {"prompt", "Sound File:", "/tmp/first word.wav"},
        {"label", "Ready"},
    };
    std::vector<std::vector<std::string>> texts;
    // Starts after the xid line and leaves out the lines with button places, which depend on the
    // layout.
    for (size_t i = 1; i < items.size(); i++)
        if (items[i][0] != "button" && items[i][0] != "browse")
            texts.push_back(items[i]);
    EXPECT_EQ(texts, expected);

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
            // Both are needed: the probe's file is normally written once the main loop runs, and
            // the search gives the window id for the close request.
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

/* The lines of a text file; none when it does not exist yet. */
std::vector<std::string> ReadLines(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
        lines.push_back(line);
    return lines;
}

bool Contains(const std::vector<std::string> &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

/* A PNG of another program's window. */
bool ScreenshotOf(Window xid, const std::string &path)
{
    // A wrapper around a window that belongs to another process. Releasing it further down leaves
    // the program's window alone, and the pixbuf holds its own copy of the pixels.
    GdkWindow *window = gdk_window_foreign_new(xid);
    if (!window)
        return false;
    int width = 0, height = 0;
    gdk_drawable_get_size(window, &width, &height);
    // The colormap is passed in because GDK knows none for a foreign window and could not convert
    // its pixels otherwise.
    GdkPixbuf *pixbuf = gdk_pixbuf_get_from_drawable(
        nullptr, window, gdk_screen_get_system_colormap(gdk_screen_get_default()), 0, 0, 0, 0,
        width, height);
    g_object_unref(window);
    if (!pixbuf)
        return false;
    gboolean saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    return saved;
}

/* The program as a user runs it: started with a sound file, Play clicked with the pointer. The
 * first Play is also the first use of the client's sound libraries, which the program loads with
 * the first connection. */
struct PlayCase {
    // Becomes part of the probe, status and screenshot file names, so it must differ between cases
    // that share a directory. Otherwise the probe file of the earlier run would end the wait for
    // the new one.
    const char *what;
    std::string file;
    double frequency; /* of the sound's first second, or of its first note */
    double seconds;   /* how much of the start is analysed */
    double level;     /* at least, of that frequency */
};

// Runs one case from start to exit: the probe's file gives the window and the place of Play,
// xdotool clicks there, the status file tells when the sound starts and stops, and the recording
// made meanwhile is checked for the expected tone. A fatal failure returns from here alone, and
// the destructor of program then ends the process.
void ClickPlayAndHear(const PlayCase &sound, const std::string &dir)
{
    std::string out = dir + "/" + sound.what + "-probe.txt";
    std::string status = dir + "/" + sound.what + "-status.txt";
    Program program;
    ASSERT_TRUE(program.Start({sound.file, "--gtk-module=" + FromEnvironment("BRELVO_PROBE")},
                              {{"BRELVO_PROBE_OUT", out}, {"BRELVO_PROBE_STATUS", status}}));
    bool ready = HarnessRunUntil(
        [&] { return g_file_test(out.c_str(), G_FILE_TEST_EXISTS) || program.Wait(0); }, 15000);
    ASSERT_TRUE(ready && !program.ended) << "the probe wrote nothing; " << program.ReadStderr();
    std::vector<std::vector<std::string>> items = ReadProbe(out);
    ASSERT_GE(items.size(), 1u);
    Window xid = std::stoul(items[0].at(1));
    std::vector<std::vector<std::string>> buttons;
    // A complete button line has five fields: the kind, x, y, width and height.
    for (const auto &item : items)
        if (item[0] == "button" && item.size() == 5)
            buttons.push_back(item);
    ASSERT_EQ(buttons.size(), 3u) << "play, stop and repeat";
    // The middle of the first button in tree order. A button at x 10 that is 60 wide is clicked at
    // 10 + 60 / 2 = 40.
    int x = std::stoi(buttons[0][1]) + std::stoi(buttons[0][3]) / 2;
    int y = std::stoi(buttons[0][2]) + std::stoi(buttons[0][4]) / 2;

    // Recording starts before the click, so that the first moments of the sound cannot be missed.
    HarnessRecorder *recorder = HarnessRecordStart();
    ASSERT_NE(recorder, nullptr);
    // The probe gives places within the window, which is what --window makes xdotool expect.
    // --sync holds the click back until the pointer has moved.
    std::string click = "xdotool mousemove --sync --window " + std::to_string(xid) + " " +
                        std::to_string(x) + " " + std::to_string(y) + " click 1";
    int exit_status = -1;
    ASSERT_TRUE(g_spawn_command_line_sync(click.c_str(), nullptr, nullptr, &exit_status, nullptr));
    EXPECT_EQ(exit_status, 0) << click;
    // The status file keeps each text it was given, so a text that has already been replaced on
    // the label is still found here.
    EXPECT_TRUE(HarnessRunUntil(
        [&] { return Contains(ReadLines(status), "Playing sound object..."); }, 5000))
        << "Play did not start the sound";
    HarnessRunFor(100);
    std::string shot =
        HarnessArtifactPath(std::string("end_to_end_playing_") + sound.what + ".png");
    EXPECT_TRUE(ScreenshotOf(xid, shot)) << shot;
    EXPECT_TRUE(
        HarnessRunUntil([&] { return Contains(ReadLines(status), "Sound object stopped"); }, 10000))
        << "the end of the sound was not reported";
    // The status line can report the end before the last of the sound has reached the recorder.
    // The wait ends after 3 s at the latest, and the recording is examined either way.
    HarnessRecordUntil(
        recorder, [](const HarnessRecording &heard) { return HarnessEndHeard(heard, 100); }, 3000);
    HarnessRecording recording = HarnessRecordStop(recorder);

    long first = HarnessFirstSound(recording.left);
    ASSERT_GE(first, 0) << "nothing was heard";
    // The analysis starts at the first sound, so the delay between click and sound does not count.
    // At a rate of 44100, 0.5 seconds would be 22050 samples.
    std::vector<float> heard =
        HarnessSlice(recording.left, first, static_cast<long>(recording.rate * sound.seconds));
    // 10 Hz is narrow enough to tell notes apart: next to C5 at 523.25 lie B4 at about 494 and C
    // sharp at about 554. The level check below also rejects a sound that is too faint at that
    // frequency.
    EXPECT_NEAR(HarnessAnalyse(heard, recording.rate).frequency, sound.frequency, 10);
    EXPECT_GT(HarnessToneLevel(heard, recording.rate, sound.frequency), sound.level);

    SendCloseRequest(xid);
    ASSERT_TRUE(program.Wait(10000)) << "still running after the close request";
    EXPECT_EQ(program.status, 0) << program.ReadStderr();
}

TEST_F(ProgramTest, PlaysTheFileItWasStartedWithWhenPlayIsClicked)
{
    ASSERT_TRUE(HarnessSoundServerUp()) << "needs the sound server of the test command";
    std::string dir = HarnessTempDir();
    std::string wav = dir + "/tone.wav";
    ASSERT_TRUE(HarnessWriteFile(wav, AppToneWav(22050, 1, 660, 1.0)));
    /* The sample melody starts with a quarter second of C5 on a flute, heard at about 0.014 in
     * its first 0.2 s; the bound is half that, since a loaded sound server may drop a block
     * of the note's slow attack, and silence or another note still fails. */
    const PlayCase cases[] = {
        {"wav", wav, 660, 0.5, 0.1},
        {"midi", FromEnvironment("BRELVO_MELODY"), 523.25, 0.2, 0.007},
    };
    // Each case starts a program of its own, so both files are played as the first sound after a
    // fresh start. A case that fails does not keep the next from running.
    for (const PlayCase &sound : cases) {
        SCOPED_TRACE(sound.what);
        ClickPlayAndHear(sound, dir);
    }
    HarnessRemoveTree(dir);
}

/* ---- What assistive technology sees of the running program ---- */

/* The objects of the window `title` (a window is at depth 1), from the window on. */
std::vector<HarnessAccessible> WindowPart(const std::vector<HarnessAccessible> &tree,
                                          const std::string &title)
{
    std::vector<HarnessAccessible> part;
    bool inside = false;
    for (const HarnessAccessible &object : tree) {
        // The tree is a flat list in document order. An object at depth 1 opens or closes the
        // part, one at depth 0 closes it, and deeper ones belong to whatever window came last.
        if (object.depth <= 1)
            inside = object.depth == 1 && object.name == title;
        if (inside)
            part.push_back(object);
    }
    return part;
}

/* "role: name" of the objects with one of `roles`, in document order. */
std::vector<std::string> RolesAndNames(const std::vector<HarnessAccessible> &objects,
                                       const std::set<std::string> &roles)
{
    // roles is just a filter; the order of the result is that of objects. A button gives for
    // example "push button: Play".
    std::vector<std::string> found;
    for (const HarnessAccessible &object : objects)
        if (roles.count(object.role))
            found.push_back(object.role + ": " + object.name);
    return found;
}

/* "role in window" of every control (button, toggle, menu item, entry, combo box, slider,
 * list or table) that has no name. */
std::vector<std::string> UnnamedControls(const std::vector<HarnessAccessible> &tree)
{
    static const std::set<std::string> controls = {"push button", "toggle button", "menu item",
                                                   "text",        "combo box",     "slider",
                                                   "list",        "table"};
    std::vector<std::string> unnamed;
    std::string window;
    for (const HarnessAccessible &object : tree) {
        // Remembers the window that the following deeper objects belong to. One without a name is
        // reported by its role, so the message still says where the control is.
        if (object.depth == 1)
            window = object.name.empty() ? object.role : object.name;
        if (controls.count(object.role) && object.name.empty())
            unnamed.push_back(object.role + " in " + window);
    }
    return unnamed;
}

/* The items of the first list of `part` that lies in no combo box: the browser's own list. */
std::vector<HarnessAccessible> BrowserListItems(const std::vector<HarnessAccessible> &part)
{
    std::vector<std::string> roles; /* of the ancestors, by depth */
    std::vector<HarnessAccessible> items;
    int list_depth = -1;
    for (const HarnessAccessible &object : part) {
        // After the list has been found, the first object at its depth or above lies outside it,
        // and nothing later can belong to it.
        if (list_depth >= 0 && object.depth <= list_depth)
            break;
        // Cuts off the branch that has been left. After an object at depth 5 there are six
        // entries; one at depth 3 keeps the first three, which are its ancestors, and its own role
        // is added as the fourth.
        roles.resize(object.depth);
        // Takes direct children alone; objects inside an item lie deeper and are passed over.
        if (list_depth >= 0 && object.depth == list_depth + 1)
            items.push_back(object);
        // The lists that belong to combo boxes are told apart by an ancestor with that role, which
        // may be any number of levels up.
        if (list_depth < 0 && object.role == "list" &&
            std::find(roles.begin(), roles.end(), "combo box") == roles.end())
            list_depth = object.depth;
        roles.push_back(object.role);
    }
    return items;
}

// Without a state all names are returned, otherwise those of the objects that have it. The order
// stays that of the tree, so results can be compared with the order shown.
std::vector<std::string> Names(const std::vector<HarnessAccessible> &objects,
                               const char *state = nullptr)
{
    std::vector<std::string> names;
    for (const HarnessAccessible &object : objects)
        if (!state || object.HasState(state))
            names.push_back(object.name);
    return names;
}

// Gives each test a running program with its main window's id and the place of its browse button,
// and a directory with known contents. TearDown closes the windows in order and checks the exit
// status.
class AccessibleProgramTest : public ProgramTest {
  protected:
    std::string dir;
    Program program;
    Window main_xid = 0;
    std::vector<std::string> browse; /* the probe's line of the browse button */

    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
            << "needs the accessibility bus of the test command (BRELVO_ATSPI=1)";
        dir = HarnessTempDir();
        ASSERT_EQ(g_mkdir(Path("sub").c_str(), 0755), 0);
        // Created out of order, so a list in creation order would not pass. notes.txt holds the
        // same sound data as the others, so its contents are no reason to leave it out; its name
        // is.
        for (const char *name : {"c.voc", "a.wav", "notes.txt", "b.mid"})
            ASSERT_TRUE(HarnessWriteFile(Path(name), AppToneWav(8000, 1, 440, 0.1)));
        std::string out = Path("probe.txt");
        // This path is what tells the program about dir, whose contents the list test expects to
        // see in the browser.
        ASSERT_TRUE(
            program.Start({Path("a.wav"), "--gtk-module=" + FromEnvironment("BRELVO_PROBE")},
                          {{"BRELVO_PROBE_OUT", out}}));
        bool ready = HarnessRunUntil(
            [&] { return g_file_test(out.c_str(), G_FILE_TEST_EXISTS) || program.Wait(0); }, 15000);
        ASSERT_TRUE(ready && !program.ended) << "the probe wrote nothing; " << program.ReadStderr();
        for (const std::vector<std::string> &item : ReadProbe(out)) {
            if (item[0] == "xid")
                main_xid = std::stoul(item.at(1));
            if (item[0] == "browse" && item.size() == 5)
                browse = item;
        }
        ASSERT_NE(main_xid, 0u);
        ASSERT_EQ(browse.size(), 5u) << "the probe found no browse button";
    }

    void TearDown() override
    {
        /* While the browser's query runs the main window refuses to close. */
        if (Window browser = program.ended ? 0 : FindWindow(program.pid, kBrowserTitle)) {
            SendCloseRequest(browser);
            HarnessRunUntil([&] { return FindWindow(program.pid, kBrowserTitle) == 0; }, 10000);
        }
        // gtest calls TearDown after a failed SetUp too. If the window's id was never read, no
        // close request can be sent and the destructor of program ends the process.
        if (main_xid && !program.ended) {
            SendCloseRequest(main_xid);
            EXPECT_TRUE(program.Wait(10000)) << "still running after the close request";
            EXPECT_EQ(program.status, 0) << program.ReadStderr();
        }
        HarnessRemoveTree(dir);
    }

    std::string Path(const std::string &name)
    {
        return dir + "/" + name;
    }

    // An empty tree is recorded as a failure on each read, even if TreeWhen goes on to read a full
    // one.
    std::vector<HarnessAccessible> Tree()
    {
        std::string error;
        std::vector<HarnessAccessible> tree = HarnessAccessibleTree(program.pid, &error);
        EXPECT_FALSE(tree.empty()) << error;
        return tree;
    }

    /* Reads the tree until `done` holds for it (the program answers input in its own time). */
    std::vector<HarnessAccessible>
    TreeWhen(const std::function<bool(const std::vector<HarnessAccessible> &)> &done)
    {
        // Keeps the last tree read, also when the time runs out. Callers therefore test the
        // condition again on the result, and their messages show what was really there.
        std::vector<HarnessAccessible> tree;
        HarnessRunUntil([&] { return done(tree = Tree()); }, 20000);
        return tree;
    }

    /* Clicks the browse button and waits for the browser's window; 0 when it does not come. */
    Window OpenBrowser()
    {
        int x = std::stoi(browse[1]) + std::stoi(browse[3]) / 2;
        int y = std::stoi(browse[2]) + std::stoi(browse[4]) / 2;
        EXPECT_TRUE(ToolkitXdotool("mousemove --sync --window " + std::to_string(main_xid) + " " +
                                   std::to_string(x) + " " + std::to_string(y) + " click 1"));
        Window browser = 0;
        HarnessRunUntil([&] { return (browser = FindWindow(program.pid, kBrowserTitle)) != 0; },
                        10000);
        return browser;
    }

    /* Moves the pointer to the middle of the browser's list, where keys and clicks go. */
    void PointerToList(Window browser, const std::string &then = "")
    {
        // Asked for on each call, since the middle depends on the window's present size. A window
        // of 400 by 500 gives the point 200, 200, two fifths of the way down. The words in then
        // run in the same xdotool call, after the pointer has arrived.
        XWindowAttributes attributes = {};
        XGetWindowAttributes(gdk_x11_get_default_xdisplay(), browser, &attributes);
        EXPECT_TRUE(ToolkitXdotool("mousemove --sync --window " + std::to_string(browser) + " " +
                                   std::to_string(attributes.width / 2) + " " +
                                   std::to_string(attributes.height * 2 / 5) + " " + then));
    }

    // Serves both as the X title for FindWindow and as the accessible name for WindowPart.
    static constexpr const char *kBrowserTitle = "Select Sound Object";
};

TEST_F(AccessibleProgramTest, MainWindowControlsAreNamedOverAtSpi)
{
    std::vector<HarnessAccessible> part = WindowPart(Tree(), "Brelvo");
    ASSERT_FALSE(part.empty()) << "no window named Brelvo on the accessibility bus";
    // Compared in document order, so a control that is missing, renamed, added or moved in the
    // tree fails the test.
    std::vector<std::string> expected = {
        "text: Location",        "table: Audio Modes",
        "push button: Browse",   "text: Sound File",
        "push button: Play",     "push button: Stop",
        "toggle button: Repeat", "slider: Sample rate deviance",
        "slider: Left volume",   "slider: Right volume",
    };
    EXPECT_EQ(RolesAndNames(part, {"text", "table", "push button", "toggle button", "slider"}),
              expected);
    EXPECT_EQ(UnnamedControls(part), std::vector<std::string>{});
}

/* Both windows and the browser's popup menu, as a screen reader reads them from outside. */
TEST_F(AccessibleProgramTest, BrowserButtonsAndPopupMenuAreNamedOverAtSpi)
{
    Window browser = OpenBrowser();
    ASSERT_NE(browser, 0u) << "the file browser did not open";
    PointerToList(browser, "click 3");
    std::vector<HarnessAccessible> tree = TreeWhen([](const std::vector<HarnessAccessible> &t) {
        return HarnessAccessibleFind(t, "menu item", "Invert Selection").size() == 1 ||
               HarnessAccessibleFind(t, "menu item").size() >= 10;
    });
    EXPECT_GE(HarnessAccessibleFind(tree, "menu item").size(), 10u) << "no popup menu";
    EXPECT_FALSE(WindowPart(tree, kBrowserTitle).empty());
    // Looks at the whole tree rather than one window's part, which takes in the main window, the
    // browser and the open menu.
    EXPECT_EQ(UnnamedControls(tree), std::vector<std::string>{});
    // Two key presses, one for the open menu and one for the browser below it.
    EXPECT_TRUE(ToolkitXdotool("key Escape"));
    EXPECT_TRUE(ToolkitXdotool("key Escape"));
    EXPECT_TRUE(HarnessRunUntil([&] { return FindWindow(program.pid, kBrowserTitle) == 0; }, 10000))
        << "Escape did not close the browser";
}

/* The browser's buttons read as they show: the query's own confirm and cancel texts. */
TEST_F(AccessibleProgramTest, BrowserConfirmButtonsReadAsTheyShowOverAtSpi)
{
    Window browser = OpenBrowser();
    ASSERT_NE(browser, 0u) << "the file browser did not open";
    std::vector<HarnessAccessible> tree = TreeWhen([](const std::vector<HarnessAccessible> &t) {
        return !WindowPart(t, kBrowserTitle).empty();
    });
    std::vector<HarnessAccessible> part = WindowPart(tree, kBrowserTitle);
    std::vector<std::string> buttons = RolesAndNames(part, {"push button"});
    EXPECT_EQ(HarnessAccessibleFind(part, "push button", "Select").size(), 1u)
        << "the confirm button shows \"Select\"; read: " << testing::PrintToString(buttons);
    EXPECT_EQ(HarnessAccessibleFind(part, "push button", "Cancel").size(), 1u)
        << testing::PrintToString(buttons);
    // The pointer is still over the main window's browse button. It is moved just inside the
    // browser's corner first, so that Escape goes to the browser.
    EXPECT_TRUE(
        ToolkitXdotool("mousemove --sync --window " + std::to_string(browser) + " 5 5 key Escape"));
    EXPECT_TRUE(HarnessRunUntil([&] { return FindWindow(program.pid, kBrowserTitle) == 0; }, 10000))
        << "Escape did not close the browser";
}

/* The browser's list: its objects in the order shown, with the selection and the focus. */
TEST_F(AccessibleProgramTest, BrowserListShowsItsObjectsInOrderWithTheSelectionOverAtSpi)
{
    Window browser = OpenBrowser();
    ASSERT_NE(browser, 0u) << "the file browser did not open";
    // The names in the browser's own list, or with a state just those of the items that have it.
    auto items = [](const std::vector<HarnessAccessible> &t, const char *state = nullptr) {
        return Names(BrowserListItems(WindowPart(t, kBrowserTitle)), state);
    };
    /* Directories first, then the sound files. */
    const std::vector<std::string> shown = {"sub", "a.wav", "b.mid", "c.voc"};
    std::vector<HarnessAccessible> tree =
        TreeWhen([&](const std::vector<HarnessAccessible> &t) { return items(t) == shown; });
    // Fatal, because the steps below compare the focus and the selection with this same list.
    ASSERT_EQ(items(tree), shown);

    /* A click puts the keyboard focus into the list, and Down gives one object the focus;
     * then everything but that object is selected. */
    PointerToList(browser, "click 1 key Down");
    tree = TreeWhen(
        [&](const std::vector<HarnessAccessible> &t) { return items(t, "focused").size() == 1; });
    std::vector<std::string> focused = items(tree, "focused");
    ASSERT_EQ(focused.size(), 1u) << "no object has the focus";
    EXPECT_TRUE(ToolkitXdotool("key ctrl+a"));
    tree = TreeWhen(
        [&](const std::vector<HarnessAccessible> &t) { return items(t, "selected") == shown; });
    EXPECT_EQ(items(tree, "selected"), shown) << "Ctrl+A";
    std::vector<std::string> rest;
    // If Down put the focus on a.wav, rest is sub, b.mid and c.voc: Space must take that one
    // object out of the full selection and leave the others.
    for (const std::string &name : shown)
        if (name != focused[0])
            rest.push_back(name);
    EXPECT_TRUE(ToolkitXdotool("key space"));
    tree = TreeWhen(
        [&](const std::vector<HarnessAccessible> &t) { return items(t, "selected") == rest; });
    EXPECT_EQ(items(tree, "selected"), rest) << "Space on the focus object " << focused[0];

    EXPECT_TRUE(ToolkitXdotool("key Escape"));
    EXPECT_TRUE(HarnessRunUntil([&] { return FindWindow(program.pid, kBrowserTitle) == 0; }, 10000))
        << "Escape did not close the browser";
}

} // namespace
