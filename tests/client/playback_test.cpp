/*
 * Plays WAV, VOC and MIDI objects through the client's calls and compares the returned ids, the
 * queued events and the recorded output. The test sounds use tones of different pitch, so a
 * recording can be reduced to a sequence of tones that tells what played, from where and how
 * often. The client notices ends and repeats only when it is called, so the tests keep polling
 * while they wait. The object with a given id sits in slot `id - 1` of the connection's list, and
 * it can stay there without an output, which makes it a silent object.
 */
#include "tests/client/client_fixture.h"

#include "client/sound_client_private.h"

#include <AL/al.h>

#include <algorithm>
#include <string>

namespace {

/* The tones heard one after another: runs of 20 ms windows, each named by the loudest of
 * `tones` (0 for quiet), collapsed; runs shorter than 60 ms are ignored and quiet at either
 * end is dropped. */
std::vector<int> ToneSequence(const std::vector<float> &samples, int rate,
                              const std::vector<int> &tones, double threshold = 0.03)
{
    // At 44100 Hz a window is 882 samples. Samples at the end that do not fill a window are not
    // looked at.
    const long window = rate / 50;
    std::vector<int> names;
    for (long start = 0; start + window <= long(samples.size()); start += window) {
        std::vector<float> part = HarnessSlice(samples, start, window);
        int best = 0;
        // Starting from the threshold means a tone must beat it to name the window; otherwise the
        // window keeps the name 0.
        double best_level = threshold;
        for (int tone : tones) {
            double level = HarnessToneLevel(part, rate, tone);
            if (level > best_level) {
                best = tone;
                best_level = level;
            }
        }
        names.push_back(best);
    }
    std::vector<int> sequence;
    for (size_t i = 0; i < names.size();) {
        size_t run = i;
        while (run < names.size() && names[run] == names[i])
            run++;
        // Three windows make the 60 ms. A skipped short run does not split a tone: five windows of
        // 440, one of 0 and five of 440 give a single 440, because the second run equals the last
        // entry.
        if (run - i >= 3 && (sequence.empty() || sequence.back() != names[i]))
            sequence.push_back(names[i]);
        i = run;
    }
    while (!sequence.empty() && sequence.front() == 0)
        sequence.erase(sequence.begin());
    while (!sequence.empty() && sequence.back() == 0)
        sequence.pop_back();
    return sequence;
}

// Each tone is followed by a space, the last one too, so the expected strings in the tests end
// with a space.
std::string Show(const std::vector<int> &sequence)
{
    std::string text;
    for (int tone : sequence)
        text += std::to_string(tone) + " ";
    return text;
}

int CountEvents(const std::vector<SoundEvent> &events, int type)
{
    int count = 0;
    for (const SoundEvent &event : events)
        count += event.type == type;
    return count;
}

class SoundClientPlayback : public ClientTestWithoutMusic {
  protected:
    /* 0.2 s of 440 Hz, then 0.2 s of 880 Hz: which tone is heard tells where playing began.
     * The quiet end keeps the output's last block (which can reach the sink only when the
     * next sound starts) out of the next recording. */
    std::string TwoTones(const char *name = "two.wav")
    {
        return WriteFile(
            name, ClientTestWav(22050, 16, 1, {{0.2, 440, 0.5}, {0.2, 880, 0.5}, {0.15, 0, 0}}));
    }
    /* Polls, collecting the events, until `done(object)` holds for the WAV object `id`;
     * false when the object stops first or after 2 s. */
    template <typename Done> bool PollUntil(int id, std::vector<SoundEvent> *events, Done done)
    {
        gint64 end = g_get_monotonic_time() + 2000000;
        while (g_get_monotonic_time() < end) {
            std::vector<SoundEvent> more = ClientDrainEvents(connection);
            // The events are kept before the object is examined, because the same poll may have
            // ended it and its stop event must still reach the caller.
            events->insert(events->end(), more.begin(), more.end());
            PlayingSound *object = connection->playing[id - 1];
            // An empty slot means the object has stopped, and a missing output means it is silent.
            // Checking both first lets `done` use the output without a test of its own.
            if (!object || !object->output)
                return false;
            if (done(object))
                return true;
            g_usleep(2000);
        }
        return false;
    }
    /* Polls until the WAV object `id` has played `seconds` of its 22050 Hz sound. */
    bool WaitForPosition(int id, double seconds, std::vector<SoundEvent> *events)
    {
        return PollUntil(id, events, [seconds](PlayingSound *object) {
            ALint offset = 0;
            // The offset counts samples from the start of the buffer, so 0.28 s is reached at 0.28
            // * 22050 = 6174.
            alGetSourcei(object->output->buffers[0].source, AL_SAMPLE_OFFSET, &offset);
            return offset >= seconds * 22050;
        });
    }
    /* Polls until the recording has heard `tone` long enough to count in ToneSequence. The
     * mixer runs ahead of the sink by the output's latency, so a position alone does not say
     * what has been heard. */
    bool WaitUntilHeard(HarnessRecorder *recorder, int id, int tone, const std::vector<int> &tones,
                        std::vector<SoundEvent> *events)
    {
        return PollUntil(id, events, [&](PlayingSound *) {
            // The whole recording so far is analysed again on each poll, so a tone counts as soon
            // as its run reaches three windows.
            HarnessRecording heard = HarnessRecordSoFar(recorder);
            std::vector<int> sequence = ToneSequence(heard.left, heard.rate, tones, 0.02);
            return std::find(sequence.begin(), sequence.end(), tone) != sequence.end();
        });
    }
    std::string Voc()
    {
        return dir + "/silent.voc";
    }
};

/* Objects of every kind, MIDI ones included. */
class SoundClientMidi : public SoundClientPlayback {
  protected:
    SoundClientMidi()
    {
        // This runs after the base constructors, so it overrides their choice, and before SetUp,
        // where googletest lets the fixture do its work.
        with_music = true;
    }
};

TEST_F(SoundClientPlayback, IdsAreTheFirstFreeSlotPlusOne)
{
    SoundPlayValues values = ClientPlayValues(1);
    EXPECT_EQ(SoundClientPlay(connection, Voc().c_str(), &values), 1);
    SoundClientStop(connection, 1);
    EXPECT_EQ(SoundClientPlay(connection, Voc().c_str(), &values), 1) << "again 1 after stop";
    EXPECT_EQ(SoundClientPlay(connection, Voc().c_str(), &values), 2);
    SoundClientStop(connection, 1);
    // Slot 0 is free and slot 1 is taken, so the search must fill the gap instead of adding a
    // slot. The next play finds no gap and gets 3.
    EXPECT_EQ(SoundClientPlay(connection, Voc().c_str(), &values), 1) << "1 while 2 plays";
    EXPECT_EQ(SoundClientPlay(connection, Voc().c_str(), &values), 3);
    EXPECT_EQ(connection->playing_count, 3);
}

TEST_F(SoundClientPlayback, StartReportsEveryValue)
{
    std::string wav = WriteFile("short.wav", ClientTestWav(11025, 8, 1, {{0.1, 440, 0.5}}));
    // Both volumes lie outside 0 to 1. The start report below must show them limited to 1.0 and
    // 0.0, unlike a later volume change, which is reported as given.
    SoundPlayValues values = ClientPlayValues(-1, 1.7, -0.3);
    values.position = 5;
    values.sample_rate = 23000;
    int id = SoundClientPlay(connection, wav.c_str(), &values);
    ASSERT_EQ(id, 1);
    std::vector<SoundEvent> events = ClientDrainEvents(connection);
    ASSERT_EQ(events.size(), 1u);
    const SoundPlayValues &report = events[0].values;
    EXPECT_EQ(events[0].type, SoundEventValues);
    EXPECT_EQ(report.flags, 0xFEu);
    EXPECT_EQ(report.id, 1);
    EXPECT_EQ(report.position, 5);
    // 0.1 s at 11025 Hz is 1102.5 samples, rounded up to 1103, and 8 bit mono takes one byte for
    // each.
    EXPECT_EQ(report.length, 1103) << "bytes of the data chunk";
    EXPECT_EQ(report.played, 0);
    EXPECT_EQ(report.repeats, -1);
    EXPECT_EQ(report.volume_left, 1.0);
    EXPECT_EQ(report.volume_right, 0.0);
    EXPECT_EQ(report.sample_rate, 23000);

    /* Without the flags: one play at full volume, no position, no rate. */
    SoundPlayValues bare = {};
    // The flags are 0, so none of these fields may be used. Each differs from the default expected
    // below, so a field read by mistake would show up in the report.
    bare.repeats = 5;
    bare.position = 9;
    bare.volume_left = bare.volume_right = 0.0;
    bare.sample_rate = 8000;
    // The id is 2 because the looping WAV from above still holds slot 0.
    ASSERT_EQ(SoundClientPlay(connection, Voc().c_str(), &bare), 2);
    events = ClientDrainEvents(connection);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values.repeats, 1);
    EXPECT_EQ(events[0].values.position, 0);
    EXPECT_EQ(events[0].values.volume_left, 1.0);
    EXPECT_EQ(events[0].values.volume_right, 1.0);
    EXPECT_EQ(events[0].values.sample_rate, 0);
}

TEST_F(SoundClientPlayback, VolumesReachTheirOwnChannels)
{
    std::string wav = WriteFile("stereo.wav", ClientTestWav(44100, 16, 2, {{0.4, 660, 0.5}}));
    HarnessRecorder *recorder = HarnessRecordStart();
    ASSERT_NE(recorder, nullptr);
    SoundPlayValues values = ClientPlayValues(1, 1.0, 0.0);
    int id = SoundClientPlay(connection, wav.c_str(), &values);
    bool stopped = ClientWaitForStop(connection, id, 3000);
    HarnessRecording recording = HarnessRecordStop(recorder);
    // The results are checked only after the recorder has stopped: a failed ASSERT leaves the test
    // at once and would otherwise skip HarnessRecordStop.
    ASSERT_EQ(id, 1);
    EXPECT_TRUE(stopped);
    HarnessChannel left = HarnessAnalyse(recording.left, recording.rate);
    HarnessChannel right = HarnessAnalyse(recording.right, recording.rate);
    EXPECT_GT(left.peak, 0.3);
    EXPECT_NEAR(left.frequency, 660, 10);
    // The file carries the tone in both channels, so silence on the right can only come from the
    // right volume of 0.0.
    EXPECT_LT(right.peak, 0.01);
}

TEST_F(SoundClientPlayback, SilentStartThenAudibleVolumeStartsFromTheBeginning)
{
    std::string wav = TwoTones();
    HarnessRecorder *recorder = HarnessRecordStart();
    ASSERT_NE(recorder, nullptr);
    SoundPlayValues values = ClientPlayValues(1, 0.0, 0.0);
    int id = SoundClientPlay(connection, wav.c_str(), &values);
    std::vector<SoundEvent> events = ClientPollFor(connection, 300);

    SoundPlayValues change = {};
    change.flags = SoundValueId | SoundValueVolume;
    change.volume_left = change.volume_right = 0.05; /* less than 0.1 up: dropped */
    SoundClientSetValues(connection, id, &change);
    std::vector<SoundEvent> more = ClientPollFor(connection, 300);
    events.insert(events.end(), more.begin(), more.end());
    HarnessRecording before = HarnessRecordStop(recorder);

    // A second recording starts here, so the silent part and the audible part can be judged apart.
    recorder = HarnessRecordStart();
    change.volume_left = change.volume_right = 0.5;
    SoundClientSetValues(connection, id, &change);
    bool stopped = ClientWaitForStop(connection, id, 3000, &events);
    HarnessRecording after = HarnessRecordStop(recorder);

    ASSERT_EQ(id, 1);
    EXPECT_TRUE(stopped);
    EXPECT_LT(HarnessAnalyse(before.left, before.rate).peak, 0.01) << "volumes 0 and 0.05";
    // The sound would have been over during the 600 ms of silence. Hearing both tones shows that
    // it starts at its beginning when it becomes audible, not at the place it would have reached.
    EXPECT_EQ(Show(ToneSequence(after.left, after.rate, {440, 880})), "440 880 ");
    // The three reports are the start, the dropped change to 0.05 and the change to 0.5: a change
    // that has no effect on the sound is still reported.
    ASSERT_EQ(CountEvents(events, SoundEventValues), 3);
    // The report carries the flags that were sent plus the bits of 0x3A.
    EXPECT_EQ(events[1].values.flags, uint32_t(SoundValueId | SoundValueVolume | 0x3A));
    EXPECT_EQ(events[1].values.volume_left, 0.05);
}

// One volume change, applied to both channels alike, and whether it makes the sound begin again.
struct VolumeCase {
    double from, to;
    bool restarts;
};

TEST_F(SoundClientPlayback, VolumeChangesRestartFromTheBeginningUnlessTooSmall)
{
    std::string wav = TwoTones();
    // A step of 0.05 is too small in either direction, as in 0.5 to 0.55 and 0.95 to 0.9, while
    // 0.15 up is enough. Reaching full volume is the exception: 0.95 to 1.0 restarts although it
    // is only 0.05 up.
    const VolumeCase cases[] = {
        {1.0, 0.5, true},   {0.95, 1.0, true}, {0.5, 0.55, false},
        {0.95, 0.9, false}, {0.5, 0.65, true},
    };
    for (const VolumeCase &c : cases) {
        // Waits out the sound of the previous case, whose tones would otherwise appear at the head
        // of this recording.
        ClientWaitQuiet();
        HarnessRecorder *recorder = HarnessRecordStart();
        ASSERT_NE(recorder, nullptr);
        SoundPlayValues values = ClientPlayValues(1, c.from, c.from);
        int id = SoundClientPlay(connection, wav.c_str(), &values);
        std::vector<SoundEvent> events;
        // The second tone begins at 0.2 s, so at 0.28 s the mixer is 0.08 s into it. Waiting until
        // it is also heard makes sure that a restart gives 440 880 440 880; an earlier change
        // could cut 880 out of the sequence.
        bool into_second_tone = WaitForPosition(id, 0.28, &events) &&
                                WaitUntilHeard(recorder, id, 880, {440, 880}, &events);
        SoundPlayValues change = {};
        change.flags = SoundValueId | SoundValueVolume;
        change.volume_left = change.volume_right = c.to;
        SoundClientSetValues(connection, id, &change);
        bool stopped = ClientWaitForStop(connection, id, 3000, &events);
        ClientPollFor(connection, 200); /* the end on its way to the sink */
        HarnessRecording recording = HarnessRecordStop(recorder);

        std::string label = std::to_string(c.from) + " -> " + std::to_string(c.to);
        ASSERT_EQ(id, 1) << label;
        EXPECT_TRUE(into_second_tone) << label;
        EXPECT_TRUE(stopped) << label;
        EXPECT_EQ(Show(ToneSequence(recording.left, recording.rate, {440, 880}, 0.02)),
                  c.restarts ? "440 880 440 880 " : "440 880 ")
            << label;
        // One report comes from the start and one from the change, whether or not the change
        // restarted the sound.
        EXPECT_EQ(CountEvents(events, SoundEventValues), 2) << label;
    }
}

TEST_F(SoundClientMidi, ValuesWithoutVolumeOrForOtherKindsChangeNothing)
{
    std::string wav = TwoTones();
    std::string midi = WriteFile("tune.mid", ClientTestMidi(69, 300));
    // With -1 the objects do not finish by themselves, so an event drained at the end would have
    // to come from one of the calls below.
    SoundPlayValues values = ClientPlayValues(-1);
    int wav_id = SoundClientPlay(connection, wav.c_str(), &values);
    int voc_id = SoundClientPlay(connection, Voc().c_str(), &values);
    int midi_id = SoundClientPlay(connection, midi.c_str(), &values);
    ASSERT_EQ(wav_id, 1);
    ASSERT_EQ(voc_id, 2);
    ASSERT_EQ(midi_id, 3);
    ClientDrainEvents(connection);
    // Remembered to detect a rebuild: a volume change that takes effect on a WAV object replaces
    // its output.
    SoundBufferSet *output = connection->playing[0]->output;

    SoundPlayValues rate = {};
    rate.flags = 0x82;
    // A rate sent without a volume is ignored, so the object's sample_rate must still be 0 at the
    // end.
    rate.sample_rate = 23000;
    SoundClientSetValues(connection, wav_id, &rate);
    SoundPlayValues volume = {};
    volume.flags = SoundValueId | SoundValueVolume;
    volume.volume_left = volume.volume_right = 0.2;
    SoundClientSetValues(connection, voc_id, &volume);
    SoundClientSetValues(connection, midi_id, &volume);
    // The ids in use are 1 to 3, so 4 and 0 try the first value beyond each end. Like the null
    // values after them, they must be ignored without an event.
    SoundClientSetValues(connection, 4, &volume);
    SoundClientSetValues(connection, 0, &volume);
    SoundClientSetValues(connection, wav_id, nullptr);

    EXPECT_EQ(ClientDrainEvents(connection).size(), 0u);
    EXPECT_EQ(connection->playing[0]->output, output) << "the WAV object was not rebuilt";
    EXPECT_EQ(connection->playing[0]->sample_rate, 0);
    // The VOC object keeps the gain from its start, although a volume of 0.2 was sent to it.
    EXPECT_EQ(connection->playing[1]->gains[0], 1.0);
}

TEST_F(SoundClientPlayback, VolumeZeroSilencesButKeepsTheObject)
{
    std::string wav = TwoTones();
    SoundPlayValues values = ClientPlayValues(1);
    int id = SoundClientPlay(connection, wav.c_str(), &values);
    ASSERT_EQ(id, 1);
    SoundPlayValues change = {};
    change.flags = SoundValueId | SoundValueVolume | SoundValuePosition;
    change.position = 3;
    change.volume_left = -1.0;
    change.volume_right = 0.0;
    SoundClientSetValues(connection, id, &change);
    // The file lasts 0.2 + 0.2 + 0.15 = 0.55 s, so 600 ms of polling would show a stop if the
    // silent object still ran to its end.
    std::vector<SoundEvent> events = ClientPollFor(connection, 600);
    ASSERT_EQ(events.size(), 2u) << "no stop: a silent object stays";
    const SoundPlayValues &report = events[1].values;
    EXPECT_EQ(report.flags, uint32_t(change.flags | 0x3A));
    EXPECT_EQ(report.id, 1);
    EXPECT_EQ(report.position, 3);
    EXPECT_EQ(report.volume_left, -1.0) << "volumes are reported as given";
    EXPECT_EQ(report.repeats, 1);
    // The output is gone while the slot stays filled, so code that walks the list must check both
    // pointers.
    EXPECT_EQ(connection->playing[0]->output, nullptr);
    // A silent object still holds its id until it is stopped, and the stop is reported as for an
    // audible one.
    SoundClientStop(connection, id);
    events = ClientDrainEvents(connection);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].object_stopped.id, 1);
}

TEST_F(SoundClientPlayback, RestartWithoutItsFile)
{
    std::string wav = TwoTones();
    std::string blip = WriteFile("blip.wav", ClientTestWav(22050, 16, 1, {{0.05, 440, 0.5}}));
    // Three plays are asked for, so the blip has to be started again from its file after its first
    // end.
    SoundPlayValues values = ClientPlayValues(3);
    ASSERT_EQ(SoundClientPlay(connection, wav.c_str(), &values), 1);
    ASSERT_EQ(SoundClientPlay(connection, blip.c_str(), &values), 2);
    /* Gone before the first poll, which may already find the short blip at its end. */
    ASSERT_EQ(remove(wav.c_str()), 0);
    ASSERT_EQ(remove(blip.c_str()), 0);
    ClientDrainEvents(connection);

    /* A volume change that cannot rebuild the sound stops the object. */
    SoundPlayValues change = {};
    change.flags = SoundValueId | SoundValueVolume;
    change.volume_left = change.volume_right = 0.5;
    SoundClientSetValues(connection, 1, &change);
    std::vector<SoundEvent> events = ClientDrainEvents(connection);
    // The failed change leaves only the stop event; no values report comes with it.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, SoundEventObjectStopped);
    EXPECT_EQ(events[0].object_stopped.id, 1);

    /* A repeat that cannot rebuild it leaves it silent in the list. */
    events = ClientPollFor(connection, 400);
    // The 0.05 s blip ends well within the 400 ms. Its first play is counted, the second start
    // fails, and no stop is sent because only one of the three plays is done.
    EXPECT_EQ(events.size(), 0u);
    ASSERT_NE(connection->playing[1], nullptr);
    EXPECT_EQ(connection->playing[1]->played, 1);
    EXPECT_EQ(connection->playing[1]->output, nullptr);
}

TEST_F(SoundClientPlayback, WavRepeatsAreFreshStartsFromTheFile)
{
    struct Case {
        int repeats;
        // The first play uses the file as it was and the next two use the rewritten one. Each 0.12
        // s pause spans about six windows and shows as 0, except the last, which is trimmed. For a
        // WAV, repeats of 0 plays once, just like 1.
        const char *heard;
    } cases[] = {{3, "440 0 880 0 880 "}, {0, "440 "}, {1, "440 "}};
    for (const Case &c : cases) {
        std::vector<ClientToneSpan> low = {{0.12, 440, 0.5}, {0.12, 0, 0}};
        std::vector<ClientToneSpan> high = {{0.12, 880, 0.5}, {0.12, 0, 0}};
        std::string wav = WriteFile("repeat.wav", ClientTestWav(22050, 16, 1, low));
        ClientWaitQuiet();
        HarnessRecorder *recorder = HarnessRecordStart();
        ASSERT_NE(recorder, nullptr);
        SoundPlayValues values = ClientPlayValues(c.repeats);
        int id = SoundClientPlay(connection, wav.c_str(), &values);
        WriteFile("repeat.wav", ClientTestWav(22050, 16, 1, high)); /* read at the next start */
        std::vector<SoundEvent> events;
        bool stopped = ClientWaitForStop(connection, id, 4000, &events);
        // Polling goes on after the stop to show that no further event follows it.
        std::vector<SoundEvent> later = ClientPollFor(connection, 300);
        HarnessRecording recording = HarnessRecordStop(recorder);

        ASSERT_EQ(id, 1) << "repeats " << c.repeats;
        EXPECT_TRUE(stopped) << "repeats " << c.repeats;
        EXPECT_EQ(Show(ToneSequence(recording.left, recording.rate, {440, 880})), c.heard)
            << "repeats " << c.repeats;
        // One report covers all the plays: a repeat does not send its values again.
        EXPECT_EQ(CountEvents(events, SoundEventValues), 1);
        EXPECT_EQ(CountEvents(events, SoundEventObjectStopped), 1);
        EXPECT_EQ(later.size(), 0u);
    }
}

TEST_F(SoundClientPlayback, LoopingWavNeverEndsByItself)
{
    std::string wav = WriteFile("loop.wav", ClientTestWav(22050, 16, 1, {{0.1, 440, 0.5}}));
    HarnessRecorder *recorder = HarnessRecordStart();
    ASSERT_NE(recorder, nullptr);
    SoundPlayValues values = ClientPlayValues(-1);
    int id = SoundClientPlay(connection, wav.c_str(), &values);
    std::vector<SoundEvent> events = ClientPollFor(connection, 600);
    HarnessRecording recording = HarnessRecordStop(recorder);
    ASSERT_EQ(id, 1);
    EXPECT_EQ(CountEvents(events, SoundEventObjectStopped), 0);
    std::vector<ClientBurst> bursts = ClientFindBursts(recording.left, recording.rate);
    // A single burst means that the loop has no audible gap where the end of the sound meets its
    // beginning.
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_GT(bursts[0].last - bursts[0].first, recording.rate * 4 / 10)
        << "a 0.1 s sound looped for at least 0.4 s";
}

TEST_F(SoundClientPlayback, NextEventPollsBeforeLookingAtTheQueue)
{
    std::string wav = WriteFile("blip.wav", ClientTestWav(22050, 16, 1, {{0.08, 440, 0.5}}));
    SoundPlayValues values = ClientPlayValues(1);
    int id = SoundClientPlay(connection, wav.c_str(), &values);
    ASSERT_EQ(id, 1);
    // Takes the report of the start off the queue, so the only event that can follow is the stop.
    ASSERT_EQ(ClientDrainEvents(connection).size(), 1u);
    ASSERT_EQ(connection->event_count, 0);
    // Far longer than the 0.08 s sound, which therefore ends while no client call is made.
    g_usleep(500 * 1000);
    EXPECT_EQ(connection->event_count, 0) << "nothing is noticed without a call";
    SoundEvent event = {};
    // The queue is empty at this point, so this one call must first notice the end and then hand
    // out the event it has just queued. Looking at the queue before polling would return nothing.
    ASSERT_EQ(SoundClientNextEvent(connection, &event), 1);
    EXPECT_EQ(event.type, SoundEventObjectStopped);
    EXPECT_EQ(event.object_stopped.id, 1);
}

TEST_F(SoundClientMidi, BadInputFailsWithTheSlotFreeAndNoEvent)
{
    std::vector<unsigned char> empty_data = ClientTestWav(22050, 16, 1, {});
    std::vector<unsigned char> mpeg = ClientTestWav(22050, 16, 1, {{0.05, 440, 0.5}});
    // The tag is at byte 20, after the 12 bytes of the RIFF header and the 8 bytes that open the
    // format chunk.
    mpeg[20] = 0x55; /* format tag: MPEG layer 3 */
    std::vector<unsigned char> text = {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'};
    // Covers files that do not exist, files whose content does not fit their extension, a WAV
    // without samples, a name without an extension, an empty path and a path longer than PATH_MAX.
    const std::string paths[] = {
        dir + "/missing.wav",
        WriteFile("empty.wav", empty_data),
        WriteFile("mpeg.wav", mpeg),
        WriteFile("text.wav", text),
        WriteFile("text.mid", text),
        dir + "/missing.midi",
        dir + "/sounds.d/noextension",
        "",
        std::string(PATH_MAX, 'a') + ".voc",
    };
    SoundPlayValues values = ClientPlayValues(1);
    for (const std::string &path : paths) {
        EXPECT_EQ(SoundClientPlay(connection, path.c_str(), &values), 0) << path;
        EXPECT_EQ(ClientDrainEvents(connection).size(), 0u) << path;
        // A failed play may leave the list longer, but each slot in it must be empty, so the next
        // good play still gets id 1.
        for (int slot = 0; slot < connection->playing_count; slot++)
            EXPECT_EQ(connection->playing[slot], nullptr) << path;
    }
    EXPECT_EQ(SoundClientPlay(connection, Voc().c_str(), &values), 1);
    // Null values or a null path also give 0, the same result as a file that cannot be played.
    EXPECT_EQ(SoundClientPlay(connection, Voc().c_str(), nullptr), 0);
    EXPECT_EQ(SoundClientPlay(connection, nullptr, &values), 0);
}

/* ---- MIDI objects ---- */

TEST_F(SoundClientMidi, PlaysAsOftenAsItsRepeatsSay)
{
    std::string midi = WriteFile("a.mid", ClientTestMidi(69, 200, 150));
    for (int repeats : {1, 2}) {
        ClientWaitQuiet();
        HarnessRecorder *recorder = HarnessRecordStart();
        ASSERT_NE(recorder, nullptr);
        SoundPlayValues values = ClientPlayValues(repeats);
        int id = SoundClientPlay(connection, midi.c_str(), &values);
        std::vector<SoundEvent> events;
        bool stopped = ClientWaitForStop(connection, id, 4000, &events);
        HarnessRecording recording = HarnessRecordStop(recorder);
        ASSERT_EQ(id, 1) << "messages: " << (messages.empty() ? "" : messages[0]);
        EXPECT_TRUE(stopped) << "repeats " << repeats;
        ASSERT_GE(events.size(), 1u);
        // A MIDI object reports no length, whereas a WAV reports the bytes of its data.
        EXPECT_EQ(events[0].values.length, 0);
        std::vector<ClientBurst> bursts = ClientFindBursts(recording.left, recording.rate, 0.003);
        // Each play must show up as a burst of its own, so the number of bursts is the number of
        // plays.
        ASSERT_EQ(int(bursts.size()), repeats);
        std::vector<float> note =
            HarnessSlice(recording.left, bursts[0].first, bursts[0].last - bursts[0].first);
        // Note 69 is 440 Hz. Comparing it with the level at note 76, which the file does not
        // contain, tells the tune from noise spread over all pitches.
        EXPECT_GT(HarnessToneLevel(note, recording.rate, 440),
                  3 * HarnessToneLevel(note, recording.rate, ClientNoteFrequency(76)))
            << "the note of the file";
    }
}

TEST_F(SoundClientMidi, RepeatsZeroRepeatsUntilStopped)
{
    std::string midi = WriteFile("a.mid", ClientTestMidi(69, 150));
    HarnessRecorder *recorder = HarnessRecordStart();
    ASSERT_NE(recorder, nullptr);
    // For MIDI, 0 means without end, while a WAV with 0 plays once.
    SoundPlayValues values = ClientPlayValues(0);
    int id = SoundClientPlay(connection, midi.c_str(), &values);
    std::vector<SoundEvent> events = ClientPollFor(connection, 1500);
    SoundClientStop(connection, id);
    // Drained apart from the earlier events, so the stop seen here can only come from
    // SoundClientStop.
    std::vector<SoundEvent> stop = ClientDrainEvents(connection);
    HarnessRecording recording = HarnessRecordStop(recorder);
    ASSERT_EQ(id, 1);
    EXPECT_EQ(CountEvents(events, SoundEventObjectStopped), 0);
    EXPECT_GE(ClientFindBursts(recording.left, recording.rate, 0.003).size(), 2u)
        << "the 0.15 s tune was heard again";
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0].object_stopped.id, 1);
}

TEST_F(SoundClientMidi, SecondObjectTakesTheMusicWithoutTellingTheFirst)
{
    // The two tunes use different notes, 69 and 76, so the recording shows which of them is
    // sounding. The first would last 3 s if it were left alone.
    std::string first = WriteFile("first.mid", ClientTestMidi(69, 3000));
    std::string second = WriteFile("second.mid", ClientTestMidi(76, 800));
    SoundPlayValues values = ClientPlayValues(1);
    HarnessRecorder *recorder = HarnessRecordStart();
    ASSERT_NE(recorder, nullptr);
    int first_id = SoundClientPlay(connection, first.c_str(), &values);
    /* Long enough for the synthesiser's stream to reach the sink under load. */
    std::vector<SoundEvent> events = ClientPollFor(connection, 800);
    HarnessRecording before = HarnessRecordStop(recorder);
    recorder = HarnessRecordStart();
    int second_id = SoundClientPlay(connection, second.c_str(), &values);
    // Kept apart from `events`, so that a stop sent during the takeover is not mixed up with the
    // stops expected later.
    std::vector<SoundEvent> during = ClientPollFor(connection, 400);
    HarnessRecording recording = HarnessRecordStop(recorder);
    // The takeover itself sends no stop. The first object's play is counted when a poll finds the
    // music idle, which happens once the 800 ms tune of the second has ended.
    bool first_stopped = ClientWaitForStop(connection, first_id, 3000, &events);
    bool second_stopped = ClientWaitForStop(connection, second_id, 1000, &events);

    ASSERT_EQ(first_id, 1);
    ASSERT_EQ(second_id, 2);
    EXPECT_EQ(CountEvents(during, SoundEventObjectStopped), 0)
        << "the first object is not told while the second plays";
    long last = recording.rate / 10;
    std::vector<float> first_tail =
        HarnessSlice(before.left, long(before.left.size()) - last, last);
    std::vector<float> tail =
        HarnessSlice(recording.left, long(recording.left.size()) - last, last);
    double first_note = HarnessToneLevel(first_tail, before.rate, 440);
    EXPECT_GT(first_note, 0.002) << "the first object sounded";
    EXPECT_GT(HarnessToneLevel(tail, recording.rate, ClientNoteFrequency(76)), 0.001)
        << "the second object sounds";
    // Measured against the first note's own earlier level, which leaves room for a fading
    // remainder without fixing how loud the synthesiser is.
    EXPECT_LT(HarnessToneLevel(tail, recording.rate, 440), first_note / 4)
        << "the first object's music stopped";
    EXPECT_TRUE(first_stopped) << "the first object counts its play when the music is idle";
    EXPECT_TRUE(second_stopped);
}

TEST_F(SoundClientMidi, SilentStartCountsAPlayAtTheNextPoll)
{
    std::string midi = WriteFile("a.mid", ClientTestMidi(69, 200));
    SoundPlayValues once = ClientPlayValues(1, 0.0, 0.0);
    int id = SoundClientPlay(connection, midi.c_str(), &once);
    ASSERT_EQ(id, 1);
    std::vector<SoundEvent> events = ClientDrainEvents(connection);
    // One drain returns both events: the report queued by the start, then the stop. The poll finds
    // no music playing, counts that as a finished play, and one play was all that was asked for.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, SoundEventValues);
    EXPECT_EQ(events[1].type, SoundEventObjectStopped);

    SoundPlayValues forever = ClientPlayValues(-1, 0.0, 0.0);
    id = SoundClientPlay(connection, midi.c_str(), &forever);
    ASSERT_EQ(id, 1);
    // The silent start leaves the music idle. The next poll takes this for the end of a play, and
    // since the repeats are endless it starts the tune, adding no event beyond the start report.
    EXPECT_FALSE(DMUtilIsPlaying(connection->music));
    ASSERT_EQ(ClientDrainEvents(connection).size(), 1u);
    EXPECT_TRUE(DMUtilIsPlaying(connection->music)) << "that poll started it";
}

} // namespace
