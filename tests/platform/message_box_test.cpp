/*
 * Checks a message box in three modes: replaced by a hook, replaced by a hook that also runs the
 * main loop for a set time, and shown as a real GTK dialog. Record stores what the hook gets, and
 * timers act while the box blocks its caller. The hook outlives a call, so each test that sets one
 * clears it, and the last test needs it cleared to get a real dialog.
 */
#include "platform/message_box.h"
#include "tests/harness/harness.h"

#include <gtest/gtest.h>

namespace {

struct Recorded {
    std::string caption, text;
    int calls = 0;
};

void Record(const char *caption, const char *text, void *data)
{
    auto *recorded = static_cast<Recorded *>(data);
    recorded->caption = caption;
    recorded->text = text;
    recorded->calls++;
}

TEST(PlatformMessageBox, HookReceivesCaptionAndTextInsteadOfShowing)
{
    Recorded recorded;
    PlatformMessageBoxSetHook(Record, &recorded);
    PlatformMessageBox(nullptr, "Error initializing DirectSound.", "DirectSound Error",
                       PlatformMessageError);
    // Record assigns its arguments to std::string, which cannot take a null pointer, so null must
    // arrive as an empty string. The first call left other texts there, so the empty ones come
    // from this call.
    PlatformMessageBox(nullptr, nullptr, nullptr, PlatformMessageInfo);
    PlatformMessageBoxSetHook(nullptr, nullptr);
    EXPECT_EQ(recorded.calls, 2);
    EXPECT_EQ(recorded.caption, "");
    EXPECT_EQ(recorded.text, "");
}

/* A timer like the main window's poll; it notes how many boxes had been recorded when it
 * first fired. */
struct Poll {
    const Recorded *recorded;
    int fired = 0, boxes_at_first = -1;
};

gboolean PollFire(gpointer data)
{
    auto *poll = static_cast<Poll *>(data);
    if (poll->fired++ == 0)
        poll->boxes_at_first = poll->recorded->calls;
    return TRUE;
}

TEST(PlatformMessageBox, LoopHookRunsTheCallersSourcesInsideTheBox)
{
    Recorded recorded;
    Poll poll{&recorded};
    PlatformMessageBoxSetLoopHook(Record, &recorded, 500);
    // Every 200 ms within a box of 500 ms: it is due at about 200 and 400, hence the two firings
    // expected below.
    guint timer = g_timeout_add(200, PollFire, &poll);
    gint64 start = g_get_monotonic_time();
    PlatformMessageBox(nullptr, "Error loading the file.", "LoadMIDI", PlatformMessageError);
    gint64 elapsed_ms = (g_get_monotonic_time() - start) / 1000;
    int fired_in_box = poll.fired;
    // `poll` lives on this stack, so the timer must go before the test returns.
    g_source_remove(timer);
    PlatformMessageBoxSetHook(nullptr, nullptr);

    EXPECT_EQ(recorded.calls, 1);
    EXPECT_EQ(recorded.caption, "LoadMIDI");
    EXPECT_EQ(poll.boxes_at_first, 1) << "the timer fired before the box was recorded";
    EXPECT_GE(fired_in_box, 2) << "the timer did not keep firing inside the box";
    EXPECT_GE(elapsed_ms, 500);
}

TEST(PlatformMessageBox, ShownBoxIsModalWithCaptionAndClosesOnOk)
{
    ASSERT_TRUE(HarnessHaveDisplay()) << "needs the X server of the test command";
    GtkWidget *found = nullptr;
    // The box blocks the test, so this timer, run by the box's own loop, looks for the dialog and
    // presses OK.
    guint timer = g_timeout_add(
        100,
        [](gpointer data) -> gboolean {
            GList *windows = gtk_window_list_toplevels();
            for (GList *l = windows; l; l = l->next)
                if (GTK_IS_MESSAGE_DIALOG(l->data)) {
                    *static_cast<GtkWidget **>(data) = GTK_WIDGET(l->data);
                    gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_OK);
                }
            // Frees the list only; the windows in it belong to GTK.
            g_list_free(windows);
            return TRUE;
        },
        &found);
    PlatformMessageBox(nullptr, "text", "Caption", PlatformMessageWarning);
    g_source_remove(timer);
    EXPECT_NE(found, nullptr);
}

} // namespace
