/*
 * Drives the fixture's main window with synthetic clicks and keys and checks four things after
 * each action: the status line and its log, the calls that reached the sound client, the control
 * sensitivities, and the sound heard by a recorder. The usual path is a generated tone file, its
 * path put in the file entry, a click on Play, then the object's own end or a click on Stop.
 * playing_id ties these together: it is nonzero while an object plays and zero afterwards. The
 * last two tests stop the window's timer and call MainWindowPoll by hand, because their outcome
 * depends on what is queued when a tick runs.
 */
#include "tests/app/session_fixture.h"

#include <cmath>

namespace {

/* The frequency found in the first `ms` of sound of a recording's channel. */
double HeardFrequency(const std::vector<float> &samples, int rate, int ms)
{
    long first = HarnessFirstSound(samples);
    // A silent recording gives 0, which fails a check such as 880 within 10 instead of analysing
    // an empty slice.
    if (first < 0)
        return 0;
    // The slice starts at the first sound, so latency before playback does not count. At a rate of
    // 44100, 300 ms make 44100 * 300 / 1000 = 13230 samples.
    return HarnessAnalyse(HarnessSlice(samples, first, long(rate) * ms / 1000), rate).frequency;
}

/* The level of `frequency` in the first `ms` of sound. */
double HeardLevel(const std::vector<float> &samples, int rate, double frequency, int ms)
{
    long first = HarnessFirstSound(samples);
    if (first < 0)
        return 0;
    return HarnessToneLevel(HarnessSlice(samples, first, long(rate) * ms / 1000), rate, frequency);
}

/* The pointer rests on Play from the click to the end, so Play becomes usable under it. */
TEST_F(SessionTest, PlayRunsToTheObjectsOwnEnd)
{
    std::string tone = Tone("tone.wav", 22050, 1, 880, 0.4);
    gtk_entry_set_text(GTK_ENTRY(w->file_entry), tone.c_str());
    // Recording starts before the click so that the beginning of the tone is captured too.
    HarnessRecorder *recorder = HarnessRecordStart();
    ASSERT_NE(recorder, nullptr);
    Click(w->play_button);

    std::vector<AppClientCall> plays = AppClientCallsOf("Play");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].text, tone);
    EXPECT_EQ(plays[0].values.flags, 0xE4u);
    EXPECT_EQ(plays[0].values.position, 0);
    EXPECT_EQ(plays[0].values.repeats, 1);
    EXPECT_EQ(plays[0].values.volume_left, 1.0);
    EXPECT_EQ(plays[0].values.volume_right, 1.0);
    // The rate slider has not been moved, so no rate of its own is asked for and the field stays
    // 0.
    EXPECT_EQ(plays[0].values.sample_rate, 0);
    EXPECT_NE(w->playing_id, 0);
    EXPECT_EQ(w->playing_id, plays[0].id);
    EXPECT_EQ(AppSensitivity(w), session_playing);

    EXPECT_TRUE(WaitMessage("Sound object stopped")) << Status();
    HarnessRecording recording = HarnessRecordStop(recorder);
    // The 300 ms window fits inside the 400 ms tone, so no trailing silence dilutes the
    // measurement.
    EXPECT_NEAR(HeardFrequency(recording.left, recording.rate, 300), 880, 10);
    EXPECT_GT(HeardLevel(recording.left, recording.rate, 880, 300), 0.1);
    EXPECT_EQ(w->playing_id, 0);
    EXPECT_EQ(AppSensitivity(w), session_idle);
    // Play has just become usable under the resting pointer, which can cause a crossing event. The
    // extra 100 ms let it arrive, and the end message must survive it.
    HarnessRunFor(100);
    EXPECT_EQ(Status(), "Sound object stopped") << "a hint took the end's message";
    std::vector<std::string> expected = {"Playing sound object...", "Sound object stopped"};
    EXPECT_EQ(log.Messages(), expected);
}

TEST_F(SessionTest, AnObjectThatCannotPlayLeavesPlayUsable)
{
    std::string garbage = dir + "/garbage.wav";
    // Seven bytes begin like a RIFF file and then break off, so this file exists but cannot be
    // read as a sound. The other two paths name files that were never written.
    ASSERT_TRUE(HarnessWriteFile(garbage, {'R', 'I', 'F', 'F', 1, 2, 3}));
    for (const std::string &path : {dir + "/missing.wav", dir + "/no_extension", garbage}) {
        SCOPED_TRACE(path);
        gtk_entry_set_text(GTK_ENTRY(w->file_entry), path.c_str());
        // Resetting the text each turn proves that the failure message is new and not left over
        // from the previous path.
        MainWindowSetStatus(w, "before", 1);
        KeyTo(w->file_entry, GDK_Return);
        EXPECT_EQ(Status(), "Unable to play sound object");
        EXPECT_EQ(w->playing_id, 0);
        EXPECT_EQ(AppSensitivity(w), session_idle);
    }
    EXPECT_EQ(AppClientCallsOf("Play").size(), 3u) << "Enter in the file entry plays";
}

TEST_F(SessionTest, RepeatPlaysUntilStop)
{
    // The tone lasts 250 ms, so sound heard near the end of a 600 ms recording can only come from
    // a repetition.
    std::string tone = Tone("tone.wav", 22050, 1, 660, 0.25);
    gtk_entry_set_text(GTK_ENTRY(w->file_entry), tone.c_str());
    Click(w->repeat_toggle);
    ASSERT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w->repeat_toggle)));
    HarnessRecorder *recorder = HarnessRecordStart();
    Click(w->play_button);
    std::vector<AppClientCall> plays = AppClientCallsOf("Play");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].values.repeats, -1);
    ASSERT_NE(w->playing_id, 0);

    /* While it plays nothing can start another object or reconnect. */
    EXPECT_EQ(AppSensitivity(w), session_playing);
    HarnessKeyTap(w->file_entry, GDK_Return);
    HarnessKeyTap(w->location_entry, GDK_Return);
    Click(w->play_button);
    // The three inputs above are counted as 40 ms each, which leaves 600 - 120 = 480 ms to run for
    // a recording of about 600 ms.
    HarnessRunFor(600 - 3 * 40);
    HarnessRecording recording = HarnessRecordStop(recorder);
    EXPECT_EQ(AppClientCallsOf("Play").size(), 1u);
    // The single Open was made before this test body began. Enter in the location entry must not
    // add a second one.
    EXPECT_TRUE(AppClientCallsOf("Open").size() == 1u) << "reconnected while playing";
    EXPECT_NE(w->playing_id, 0);
    ASSERT_GT(recording.left.size(), size_t(recording.rate) * 6 / 10);
    EXPECT_GT(AppToneAtEnd(recording.left, recording.rate, 660, 200), 0.05)
        << "silent after twice the sound's length";

    Click(w->stop_button);
    EXPECT_EQ(Status(), "Sound object stopped (user interrupted)");
    EXPECT_EQ(w->playing_id, 0);
    EXPECT_EQ(AppSensitivity(w), session_idle);
    // The wait lets sound that is already buffered run out before the silence is measured. It also
    // gives the stop event time to arrive, which must not add a third message to the log.
    HarnessRunFor(300);
    recording = HarnessRecordFor(300);
    EXPECT_LT(HarnessToneLevel(recording.left, recording.rate, 660), 0.01) << "still sounding";
    std::vector<std::string> expected = {"Playing sound object...",
                                         "Sound object stopped (user interrupted)"};
    EXPECT_EQ(log.Messages(), expected) << "the stop event of the stopped object was reported";
}

/* The calls of SoundClientSetValues since the last clear, as "flags id left right rate". */
std::vector<std::string> SentValues()
{
    std::vector<std::string> sent;
    for (const AppClientCall &call : AppClientCallsOf("SetValues")) {
        char text[128];
        // With id 3 and the left side muted the text reads "0x42 3 0.00 1.00 0", so a whole call
        // can be compared as one string.
        g_snprintf(text, sizeof text, "0x%02X %d %.2f %.2f %d", call.values.flags, call.id,
                   call.values.volume_left, call.values.volume_right, call.values.sample_rate);
        sent.push_back(text);
    }
    return sent;
}

TEST_F(SessionTest, SlidersShowTheirValuesAndSendThemWhilePlaying)
{
    ClickRow(6);
    ASSERT_EQ(Status(), "Changed to audio mode \"PlayStereo22050\"");
    ASSERT_EQ(w->channels, 2);
    // Dropping the earlier calls lets the check after the table demand that no SetValues was sent
    // at all.
    AppClientCallsClear();

    /* Nothing plays: the texts only, and no call of the client. */
    const struct {
        // The rows build on each other: the right scale goes 100, 90, 80, 0 and back to 100
        // percent. The volume scales run upside down, so Down and End raise the adjustment but
        // lower the volume. The channel count changes only the word in brackets: 1 and 6 give
        // Mono, 2 Stereo, 4 Quad.
        int channels;
        GtkWidget *scale;
        guint key;
        const char *status;
    } moves[] = {
        {2, w->left_scale, GDK_Down, "Left volume 90%  (Stereo)"},
        {2, w->left_scale, GDK_Up, "Left volume 100%  (Stereo)"},
        {6, w->right_scale, GDK_Down, "Right volume 90%  (Mono)"},
        {4, w->right_scale, GDK_Down, "Right volume 80%  (Quad)"},
        {1, w->right_scale, GDK_End, "Right volume 0%  (Mono)"},
        {2, w->right_scale, GDK_Home, "Right volume 100%  (Stereo)"},
        {2, w->rate_scale, GDK_Right, "Sample Rate Devience 1000 Hz  (Actual 22050 Hz)"},
        {2, w->rate_scale, GDK_Left, "Sample Rate Devience 0 Hz  (Actual 22050 Hz)"},
    };
    for (const auto &m : moves) {
        w->channels = m.channels;
        KeyTo(m.scale, m.key);
        EXPECT_EQ(Status(), m.status);
    }
    EXPECT_EQ(SentValues(), std::vector<std::string>{});
    w->channels = 2;

    /* Playing: both volumes go together; the deviance goes only above the mode's rate. */
    std::string tone = Tone("stereo.wav", 22050, 2, 770, 0.5);
    gtk_entry_set_text(GTK_ENTRY(w->file_entry), tone.c_str());
    // Repeating keeps the half-second tone sounding through all the key presses and the recording
    // below.
    Click(w->repeat_toggle);
    Click(w->play_button);
    int id = w->playing_id;
    ASSERT_NE(id, 0);
    KeyTo(w->left_scale, GDK_End);
    EXPECT_EQ(Status(), "Left volume 0%  (Stereo)");
    // Sound buffered at the old volume has to run out first, or the left channel would still be
    // heard in the recording.
    HarnessRunFor(200);
    HarnessRecording heard = HarnessRecordFor(400);
    EXPECT_LT(HarnessToneLevel(heard.left, heard.rate, 770), 0.01) << "left still sounds";
    EXPECT_GT(HarnessToneLevel(heard.right, heard.rate, 770), 0.05) << "right went silent";
    KeyTo(w->left_scale, GDK_Home);
    KeyTo(w->right_scale, GDK_Down);
    EXPECT_EQ(Status(), "Right volume 90%  (Stereo)");
    std::string expected_id = " " + std::to_string(id) + " ";
    // One entry per key press, each with both volumes: left to 0, left back to 1, right to 0.90.
    // An unchanged side is sent again with its current value.
    std::vector<std::string> volumes = {
        "0x42" + expected_id + "0.00 1.00 0",
        "0x42" + expected_id + "1.00 1.00 0",
        "0x42" + expected_id + "1.00 0.90 0",
    };
    EXPECT_EQ(SentValues(), volumes);

    AppClientCallsClear();
    gtk_widget_grab_focus(w->rate_scale);
    // Each key adds 1000 Hz from 0, so sent[i] belongs to (i + 1) * 1000 Hz. Index 21 is 22000,
    // still below the mode's 22050, and carries rate 0; index 22 is 23000, the first above it, and
    // carries the rate.
    for (int step = 0; step < 23; step++)
        HarnessKeyTap(w->rate_scale, GDK_Right);
    EXPECT_EQ(Status(), "Sample Rate Devience 23000 Hz  (Actual 22050 Hz)");
    std::vector<std::string> sent = SentValues();
    ASSERT_EQ(sent.size(), 23u);
    EXPECT_EQ(sent[20], "0x82" + expected_id + "0.00 0.00 0") << "21000 Hz";
    EXPECT_EQ(sent[21], "0x82" + expected_id + "0.00 0.00 0") << "22000 Hz";
    EXPECT_EQ(sent[22], "0x82" + expected_id + "0.00 0.00 23000") << "23000 Hz";
    EXPECT_EQ(w->playing_id, id) << "the deviance changed the object";
    Click(w->stop_button);
}

/* A Stop click that waits in the event queue when the object's own end is found. */
TEST_F(SessionTest, StopRunInsideTheTicksStatusUpdateDoesNotStopTwice)
{
    // With the timer gone, the MainWindowPoll call below is the only tick, so the test decides
    // when the end of the sound is noticed.
    StopTheTimer();
    int clicked = 0;
    g_signal_connect_swapped(w->stop_button, "clicked", G_CALLBACK(+[](int *count) { ++*count; }),
                             &clicked);
    std::string tone = Tone("short.wav", 22050, 1, 990, 0.15);
    gtk_entry_set_text(GTK_ENTRY(w->file_entry), tone.c_str());
    Click(w->play_button);
    ASSERT_NE(w->playing_id, 0);
    HarnessPointerTo(w->stop_button, 10, 10);
    AppClientCallsClear();

    /* No main loop runs until the tick: the sound ends, the click waits. */
    g_usleep(800 * 1000);
    ASSERT_TRUE(Button(w->stop_button, GDK_BUTTON_PRESS));
    ASSERT_TRUE(Button(w->stop_button, GDK_BUTTON_RELEASE));
    // The tick finds the end and sets the status, which runs pending events, so the queued click
    // is handled inside this call. Stop must by then find no playing object, or it would send a
    // Stop for one that has ended.
    EXPECT_TRUE(MainWindowPoll(w));

    EXPECT_EQ(clicked, 1) << "the click did not run inside the tick's status update";
    EXPECT_TRUE(AppClientCallsOf("Stop").empty()) << "the ended object was stopped again";
    EXPECT_EQ(w->playing_id, 0);
    std::vector<std::string> expected = {"Playing sound object...", "Sound object stopped"};
    EXPECT_EQ(log.Messages(), expected);
    EXPECT_EQ(AppSensitivity(w), session_idle);
}

/* Stop, then Play before the next tick: the new object takes the stopped one's id, and the
 * stopped one's event is still queued. */
TEST_F(SessionTest, PlayRightAfterStopKeepsTheNewObject)
{
    StopTheTimer();
    std::string tone = Tone("tone.wav", 22050, 1, 440, 0.3);
    gtk_entry_set_text(GTK_ENTRY(w->file_entry), tone.c_str());
    // The new object must not reach an end of its own: the four ticks below span at least 400 ms,
    // longer than the 300 ms tone.
    Click(w->repeat_toggle);
    Click(w->play_button);
    int first = w->playing_id;
    ASSERT_NE(first, 0);
    Click(w->stop_button);
    ASSERT_EQ(w->playing_id, 0);
    Click(w->play_button);
    // The same id is what makes the case hard: the queued event of the first object cannot be told
    // from one of the second by id alone.
    ASSERT_EQ(w->playing_id, first) << "the client gave the new object another id";

    // Several ticks give the old event every chance to be read and wrongly taken as the end of the
    // new object.
    for (int tick = 0; tick < 4; tick++) {
        EXPECT_TRUE(MainWindowPoll(w));
        HarnessRunFor(100);
    }
    EXPECT_EQ(w->playing_id, first) << "the new object was taken for the stopped one";
    EXPECT_EQ(Status(), "Playing sound object...");
    EXPECT_EQ(AppSensitivity(w), session_playing);
    HarnessRecording heard = HarnessRecordFor(300);
    EXPECT_GT(HarnessToneLevel(heard.left, heard.rate, 440), 0.05);
    std::vector<std::string> expected = {"Playing sound object...",
                                         "Sound object stopped (user interrupted)",
                                         "Playing sound object..."};
    EXPECT_EQ(log.Messages(), expected);
    Click(w->stop_button);
    EXPECT_EQ(w->playing_id, 0);
}

} // namespace
