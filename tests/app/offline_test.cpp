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

void RecordMessage(const char *caption, const char *text, void *data)
{
    static_cast<std::vector<std::string> *>(data)->push_back(std::string(caption) + ": " + text);
}

std::string Sensitivity(MainWindow *w)
{
    std::string flags;
    for (GtkWidget *widget :
         {w->location_entry, w->mode_list, w->file_entry, w->browse_button, w->play_button,
          w->stop_button, w->repeat_toggle, w->rate_scale, w->left_scale, w->right_scale})
        flags += gtk_widget_get_sensitive(widget) ? '1' : '0';
    return flags;
}

TEST(MainWindowOffline, FailedConnectLeavesOnlyTheLocationEntry)
{
    ASSERT_TRUE(HarnessHaveDisplay()) << "needs the X server of the test command";
    std::vector<std::string> messages;
    PlatformMessageBoxSetHook(RecordMessage, &messages);
    HarnessPointerToScreen(gdk_screen_width() - 1, gdk_screen_height() - 1);
    MainWindow *w = nullptr;
    std::vector<std::string> status;
    {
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
    EXPECT_EQ(Sensitivity(w), "1000000000");

    /* The timer goes on without a connection. */
    ASSERT_NE(w->poll_timer, -1);
    EXPECT_TRUE(MainWindowPoll(w));
    HarnessRunFor(450);
    EXPECT_NE(g_main_context_find_source_by_id(nullptr, guint(w->poll_timer)), nullptr);

    /* Enter tries again. */
    AppLabelLog log;
    log.Watch(w->status_label);
    messages.clear();
    gtk_widget_grab_focus(w->location_entry);
    HarnessKeyTap(w->location_entry, GDK_Return);
    EXPECT_TRUE(HarnessRunUntil([&] { return log.texts.size() >= 4; }, 3000));
    EXPECT_EQ(log.Messages(), failed);
    EXPECT_EQ(messages, box);
    EXPECT_EQ(Sensitivity(w), "1000000000");

    MainWindowDestroy(w);
    PlatformMessageBoxSetHook(nullptr, nullptr);
}

} // namespace
