/* Runs with a sound server address that nothing answers. */

#include "app/main_window.h"
#include "platform/message_box.h"
#include "tests/app/app_fixture.h"
#include "tests/harness/harness.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds the window while no connection can be made and compares the status texts, the message box
// and the widgets' sensitivity with those of a failed connect. The window must stay usable: its
// poll timer keeps running, and Enter in the location entry goes through the same failed attempt
// again.
TEST(MainWindowOffline, FailedConnectLeavesOnlyTheLocationEntry)
{
    ASSERT_TRUE(HarnessHaveDisplay()) << "needs the X server of the test command";
    std::vector<std::string> messages;
    PlatformMessageBoxSetHook(HarnessRecordMessage, &messages);
    HarnessPointerToScreen(gdk_screen_width() - 1, gdk_screen_height() - 1);
    MainWindow *w = nullptr;
    std::vector<std::string> status;
    {
        // The first attempt is made inside MainWindowNew, before the test has a label to watch, so
        // the catcher must exist first.
        AppLabelCatcher catcher;
        w = MainWindowNew(0, nullptr);
        ASSERT_NE(w, nullptr);
        status = catcher.Log(w->status_label);
    }
    std::vector<std::string> failed = {
        "Disconnecting from Quarn server...",
        "Connection to Quarn server closed",
        "Connecting to Quarn server...",
        "Failed to connect to Quarn server",
    };
    EXPECT_EQ(status, failed);
    std::vector<std::string> box = {"DirectSound Error: Error initializing DirectSound."};
    EXPECT_EQ(messages, box);
    EXPECT_EQ(w->connection, nullptr);
    EXPECT_EQ(GTK_CLIST(w->mode_list)->rows, 0);
    EXPECT_EQ(AppSensitivity(w), "1000000000");

    /* The timer goes on without a connection. */
    ASSERT_NE(w->poll_timer, -1);
    EXPECT_TRUE(MainWindowPoll(w));
    HarnessRunFor(450);
    // GLib drops a timeout whose callback returned FALSE, so finding the id shows that the timer
    // survived its ticks.
    EXPECT_NE(g_main_context_find_source_by_id(nullptr, guint(w->poll_timer)), nullptr);

    /* Enter tries again. */
    AppLabelLog log;
    log.Watch(w->status_label);
    // Emptied so that the comparison with box counts the retry's message alone.
    messages.clear();
    gtk_widget_grab_focus(w->location_entry);
    HarnessKeyTap(w->location_entry, GDK_Return);
    EXPECT_TRUE(HarnessRunUntil([&] { return log.texts.size() >= 4; }, 3000));
    EXPECT_EQ(log.Messages(), failed);
    EXPECT_EQ(messages, box);
    EXPECT_EQ(AppSensitivity(w), "1000000000");

    MainWindowDestroy(w);
    PlatformMessageBoxSetHook(nullptr, nullptr);
}

} // namespace
