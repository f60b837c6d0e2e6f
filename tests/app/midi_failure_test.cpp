/* A MIDI file that cannot play, played from the window while its message box runs a nested
 * main loop in which the window's own 200 ms poll fires. */

#include "app/main_window.h"
#include "platform/message_box.h"
#include "tests/harness/harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Clicks Play on two MIDI paths that fail to load, one whose contents are not MIDI and one without
// a directory part, while a hook collects the message box texts. Each path must bring up one box,
// leave the failure text in the status line and put the window back to idle: playing_id 0, Play
// enabled, Stop disabled.
TEST(MidiFailure, UnplayableMidiWithThePollInsideTheBox)
{
    ASSERT_TRUE(HarnessHaveDisplay()) << "needs the X server of the test command";
    ASSERT_TRUE(HarnessSoundServerUp()) << "needs the sound server of the test command";
    std::vector<std::string> messages;
    std::string dir = HarnessTempDir();
    std::string text = dir + "/text.mid";
    ASSERT_TRUE(HarnessWriteFile(text, {'n', 'o', 't', ' ', 'm', 'i', 'd', 'i'}));
    HarnessPointerToScreen(gdk_screen_width() - 1, gdk_screen_height() - 1);
    MainWindow *w = MainWindowNew(0, nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(HarnessRunUntil([&] { return gtk_widget_get_mapped(w->toplevel); }, 3000));
    ASSERT_NE(w->connection, nullptr) << "the window did not connect";
    /* Each box stays open for two ticks of the window's poll. */
    PlatformMessageBoxSetLoopHook(HarnessRecordMessage, &messages, 450);

    const struct {
        std::string path;
        const char *message;
    } cases[] = {
        {text, "DirectMusic: LoadMIDI: Get object failed"},
        {"song.mid", "DirectMusic: LoadMIDI: SetSearchDirectory failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared for each case, or the wait below would end at once on the first case's message.
        messages.clear();
        gtk_entry_set_text(GTK_ENTRY(w->file_entry), c.path.c_str());
        HarnessClickCentre(w->play_button);
        ASSERT_TRUE(HarnessRunUntil([&] { return !messages.empty(); }, 5000));
        // 700 ms outlast the 450 ms box, so a second box raised by the poll would show up in the
        // comparison below.
        HarnessRunFor(700);
        EXPECT_EQ(messages, std::vector<std::string>(1, c.message));
        EXPECT_EQ(HarnessText(w->status_label), "Unable to play sound object");
        EXPECT_EQ(w->playing_id, 0);
        EXPECT_TRUE(gtk_widget_get_sensitive(w->play_button));
        EXPECT_FALSE(gtk_widget_get_sensitive(w->stop_button));
    }
    HarnessScreenshot(w->toplevel, "midi_failure.png");
    MainWindowDestroy(w);
    // The hook writes into the local messages, so it must be gone before that is.
    PlatformMessageBoxSetHook(nullptr, nullptr);
    HarnessRemoveTree(dir);
}

} // namespace
