/*
 * Checks how the main window connects, reconnects and changes mode, using the recorded client
 * calls, the status texts and the mode list. Two handlers on the status label run synchronously
 * inside a connect: one notes the row count at each text, the other starts a second connect from
 * within the first. The last test calls the window's handlers with no window at all.
 */
#include "tests/app/session_fixture.h"

#include <unistd.h>

namespace {

// A connect goes through the disconnect steps first, so these texts appear at start-up too, when
// nothing was connected before.
const std::vector<std::string> connect_steps = {
    "Disconnecting from Quarn server...",
    "Connection to Quarn server closed",
    "Connecting to Quarn server...",
    "Connected to Quarn server",
};

TEST_F(SessionTest, StartUpConnectsAndSelectsTheCurrentMode)
{
    EXPECT_EQ(catcher.Log(w->status_label), connect_steps);
    EXPECT_EQ(messages, std::vector<std::string>{});

    std::vector<AppClientCall> opens = AppClientCallsOf("Open");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].text, "127.0.0.1:9433");
    EXPECT_EQ(opens[0].window, gtk_widget_get_window(w->toplevel)) << "the handle is the window's";
    EXPECT_EQ(opens[0].connection, w->connection);
    EXPECT_TRUE(AppClientCallsOf("SetMode").empty()) << "the fill changed the server's mode";

    // Four of the 17 rows are compared cell by cell. Rows 0 and 4 hold the same format under
    // different names; row 3 is the mono one that the selection checked below must find.
    ASSERT_EQ(GTK_CLIST(w->mode_list)->rows, 17);
    const struct {
        int row;
        const char *cells[4];
    } rows[] = {
        {0, {"Default", "11025", "8", "2"}},
        {3, {"PlayMono11025", "11025", "8", "1"}},
        {4, {"PlayStereo11025", "11025", "8", "2"}},
        {16, {"Play16Stereo44100", "44100", "16", "2"}},
    };
    for (const auto &r : rows)
        for (int column = 0; column < 4; column++)
            EXPECT_EQ(Cell(r.row, column), r.cells[column])
                << "row " << r.row << " column " << column;
    EXPECT_EQ(SelectedRow(), 3);
    EXPECT_EQ(w->sample_rate, 11025);
    EXPECT_EQ(w->sample_size, 8);
    EXPECT_EQ(w->channels, 1);
    EXPECT_EQ(AppSensitivity(w), session_idle);
}

/* Each status text with the number of rows the mode list had at that moment. */
struct RowsAtStatus {
    MainWindow *w;
    std::vector<std::string> seen;
};

// The label notifies while its text is being set, so the row count belongs to exactly that step of
// the connect.
void NoteRows(GObject *label, GParamSpec *, gpointer data)
{
    auto *note = static_cast<RowsAtStatus *>(data);
    note->seen.push_back(std::string(gtk_label_get_text(GTK_LABEL(label))) + " | " +
                         std::to_string(GTK_CLIST(note->w->mode_list)->rows));
}

TEST_F(SessionTest, EnterInTheLocationEntryReconnects)
{
    // Leaves row 3 first, so that finding it selected later shows that the reconnect chose it.
    ClickRow(2);
    ASSERT_TRUE(WaitStatus("Changed to audio mode \"PlayStereo8000\""));
    EXPECT_EQ(SelectedRow(), 2);
    RowsAtStatus note{w, {}};
    g_signal_connect(w->status_label, "notify::label", G_CALLBACK(NoteRows), &note);
    gtk_entry_set_text(GTK_ENTRY(w->location_entry), "elsewhere:1");
    // Drops the calls made at start-up and by the mode change, so that the single Open counted
    // below is the reconnect's.
    AppClientCallsClear();

    KeyTo(w->location_entry, GDK_Return);
    ASSERT_TRUE(WaitStatus("Connected to Quarn server")) << Status();
    g_signal_handlers_disconnect_by_func(w->status_label, (gpointer)NoteRows, &note);
    // The list is emptied before the connection is reported closed and is full again before the
    // new one is reported, so no status text appears with rows that contradict it.
    std::vector<std::string> expected = {
        "Disconnecting from Quarn server... | 17",
        "Connection to Quarn server closed | 0",
        "Connecting to Quarn server... | 0",
        "Connected to Quarn server | 17",
    };
    EXPECT_EQ(note.seen, expected);
    std::vector<AppClientCall> opens = AppClientCallsOf("Open");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].text, "elsewhere:1") << "any address text connects";
    EXPECT_NE(w->connection, nullptr);
    EXPECT_EQ(SelectedRow(), 3) << "a new connection starts at 11025 Hz, 8 bits, mono";
    EXPECT_EQ(w->sample_rate, 11025);
    EXPECT_EQ(w->channels, 1);
    EXPECT_EQ(AppSensitivity(w), session_idle);
}

/* A second connect that runs inside the first one's "Connecting" status update (a second Enter
 * waiting in the queue) opens the connection; the first must not open another over it. */
struct NestedConnect {
    MainWindow *w;
    bool done = false;
};

void ConnectOnConnecting(GObject *label, GParamSpec *, gpointer data)
{
    auto *nested = static_cast<NestedConnect *>(data);
    if (nested->done ||
        g_strcmp0(gtk_label_get_text(GTK_LABEL(label)), "Connecting to Quarn server...") != 0)
        return;
    // Set before connecting, because the nested connect shows the same "Connecting" text and would
    // otherwise enter this handler again without end.
    nested->done = true;
    MainWindowConnect(nullptr, nested->w);
}

TEST_F(SessionTest, ConnectInsideAConnectsStatusUpdateLeavesOneConnection)
{
    NestedConnect nested{w};
    g_signal_connect(w->status_label, "notify::label", G_CALLBACK(ConnectOnConnecting), &nested);
    AppClientCallsClear();
    // The outer connect reaches "Connecting", where the handler runs a whole second connect.
    // Control then returns to the outer one, which must notice the connection and stop.
    KeyTo(w->location_entry, GDK_Return);
    ASSERT_TRUE(nested.done);
    g_signal_handlers_disconnect_by_func(w->status_label, (gpointer)ConnectOnConnecting, &nested);
    std::vector<AppClientCall> opens = AppClientCallsOf("Open");
    ASSERT_EQ(opens.size(), 1u) << "a connection was opened over another";
    // The window must hold the very connection that was opened, and the one fill of 17 rows must
    // not have been doubled.
    EXPECT_EQ(w->connection, opens[0].connection);
    EXPECT_EQ(Status(), "Connected to Quarn server");
    EXPECT_EQ(GTK_CLIST(w->mode_list)->rows, 17);
    EXPECT_EQ(AppSensitivity(w), session_idle);
}

TEST_F(SessionTest, ModeChangeReachesTheSoundServer)
{
    // The file's 22050 Hz matches neither mode tested here, so stream rates of 11025 and then
    // 44100 must come from the mode and not from the file.
    std::string tone = Tone("tone.wav", 22050, 1, 550, 1.0);
    gtk_entry_set_text(GTK_ENTRY(w->file_entry), tone.c_str());
    Click(w->play_button);
    ASSERT_NE(w->playing_id, 0);
    int rate_before = HarnessOutputStreamRate(getpid());
    Click(w->stop_button);

    /* The tick that brings the mode event runs when the test says. */
    StopTheTimer();
    ClickRow(16);
    EXPECT_EQ(Status(), "Changed to audio mode \"Play16Stereo44100\"");
    std::vector<AppClientCall> modes = AppClientCallsOf("SetMode");
    // Start-up sends no SetMode, so the one entry is the row click, without clearing the record
    // first.
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].text, "Play16Stereo44100");
    EXPECT_EQ(SelectedRow(), 16);

    /* The row gave the format at once; clear it to see the server's event bring it again. */
    w->sample_rate = w->sample_size = w->channels = 0;
    EXPECT_TRUE(MainWindowPoll(w));
    EXPECT_EQ(w->sample_rate, 44100);
    EXPECT_EQ(w->sample_size, 16);
    EXPECT_EQ(w->channels, 2);

    // Plays again so that there is an output stream to measure in the new mode.
    Click(w->play_button);
    ASSERT_NE(w->playing_id, 0);
    EXPECT_EQ(rate_before, 11025);
    EXPECT_EQ(HarnessOutputStreamRate(getpid()), 44100);
    Click(w->stop_button);
}

// Uses no fixture, so no window is made. Each handler must return before it touches the window or
// calls the client, and the poll's FALSE is the value that ends a GLib timeout.
TEST(MainWindowHandlers, NullWindowDoesNothing)
{
    AppClientCallsClear();
    MainWindowConnect(nullptr, nullptr);
    MainWindowDisconnect(nullptr, nullptr);
    MainWindowFillModes(nullptr);
    EXPECT_FALSE(MainWindowPoll(nullptr));
    MainWindowModeSelected(nullptr, 0, 0, nullptr, nullptr);
    MainWindowPlay(nullptr, nullptr);
    MainWindowStop(nullptr, nullptr);
    MainWindowVolumeChangedLeft(nullptr, nullptr);
    MainWindowVolumeChangedRight(nullptr, nullptr);
    MainWindowRateChanged(nullptr, nullptr);
    EXPECT_TRUE(app_client_calls.empty());
}

} // namespace
