/*
 * Makes test sounds in memory, reads the client's event queue, finds bursts in recorded samples,
 * and holds the setup and cleanup of the connection fixture. Sound bytes become playable through
 * WriteFile, which stores them in the test's temporary folder and returns the path. The event
 * helpers consume what they read, so an event taken by one of them is not seen by a later call.
 * SetUp opens the connection last, after the message hook and the SoundFont folder are in place,
 * and TearDown closes it first.
 */
#include "tests/client/client_fixture.h"

#include "client/music/music_player.h"
#include "platform/message_box.h"
#include "tests/harness/wave_bytes.h"

#include <glib.h>

#include <math.h>
#include <stdint.h>
#include <unistd.h>

std::vector<unsigned char> ClientTestWav(int rate, int bits, int channels,
                                         const std::vector<ClientToneSpan> &spans)
{
    std::vector<double> samples;
    for (const ClientToneSpan &span : spans) {
        std::vector<double> tone =
            Sine(span.frequency, rate, int(lround(span.seconds * rate)), span.amplitude);
        samples.insert(samples.end(), tone.begin(), tone.end());
    }
    return ToneWave(channels, rate, bits, samples);
}

static void ClientPutVarLen(std::vector<unsigned char> &bytes, unsigned long value)
{
    // Five groups of seven bits hold 35 bits, enough for the tick counts that non-negative int
    // milliseconds can give.
    unsigned char groups[5];
    int count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value);
    // The groups were collected lowest first and go out highest first, with the top bit set on all
    // but the last byte. 480 is 3 * 128 + 96, so it becomes 0x83 0x60. Zero still yields one byte,
    // as the loop above runs at least once.
    while (count--)
        bytes.push_back(groups[count] | (count ? 0x80 : 0));
}

std::vector<unsigned char> ClientTestMidi(int note, int milliseconds, int quiet_ms)
{
    const int division = 480; /* ticks per quarter note; 120 bpm gives 960 ticks a second */
    std::vector<unsigned char> track = {0x00, 0xC0, 16}; /* drawbar organ: it sustains */
    track.insert(track.end(), {0x00, 0x90, static_cast<unsigned char>(note), 100});
    // A delay is written before the event it holds back. Multiplying first keeps the loss of the
    // integer division below one tick: 500 ms gives 480 ticks.
    ClientPutVarLen(track, static_cast<unsigned long>(milliseconds) * 960 / 1000);
    track.insert(track.end(), {0x80, static_cast<unsigned char>(note), 0});
    // This delay belongs to the end-of-track event, so the track lasts beyond the end of the note.
    ClientPutVarLen(track, static_cast<unsigned long>(quiet_ms) * 960 / 1000);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<unsigned char> bytes;
    BytesAppend(bytes, FourCC("MThd"));
    bytes.insert(bytes.end(), {0, 0, 0, 6, 0, 0, 0, 1});
    bytes.push_back(division >> 8);
    bytes.push_back(division & 0xFF);
    BytesAppend(bytes, FourCC("MTrk"));
    // The chunk length is big-endian and precedes the data, which is why the track is built in a
    // vector of its own first.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back((track.size() >> shift) & 0xFF);
    bytes.insert(bytes.end(), track.begin(), track.end());
    return bytes;
}

double ClientNoteFrequency(int note)
{
    // Note 69 is 440 Hz and twelve notes double the frequency, so note 81 gives 880 Hz.
    return 440.0 * pow(2.0, (note - 69) / 12.0);
}

std::vector<ClientBurst> ClientFindBursts(const std::vector<float> &samples, int rate,
                                          double threshold)
{
    std::vector<ClientBurst> bursts;
    // 10 ms of samples, 441 at 44100 Hz. The rate must be at least 100, or the window is empty and
    // the loop cannot advance.
    long window = rate / 100;
    long quiet_windows = 0;
    for (long start = 0; start + window <= long(samples.size()); start += window) {
        double sum = 0;
        for (long i = start; i < start + window; i++)
            sum += double(samples[i]) * samples[i];
        bool loud = sqrt(sum / window) > threshold;
        // Three quiet windows between loud ones still extend the current burst, gap included; four
        // begin a new one.
        if (loud && (bursts.empty() || quiet_windows >= 4))
            bursts.push_back({start, start + window - 1});
        else if (loud)
            bursts.back().last = start + window - 1;
        quiet_windows = loud ? 0 : quiet_windows + 1;
    }
    return bursts;
}

void ClientWaitQuiet()
{
    // The clock counts microseconds. When the time runs out the function returns just as it does
    // after silence, so callers cannot tell the two apart.
    gint64 end = g_get_monotonic_time() + 2000000;
    while (g_get_monotonic_time() < end) {
        HarnessRecording recording = HarnessRecordFor(50);
        if (HarnessAnalyse(recording.left, recording.rate).peak < 0.002 &&
            HarnessAnalyse(recording.right, recording.rate).peak < 0.002)
            return;
    }
}

std::vector<SoundEvent> ClientDrainEvents(SoundConnection *connection)
{
    std::vector<SoundEvent> events;
    SoundEvent event;
    while (SoundClientNextEvent(connection, &event) > 0)
        events.push_back(event);
    return events;
}

bool ClientWaitForStop(SoundConnection *connection, int id, int timeout_ms,
                       std::vector<SoundEvent> *events)
{
    gint64 end = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
    while (g_get_monotonic_time() < end) {
        SoundEvent event;
        while (SoundClientNextEvent(connection, &event) > 0) {
            if (events)
                events->push_back(event);
            // Returns at once, leaving later events queued. Events of other objects read before
            // this one are gone from the queue even when no vector was given.
            if (event.type == SoundEventObjectStopped && event.object_stopped.id == id)
                return true;
        }
        g_usleep(5000);
    }
    return false;
}

std::vector<SoundEvent> ClientPollFor(SoundConnection *connection, int ms)
{
    std::vector<SoundEvent> events;
    gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
    while (g_get_monotonic_time() < end) {
        std::vector<SoundEvent> more = ClientDrainEvents(connection);
        events.insert(events.end(), more.begin(), more.end());
        g_usleep(5000);
    }
    return events;
}

SoundPlayValues ClientPlayValues(int repeats, double left, double right)
{
    SoundPlayValues values = {};
    values.flags = SoundValuePosition | SoundValueRepeats | SoundValueVolume | SoundValueSampleRate;
    values.repeats = repeats;
    values.volume_left = left;
    values.volume_right = right;
    return values;
}

void ClientTest::SetUp()
{
    PlatformMessageBoxSetHook(HarnessRecordMessage, &messages);
    ASSERT_TRUE(HarnessSoundServerUp()) << "no sound server: run under scripts/with-services";
    dir = HarnessTempDir();
    // Read once here, so a derived fixture has to clear the flag in its constructor, which runs
    // before SetUp.
    if (!with_music)
        MusicPlayerSetSoundFontDir((dir + "/no-soundfont").c_str());
    connection = SoundClientOpen("127.0.0.1:9433", 0, 0, nullptr);
    ASSERT_NE(connection, nullptr) << "the output device could not be opened";
}

void ClientTest::TearDown()
{
    SoundClientClose(connection);
    // The setting is not tied to a connection, so it would otherwise carry over into a later test
    // that needs music.
    MusicPlayerSetSoundFontDir(nullptr);
    HarnessRemoveTree(dir);
    PlatformMessageBoxSetHook(nullptr, nullptr);
}

std::string ClientTest::WriteFile(const std::string &name, const std::vector<unsigned char> &bytes)
{
    std::string path = dir + "/" + name;
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(HarnessWriteFile(path, bytes)) << path;
    return path;
}

/* FluidSynth's synthesiser leaks a little of libinstpatch's type data each time one is made,
 * allocated through GLib, which has no frame pointers: only a full unwind reaches the library
 * frames that the suppression list names. */
extern "C" __attribute__((used)) const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0:malloc_context_size=16";
}
