/*
 * Checks the test helpers themselves in situations whose outcome is known. The window test maps
 * two windows and moves the focus between them before it types, because a key goes to the window
 * that holds the focus at that moment. The folder test removes a tree that has a symbolic link
 * leading out of it. The last test feeds recordings computed from spans of tone and silence to the
 * check for the end of a sound.
 */
#include "tests/harness/harness.h"

#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <vector>

/* After gtest: Xlib defines None and Bool as macros. */
#include <gdk/gdkx.h>

namespace {

GtkWidget *WindowWithEntry(const char *title, GtkWidget **entry)
{
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    *entry = gtk_entry_new();
    // The window owns the entry from here, so destroying the window also ends the pointer handed
    // out through `entry`.
    gtk_container_add(GTK_CONTAINER(window), *entry);
    gtk_widget_show_all(window);
    return window;
}

/* The X parent of a top-level window: the root without a window manager, its frame with one. */
Window XParent(GtkWidget *window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(GDK_WINDOW_XDISPLAY(window->window), GDK_WINDOW_XID(window->window), &root, &parent,
               &children, &count);
    if (children)
        XFree(children);
    // A parent equal to the root means that nothing has reparented the window, which comes back as
    // 0, an id no X window has.
    return parent == root ? 0 : parent;
}

/* The suite runs under openbox (see its meson test), where the window manager decides
 * placement and focus. */
TEST(HarnessWindowManager, WindowsAreFramedAndKeysGoToTheFocusedOne)
{
    ASSERT_TRUE(HarnessHaveDisplay()) << "needs the X server of the test command";
    GtkWidget *first_entry = nullptr, *second_entry = nullptr;
    GtkWidget *first = WindowWithEntry("First", &first_entry);
    GtkWidget *second = WindowWithEntry("Second", &second_entry);
    ASSERT_TRUE(HarnessWaitShown(first));
    ASSERT_TRUE(HarnessWaitShown(second));
    EXPECT_NE(XParent(first), 0u) << "no window manager framed the window";

    // Going back to the first window means that at least one step takes the focus away from the
    // other, whichever had it at the start, and it leaves the target of the key tap below focused.
    for (GtkWidget *window : {first, second, first}) {
        ASSERT_TRUE(HarnessFocusWindow(window)) << gtk_window_get_title(GTK_WINDOW(window));
        GtkWidget *other = window == first ? second : first;
        EXPECT_FALSE(gtk_window_has_toplevel_focus(GTK_WINDOW(other)));
    }
    ASSERT_TRUE(HarnessKeyTap(first_entry, GDK_x));
    // The key arrives as an X event, so the main loop has to run before the entry can hold it.
    HarnessRunUntil([&] { return !HarnessText(first_entry).empty(); }, 2000);
    EXPECT_EQ(HarnessText(first_entry), "x");
    EXPECT_EQ(HarnessText(second_entry), "");
    gtk_widget_destroy(first);
    gtk_widget_destroy(second);
}

/* Its meson test sets TMPDIR to a folder of the build tree. */
TEST(HarnessTempDir, IsRemovedWithoutFollowingLinksOutOfIt)
{
    const char *base = g_getenv("TMPDIR");
    ASSERT_TRUE(base && g_path_is_absolute(base)) << "needs the TMPDIR its meson test sets";
    ASSERT_EQ(g_mkdir_with_parents(base, 0755), 0);
    std::string outside = std::string(base) + "/outside-XXXXXX";
    ASSERT_NE(g_mkdtemp(&outside[0]), nullptr);
    std::string kept = outside + "/kept";
    ASSERT_TRUE(HarnessWriteFile(kept, {'k'}));

    std::string dir = HarnessTempDir();
    ASSERT_TRUE(g_str_has_prefix(dir.c_str(), base)) << dir;
    ASSERT_EQ(g_mkdir(std::string(dir + "/sub").c_str(), 0755), 0);
    ASSERT_TRUE(HarnessWriteFile(dir + "/sub/file", {'f'}));
    ASSERT_EQ(symlink(outside.c_str(), std::string(dir + "/sub/link").c_str()), 0);
    // This folder did not come from HarnessTempDir, so the call has to leave it alone. The next
    // call must delete the link without going through it to `kept`.
    HarnessRemoveTree(outside);
    HarnessRemoveTree(dir);

    EXPECT_FALSE(g_file_test(dir.c_str(), G_FILE_TEST_EXISTS));
    EXPECT_TRUE(g_file_test(kept.c_str(), G_FILE_TEST_IS_REGULAR)) << "not made by it: kept";
    g_remove(kept.c_str());
    g_rmdir(outside.c_str());
}

/* A recording of `spans`, each a number of milliseconds of silence (0) or of a tone of that
 * amplitude, on the left and right channel. */
struct EndHeardSpan {
    int ms;
    float left, right;
};

HarnessRecording SpansRecording(const std::vector<EndHeardSpan> &spans)
{
    HarnessRecording recording;
    // Each span takes rate * ms / 1000 frames, so 150 ms at a rate of 44100 would be 6615, and its
    // tone starts again at phase zero.
    for (const EndHeardSpan &span : spans)
        for (long i = 0; i < long(recording.rate) * span.ms / 1000; i++) {
            float wave = float(sin(2 * M_PI * 440 * double(i) / recording.rate));
            recording.left.push_back(span.left * wave);
            recording.right.push_back(span.right * wave);
        }
    return recording;
}

TEST(HarnessEndHeard, NeedsSoundFollowedByQuietOnBothChannels)
{
    // The check below asks for 100 ms of quiet, so 150 ms at the end is enough and 50 ms is not.
    // One channel is enough to count as sound, but both have to be quiet.
    const struct {
        const char *name;
        std::vector<EndHeardSpan> spans;
        bool heard;
    } cases[] = {
        {"nothing recorded", {}, false},
        {"only quiet", {{500, 0, 0}}, false},
        {"sound, then enough quiet", {{100, 0, 0}, {200, 0.5f, 0.5f}, {150, 0, 0}}, true},
        {"sound, then too little quiet", {{200, 0.5f, 0.5f}, {50, 0, 0}}, false},
        {"still sounding", {{300, 0, 0}, {200, 0.5f, 0.5f}}, false},
        {"the right channel alone, then quiet", {{200, 0, 0.5f}, {150, 0, 0}}, true},
        {"the right channel still sounding", {{200, 0.5f, 0.5f}, {150, 0, 0.5f}}, false},
        {"a pause shorter than the quiet asked for",
         {{200, 0.5f, 0}, {50, 0, 0}, {20, 0.5f, 0}},
         false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HarnessEndHeard(SpansRecording(c.spans), 100), c.heard) << c.name;
}

} // namespace
