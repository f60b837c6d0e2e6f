/*
 * Makes WAV and MIDI data in memory, measures recorded sound and polls a sound connection, so that
 * the client's tests share one way of doing each. The makers append bytes in file order and return
 * them; a test writes them into the fixture's temporary folder and plays the path. The polling
 * helpers drain the event queue against a monotonic deadline. The fixture installs its message
 * hook and SoundFont folder before opening the connection, and undoes them only after closing it.
 */
#include "tests/client/client_fixtures.h"

#include "client/music/music_player.h"
#include "platform/message_box.h"

#include <glib.h>

#include <math.h>
#include <stdint.h>
#include <unistd.h>

static void ClientPut16(std::vector<unsigned char> &bytes, unsigned value)
{
    bytes.push_back(value & 0xFF);
    bytes.push_back((value >> 8) & 0xFF);
}

static void ClientPut32(std::vector<unsigned char> &bytes, unsigned long value)
{
    ClientPut16(bytes, value & 0xFFFF);
    ClientPut16(bytes, (value >> 16) & 0xFFFF);
}

static void ClientPutTag(std::vector<unsigned char> &bytes, const char *tag)
{
    for (int i = 0; i < 4; i++)
        bytes.push_back(static_cast<unsigned char>(tag[i]));
}

// Spans follow one another without a gap, and each sine starts again at phase zero because i
// restarts. A frame's value is repeated for each channel, which interleaves them.
static std::vector<unsigned char> ClientPcm(int rate, int bits, int channels,
                                            const std::vector<ClientToneSpan> &spans)
{
    std::vector<unsigned char> data;
    for (const ClientToneSpan &span : spans) {
        long frames = lround(span.seconds * rate);
        for (long i = 0; i < frames; i++) {
            double value = span.frequency > 0
                               ? span.amplitude * sin(2 * M_PI * span.frequency * i / rate)
                               : 0.0;
            for (int c = 0; c < channels; c++) {
                // 8-bit WAV samples are unsigned around 128, so amplitude 1 spans 1 to 255 and
                // silence is 128. 16-bit samples are signed, and the cast keeps their two's
                // complement bits: -32767 becomes 0x8001.
                if (bits == 8)
                    data.push_back(static_cast<unsigned char>(lround(128 + 127 * value)));
                else
                    ClientPut16(data, static_cast<uint16_t>(lround(32767 * value)));
            }
        }
    }
    return data;
}

std::vector<unsigned char> ClientTestWav(int rate, int bits, int channels,
                                         const std::vector<ClientToneSpan> &spans)
{
    std::vector<unsigned char> data = ClientPcm(rate, bits, channels, spans);
    std::vector<unsigned char> bytes;
    int align = bits / 8 * channels;
    ClientPutTag(bytes, "RIFF");
    // The RIFF size counts what follows it, any pad byte included. For 0.05 s at 11025 Hz, 8-bit
    // mono, that is 551 samples and 36 + 551 + 1 = 588.
    ClientPut32(bytes, 4 + 8 + 16 + 8 + data.size() + (data.size() & 1));
    ClientPutTag(bytes, "WAVE");
    ClientPutTag(bytes, "fmt ");
    ClientPut32(bytes, 16);
    ClientPut16(bytes, 1);
    ClientPut16(bytes, channels);
    ClientPut32(bytes, rate);
    ClientPut32(bytes, static_cast<unsigned long>(rate) * align);
    ClientPut16(bytes, align);
    ClientPut16(bytes, bits);
    ClientPutTag(bytes, "data");
    ClientPut32(bytes, data.size());
    bytes.insert(bytes.end(), data.begin(), data.end());
    // RIFF chunks take an even number of bytes, so odd data gets a pad byte that the data chunk's
    // own size leaves out.
    if (data.size() & 1)
        bytes.push_back(0);
    return bytes;
}

// Writes a MIDI variable-length number: seven bits a byte, highest group first, the top bit set on
// all bytes but the last. 480 splits into 0x60 and 3 and comes out as 83 60. Zero still gives one
// byte. Five groups hold 35 bits, so the value must stay below 2^35.
static void ClientPutVarLen(std::vector<unsigned char> &bytes, unsigned long value)
{
    unsigned char groups[5];
    int count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value);
    while (count--)
        bytes.push_back(groups[count] | (count ? 0x80 : 0));
}

std::vector<unsigned char> ClientTestMidi(int note, int milliseconds, int quiet_ms)
{
    const int division = 480; /* ticks per quarter note; 120 bpm gives 960 ticks a second */
    std::vector<unsigned char> track = {0x00, 0xC0, 16}; /* drawbar organ: it sustains */
    track.insert(track.end(), {0x00, 0x90, static_cast<unsigned char>(note), 100});
    // The delta before the note-off is the note's length: 100 ms gives 96 ticks. The delta before
    // the end of track keeps the tune running in silence for quiet_ms.
    ClientPutVarLen(track, static_cast<unsigned long>(milliseconds) * 960 / 1000);
    track.insert(track.end(), {0x80, static_cast<unsigned char>(note), 0});
    ClientPutVarLen(track, static_cast<unsigned long>(quiet_ms) * 960 / 1000);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<unsigned char> bytes;
    ClientPutTag(bytes, "MThd");
    bytes.insert(bytes.end(), {0, 0, 0, 6, 0, 0, 0, 1});
    bytes.push_back(division >> 8);
    bytes.push_back(division & 0xFF);
    ClientPutTag(bytes, "MTrk");
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back((track.size() >> shift) & 0xFF);
    bytes.insert(bytes.end(), track.begin(), track.end());
    return bytes;
}

double ClientNoteFrequency(int note)
{
    return 440.0 * pow(2.0, (note - 69) / 12.0);
}

// Compares the RMS of each 10 ms window, 441 samples at 44100 Hz, with the threshold. Burst edges
// therefore fall on window bounds, and a partial window at the end is ignored. The rate must be at
// least 100, or start would not advance.
std::vector<ClientBurst> ClientFindBursts(const std::vector<float> &samples, int rate,
                                          double threshold)
{
    std::vector<ClientBurst> bursts;
    long window = rate / 100;
    long quiet_windows = 0;
    for (long start = 0; start + window <= long(samples.size()); start += window) {
        double sum = 0;
        for (long i = start; i < start + window; i++)
            sum += double(samples[i]) * samples[i];
        bool loud = sqrt(sum / window) > threshold;
        // Up to three quiet windows are bridged into the running burst; four, or 40 ms, end it.
        // Loud windows 0 to 9 and 13 make one burst, 0 to 9 and 14 make two.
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

// Returns at the wanted stop event and leaves later events queued for the next reader. The stop
// itself is appended to events too.
bool ClientWaitForStop(SoundConnection *connection, int id, int timeout_ms,
                       std::vector<SoundEvent> *events)
{
    gint64 end = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
    while (g_get_monotonic_time() < end) {
        SoundEvent event;
        while (SoundClientNextEvent(connection, &event) > 0) {
            if (events)
                events->push_back(event);
            if (event.type == SoundEventObjectStopped && event.object_stopped.id == id)
                return true;
        }
        g_usleep(5000);
    }
    return false;
}

bool ClientPollUntil(SoundConnection *connection, const std::function<bool()> &done, int timeout_ms,
                     std::vector<SoundEvent> *events)
{
    gint64 end = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
    for (;;) {
        std::vector<SoundEvent> more = ClientDrainEvents(connection);
        if (events)
            events->insert(events->end(), more.begin(), more.end());
        // Asked after the drained events were appended, so the condition may look at them, and
        // before the deadline test, so it is asked at least once even with a timeout of zero.
        if (done())
            return true;
        if (g_get_monotonic_time() >= end)
            return false;
        g_usleep(5000);
    }
}

std::vector<SoundEvent> ClientPollFor(SoundConnection *connection, int ms)
{
    std::vector<SoundEvent> events;
    ClientPollUntil(
        connection, [] { return false; }, ms, &events);
    return events;
}

bool ClientPollUntilEndHeard(SoundConnection *connection, HarnessRecorder *recorder, int quiet_ms,
                             std::vector<SoundEvent> *events)
{
    auto heard = [=] { return HarnessEndHeard(HarnessRecordSoFar(recorder), quiet_ms); };
    return ClientPollUntil(connection, heard, 3000, events);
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

static void ClientRecordMessage(const char *caption, const char *text, void *data)
{
    static_cast<std::vector<std::string> *>(data)->push_back(std::string(caption) + ": " + text);
}

void ClientTest::SetUp()
{
    PlatformMessageBoxSetHook(ClientRecordMessage, &messages);
    ASSERT_TRUE(HarnessSoundServerUp()) << "no sound server: run under scripts/with-services";
    dir = HarnessTempDir();
    // Has to come before the open, which is when the connection looks for its SoundFont.
    if (!with_music)
        MusicPlayerSetSoundFontDir((dir + "/no-soundfont").c_str());
    connection = SoundClientOpen("127.0.0.1:9433", 0, 0, nullptr);
    ASSERT_NE(connection, nullptr) << "the output device could not be opened";
}

void ClientTest::TearDown()
{
    SoundClientClose(connection);
    MusicPlayerSetSoundFontDir(nullptr);
    HarnessRemoveTree(dir);
    PlatformMessageBoxSetHook(nullptr, nullptr);
}

std::string ClientTest::WriteFile(const std::string &name, const std::vector<unsigned char> &bytes)
{
    std::string path = dir + "/" + name;
    EXPECT_TRUE(HarnessWriteFile(path, bytes)) << path;
    return path;
}

/* FluidSynth's synthesiser leaks a little of libinstpatch's type data each time one is made,
 * allocated through GLib, which has no frame pointers: only a full unwind reaches the library
 * frames that the suppression list names. */
extern "C" __attribute__((used)) const char *__asan_default_options()
{
    // The sanitizer's runtime finds this function by its name, hence the C linkage; the used
    // attribute keeps it although no code here calls it.
    return "fast_unwind_on_malloc=0:malloc_context_size=16";
}
