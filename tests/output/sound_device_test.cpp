/*
 * Checks a sound device end to end: WAV files are built in memory, written to a temporary
 * directory, turned into buffer sets and played on a real sound server, while a recorder captures
 * what comes out. The recordings are then judged by frequency, tone level, peak and length, and
 * the device's own state is compared alongside. In the playback tests the recorder usually starts
 * before the sound, so that its beginning is captured, and often runs on after the set stops,
 * because the server still holds the tail. The fixture owns the directory, the device and the sets
 * made through it, and destroys the sets before it releases the device. The last two tests build
 * their own device because they need another format or another process.
 */
#include "client/output/sound_device.h"
#include "tests/harness/harness.h"
#include "tests/wav/wave_codecs.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Files, recordings and analysis share this rate, so a fraction of it is a length in samples: RATE
// / 5 is 8820 samples, or 200 ms.
constexpr int RATE = 44100;

/* A sound device on the test sound server, and files in a temporary directory. */
class SoundDeviceTest : public testing::Test {
  protected:
    // A failed ASSERT leaves SetUp early. GoogleTest then skips the test body but still runs
    // TearDown, which meets the device as it was zeroed at its declaration.
    void SetUp() override
    {
        ASSERT_TRUE(HarnessSoundServerUp()) << "no sound server (PULSE_SERVER, BRELVO_TEST_SINK)";
        dir = HarnessTempDir();
        ASSERT_EQ(SoundDeviceCreate(&device, nullptr, DSSCL_NORMAL, 2, RATE, 16), S_OK);
    }
    void TearDown() override
    {
        // Sets go first, while their device still exists. One test releases the device itself, so
        // the sets may also arrive here already detached and the release below may be the second
        // one.
        for (SoundBufferSet *set : sets)
            SoundBufferSetDestroy(set);
        SoundDeviceRelease(&device);
        HarnessRemoveTree(dir);
    }
    // Returns the full path of the new file. Tests reuse a name to replace the contents on each
    // round of a loop. The check is an EXPECT because GoogleTest's ASSERT macros need a function
    // that returns void.
    std::string Write(const std::string &name, const Bytes &bytes)
    {
        std::string path = dir + "/" + name;
        EXPECT_TRUE(HarnessWriteFile(path, bytes));
        return path;
    }
    /* Creates a one-buffer set as the client does; null on failure (with `*result`). */
    SoundBufferSet *Create(const std::string &path, const float *gains = nullptr,
                           HRESULT *result = nullptr)
    {
        SoundBufferSet *set = nullptr;
        HRESULT hr =
            SoundDeviceCreateBufferSet(&device, &set, path.c_str(), 0, GUID_NULL, 1, gains, 0);
        if (result)
            *result = hr;
        // Registered here so that TearDown destroys it, even when an ASSERT ends the test early.
        if (set)
            sets.push_back(set);
        return set;
    }
    // For sets that must go before the test ends. The set leaves the list first, otherwise
    // TearDown would destroy it a second time.
    void Destroy(SoundBufferSet *set)
    {
        sets.erase(std::remove(sets.begin(), sets.end(), set), sets.end());
        SoundBufferSetDestroy(set);
    }
    /* Waits until the set stops by itself; false when it still plays after `ms`. */
    bool WaitForEnd(SoundBufferSet *set, int ms)
    {
        // A set that has stopped is not yet fully heard, so callers that measure the end of a
        // sound keep the harness running for a while after this.
        return HarnessRunUntil([&] { return SoundBufferSetIsPlaying(set) == 0; }, ms);
    }

    SoundDevice device = {};
    std::string dir;
    // The sets still to be destroyed by TearDown; whoever destroys one earlier must also take it
    // out of here.
    std::vector<SoundBufferSet *> sets;
};

// The sample count is cut to a whole number: 0.15 seconds gives 6615 samples per channel. The tone
// has the default amplitude of Sine.
Bytes ToneWave(double frequency, double seconds, int channels, int bits = 16)
{
    std::vector<double> tone = Sine(frequency, RATE, int(seconds * RATE));
    return PcmWave(channels, RATE, bits, EncodePcm(tone, channels, bits));
}

/* The recorded part of a channel that holds sound. */
std::vector<float> Heard(const std::vector<float> &samples)
{
    // Sound starts at the first sample above 0.02, and a negative index means silence throughout,
    // which gives an empty result. The slice asks for the full size and so leans on being clipped
    // at the end. Silence after the sound is kept, so callers cut a window from the front, and the
    // size of the result tells where in the recording the sound began.
    long first = HarnessFirstSound(samples, 0.02);
    return first < 0 ? std::vector<float>() : HarnessSlice(samples, first, long(samples.size()));
}

} // namespace

TEST_F(SoundDeviceTest, ToneIsHeardOnceAndEndsByItself)
{
    std::string path = Write("tone.wav", ToneWave(440, 0.4, 1));
    HarnessRecorder *recorder = HarnessRecordStart();
    ASSERT_NE(recorder, nullptr);
    SoundBufferSet *set = Create(path);
    ASSERT_NE(set, nullptr);
    // 0.4 seconds are 17640 mono samples of two bytes, so 35280 bytes.
    EXPECT_EQ(set->buffer_size, uint32_t(0.4 * RATE) * 2);
    EXPECT_EQ(SoundBufferSetDataSize(set), set->buffer_size);
    ASSERT_EQ(SoundBufferSetPlay(set, 0, 0), S_OK);
    EXPECT_EQ(SoundBufferSetIsPlaying(set), 1);
    bool ended = WaitForEnd(set, 3000);
    // Lets the end of the tone, still on its way through the server, reach the recorder.
    HarnessRunFor(200);
    HarnessRecording recording = HarnessRecordStop(recorder);
    EXPECT_TRUE(ended);
    // A mono file has to come out on both sides.
    for (const std::vector<float> *channel : {&recording.left, &recording.right}) {
        std::vector<float> heard = Heard(*channel);
        // Measures 300 ms of the 400 ms tone, so that the silence after it cannot pull the level
        // down.
        HarnessChannel analysis = HarnessAnalyse(HarnessSlice(heard, 0, RATE * 3 / 10), RATE);
        EXPECT_NEAR(analysis.frequency, 440, 10);
        EXPECT_GT(analysis.rms, 0.1);
    }
}

TEST_F(SoundDeviceTest, GainsSilenceTheLeftChannel)
{
    std::string path = Write("stereo.wav", ToneWave(440, 0.4, 2));
    // The first gain belongs to the left channel and the second to the right; the remaining two
    // stay at 1.
    const float gains[4] = {0, 1, 1, 1};
    HarnessRecorder *recorder = HarnessRecordStart();
    SoundBufferSet *set = Create(path, gains);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(SoundBufferSetPlay(set, 0, 0), S_OK);
    WaitForEnd(set, 3000);
    HarnessRecording recording = HarnessRecordStop(recorder);
    std::vector<float> right = Heard(recording.right);
    ASSERT_GT(right.size(), size_t(RATE / 5)) << "the right channel carried nothing";
    // The left channel should be silent, so its own start cannot be searched for. The start found
    // on the right is used instead: a recording of 50000 samples with 40000 left in the right part
    // gives index 10000, and both sides are compared over the same time.
    long first = long(recording.right.size() - right.size());
    std::vector<float> left = HarnessSlice(recording.left, first, long(right.size()));
    EXPECT_GT(HarnessToneLevel(right, RATE, 440), 0.2);
    EXPECT_LT(HarnessToneLevel(left, RATE, 440), 0.005);
    // The tone level looks at 440 Hz alone; the peak also catches clicks and noise at other
    // frequencies.
    EXPECT_LT(HarnessAnalyse(left, RATE).peak, 0.01);
}

TEST_F(SoundDeviceTest, LoopingPlaysUntilStopped)
{
    std::string path = Write("short.wav", ToneWave(440, 0.15, 1));
    SoundBufferSet *set = Create(path);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(SoundBufferSetPlay(set, 0, DSBPLAY_LOOPING), S_OK);
    // 600 ms is four times the length of the 150 ms file, so a sound that did not loop would be
    // over by now.
    HarnessRunFor(600);
    EXPECT_EQ(SoundBufferSetIsPlaying(set), 1);
    HarnessRecording late = HarnessRecordFor(300);
    EXPECT_GT(HarnessToneLevel(late.left, RATE, 440), 0.1) << "the loop went quiet";
    EXPECT_EQ(SoundBufferSetStop(set), S_OK);
    EXPECT_EQ(SoundBufferSetIsPlaying(set), 0);
    // Gives what was already handed to the server time to play out, so that the next recording
    // shows the stop itself.
    HarnessRunFor(150);
    HarnessRecording after = HarnessRecordFor(300);
    EXPECT_LT(HarnessAnalyse(after.left, RATE).peak, 0.01) << "sound after stop";
    EXPECT_EQ(SoundBufferSetRewind(set), S_OK);
}

TEST_F(SoundDeviceTest, EmbeddedSoundPlaysByName)
{
    HarnessRecorder *recorder = HarnessRecordStart();
    // No file is written and the name has no directory, so the sound has to be found by its name
    // alone.
    SoundBufferSet *set = Create("brelvo_chime.wav");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(SoundBufferSetPlay(set, 0, 0), S_OK);
    WaitForEnd(set, 3000);
    HarnessRecording recording = HarnessRecordStop(recorder);
    std::vector<float> heard = HarnessSlice(Heard(recording.left), 0, RATE / 5);
    ASSERT_FALSE(heard.empty()) << "the chime was not heard";
    EXPECT_GT(HarnessToneLevel(heard, RATE, 880), 0.05);
    EXPECT_NEAR(HarnessAnalyse(heard, RATE).frequency, 880, 15);
}

TEST_F(SoundDeviceTest, UnplayableFilesGiveNoSet)
{
    // Each case breaks one thing: no samples, no data chunk, no RIFF header at all, compressed
    // data with no frame in it, or a rate that cannot be played.
    struct Case {
        const char *name;
        Bytes bytes;
        HRESULT result;
    } cases[] = {
        {"empty data chunk", PcmWave(1, RATE, 16, {}), E_FAIL},
        {"no data chunk", Riff(Chunk("fmt ", FmtFields(1, 1, RATE, 16))), E_FAIL},
        {"not a WAVE file", Bytes(100, 'x'), E_FAIL},
        {"MPEG layer 3 without frames",
         WaveOf(FmtEx(0x55, 1, RATE, 0x10, 1, Bytes(12, 0)), Bytes(60, 0)), E_FAIL},
        {"rate 0", PcmWave(1, 0, 16, Bytes(60, 0)), E_FAIL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as success, so a failure that leaves the result unset is noticed.
        HRESULT result = S_OK;
        EXPECT_EQ(Create(Write("bad.wav", c.bytes), nullptr, &result), nullptr);
        EXPECT_EQ(result, c.result);
    }
    HRESULT result = S_OK;
    EXPECT_EQ(Create(dir + "/missing.wav", nullptr, &result), nullptr);
    EXPECT_EQ(result, E_FAIL);
    // Failed attempts must not stay counted as sets of the device.
    EXPECT_EQ(device.set_count, 0);
}

/* Nothing that is not a regular file is waited for: a FIFO without a writer, a directory
 * and a terminal are refused at once. */
TEST_F(SoundDeviceTest, WhatIsNoRegularFileIsRefusedAtOnce)
{
    std::string fifo = dir + "/x.wav";
    // Opening a FIFO for reading normally blocks until someone opens it for writing, so a plain
    // open would hang here rather than fail.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string folder = dir + "/folder.wav";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    for (const std::string &path : {fifo, folder, std::string("/dev/tty")}) {
        SCOPED_TRACE(path);
        // The clock counts microseconds, so the limit below is 100 ms.
        gint64 start = g_get_monotonic_time();
        HRESULT result = S_OK;
        EXPECT_EQ(Create(path, nullptr, &result), nullptr);
        EXPECT_EQ(result, E_FAIL);
        EXPECT_LT(g_get_monotonic_time() - start, 100000) << "waited on the path";
    }
}

/* A sparse file whose data chunk is larger than one OpenAL buffer can hold is refused before
 * anything is read or allocated for it. */
TEST_F(SoundDeviceTest, SoundLargerThanABufferIsRefusedBeforeReading)
{
    // 3 GiB, or 3221225472 bytes, is more than the signed 32-bit size OpenAL takes for a buffer
    // (2147483647), yet it still fits the unsigned 32-bit size fields of a WAVE file.
    const uint64_t size = 3ull << 30;
    Bytes header = PcmWave(2, RATE, 16, {});
    // The RIFF size sits at offset 4 and leaves out the first eight bytes of the file.
    std::copy_n(Le32(uint32_t(size - 8)).begin(), 4, header.begin() + 4);
    // With no samples after it, the data chunk's size field is the last four bytes of the header.
    // It is set to everything that follows the header.
    std::copy_n(Le32(uint32_t(size - header.size())).begin(), 4, header.end() - 4);
    std::string path = Write("huge.wav", header);
    // Extends the file with a hole, so it has its full length without taking the disk space.
    ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0);
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    HRESULT result = S_OK;
    EXPECT_EQ(Create(path, nullptr, &result), nullptr);
    EXPECT_EQ(result, E_OUTOFMEMORY);
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is the highest memory use so far, in kilobytes on Linux. Growth of 64 MiB or more
    // would mean that the sound was being loaded before it was refused.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes taken for a refusal";
    EXPECT_EQ(device.set_count, 0);
}

namespace {

// One file to be played, with the highest peak its recording may reach. The limit leaves room
// above the tone's 0.5 but catches samples decoded too loud.
struct FormatCase {
    const char *name;
    Bytes bytes;
    double max_peak = 0.7; /* tones at 0.5 */
};

// Builds the same 440 Hz tone in each supported encoding, 300 ms long, so that one set of
// measurements fits all of them.
std::vector<FormatCase> PlayableFormats()
{
    const int frames = RATE * 3 / 10;
    std::vector<double> tone = Sine(440, RATE, frames);
    /* Mixed down to two channels, the channels of a file add up; quieter, they do not clip. */
    std::vector<double> quiet = Sine(440, RATE, frames, 0.1);
    std::vector<int16_t> tone16 = ToInt16(tone);
    Bytes mulaw, alaw;
    for (int16_t s : tone16) {
        mulaw.push_back(EncodeMulaw(s));
        alaw.push_back(EncodeAlaw(s));
    }
    // Bytes per ADPCM block. A mono IMA block has a 4-byte header that holds one sample, and two
    // samples in each further byte: (512 - 4) * 2 + 1 = 1017 samples.
    const int adpcm_block = 512;
    Bytes doubles;
    for (double s : tone) {
        // The double's bit pattern is written low word first, which gives the little-endian order
        // of a WAVE file.
        uint64_t bits;
        memcpy(&bits, &s, sizeof bits);
        BytesAppend(doubles, Cat({Le32(uint32_t(bits)), Le32(uint32_t(bits >> 32))}));
    }
    // The number after the bit depth in FmtEx is the block alignment, the bytes of one frame or of
    // one compressed block: 8 for stereo 32-bit float, 1 for mono mu-law.
    return {
        {"8-bit mono", PcmWave(1, RATE, 8, EncodePcm(tone, 1, 8))},
        {"8-bit stereo", PcmWave(2, RATE, 8, EncodePcm(tone, 2, 8))},
        {"16-bit 4 channels", PcmWave(4, RATE, 16, EncodePcm(quiet, 4, 16))},
        {"16-bit 6 channels", PcmWave(6, RATE, 16, EncodePcm(quiet, 6, 16))},
        {"8-bit 7 channels", PcmWave(7, RATE, 8, EncodePcm(quiet, 7, 8))},
        {"16-bit 8 channels", PcmWave(8, RATE, 16, EncodePcm(quiet, 8, 16))},
        {"24-bit stereo", PcmWave(2, RATE, 24, EncodePcm(tone, 2, 24))},
        {"32-bit integer mono", PcmWave(1, RATE, 32, EncodePcm(tone, 1, 32))},
        {"16-bit stereo", PcmWave(2, RATE, 16, EncodePcm(tone, 2, 16))},
        {"32-bit float stereo", WaveOf(FmtEx(3, 2, RATE, 32, 8, {}), EncodePcm(tone, 2, 32, true))},
        {"extensible 16-bit", WaveOf(FmtExtensible(1, 2, RATE, 16), EncodePcm(tone, 2, 16))},
        {"extensible 24-bit", WaveOf(FmtExtensible(1, 1, RATE, 24), EncodePcm(tone, 1, 24))},
        {"extensible float", WaveOf(FmtExtensible(3, 1, RATE, 32), EncodePcm(tone, 1, 32, true))},
        {"mu-law", WaveOf(FmtEx(7, 1, RATE, 8, 1, {}), mulaw)},
        {"a-law", WaveOf(FmtEx(6, 1, RATE, 8, 1, {}), alaw)},
        /* Refused by the device as they stand, played through libsndfile's decoding. */
        {"mu-law with a 16-byte fmt", WaveOf(FmtFields(7, 1, RATE, 8), mulaw)},
        {"64-bit float", WaveOf(FmtEx(3, 1, RATE, 64, 8, {}), doubles)},
        {"IMA ADPCM", WaveOf(FmtEx(0x11, 1, RATE, 4, adpcm_block, Le16((adpcm_block - 4) * 2 + 1)),
                             EncodeImaAdpcm(tone16, adpcm_block))},
        {"MS ADPCM", WaveOf(FmtEx(2, 1, RATE, 4, adpcm_block, MsAdpcmExtra(adpcm_block)),
                            EncodeMsAdpcm(tone16, adpcm_block))},
    };
}

} // namespace

TEST_F(SoundDeviceTest, EveryPlayableFormatIsHeard)
{
    for (const FormatCase &c : PlayableFormats()) {
        SCOPED_TRACE(c.name);
        HarnessRecorder *recorder = HarnessRecordStart();
        HRESULT result = E_FAIL;
        SoundBufferSet *set = Create(Write("format.wav", c.bytes), nullptr, &result);
        EXPECT_EQ(result, S_OK);
        if (!set) {
            // The recorder is stopped on this path too, and the loop goes on, so one refused
            // format does not hide the results of the others.
            HarnessRecordStop(recorder);
            continue;
        }
        EXPECT_EQ(SoundBufferSetPlay(set, 0, 0), S_OK);
        EXPECT_TRUE(WaitForEnd(set, 3000));
        /* The server still holds the end of the sound; it belongs to this recording. */
        HarnessRunFor(250);
        HarnessRecording recording = HarnessRecordStop(recorder);
        // 200 ms of the 300 ms tone, clear of its end. A silent recording gives an empty slice,
        // which the checks below then have to reject.
        std::vector<float> heard = HarnessSlice(Heard(recording.left), 0, RATE / 5);
        HarnessChannel analysis = HarnessAnalyse(heard, RATE);
        EXPECT_NEAR(analysis.frequency, 440, 10);
        EXPECT_GT(HarnessToneLevel(heard, RATE, 440), 0.1);
        EXPECT_LT(analysis.peak, c.max_peak) << "louder than the file";
        // Destroyed in each round, so that sets do not pile up and the next file is heard by
        // itself.
        Destroy(set);
    }
}

/* Three channels play as quad with a silent fourth and five as 5.1 with a silent LFE: a tone
 * on the last channel comes out, and the front channels stay left and right. */
TEST_F(SoundDeviceTest, ThreeAndFiveChannelsKeepTheirPlaces)
{
    const int frames = RATE * 4 / 10;
    for (int channels : {3, 5}) {
        SCOPED_TRACE(channels);
        // Each channel has its own frequency, so a tone found in the recording tells which channel
        // of the file it came from.
        const double frequencies[5] = {440, 660, 880, 1100, 1320};
        std::vector<std::vector<double>> tones;
        for (int c = 0; c < channels; ++c)
            tones.push_back(Sine(frequencies[c], RATE, frames, 0.3));
        // Frame by frame, with the channels side by side: for three channels the order is 440,
        // 660, 880, then 440 again.
        std::vector<double> interleaved;
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                interleaved.push_back(tones[size_t(c)][size_t(f)]);
        // The samples are already interleaved, so they are encoded as a single channel; the real
        // channel count goes into the header alone.
        Bytes data = EncodePcm(interleaved, 1, 16);
        HarnessRecorder *recorder = HarnessRecordStart();
        SoundBufferSet *set = Create(Write("channels.wav", PcmWave(channels, RATE, 16, data)));
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(SoundBufferSetPlay(set, 0, 0), S_OK);
        EXPECT_TRUE(WaitForEnd(set, 3000));
        HarnessRunFor(250);
        HarnessRecording recording = HarnessRecordStop(recorder);
        std::vector<float> left = HarnessSlice(Heard(recording.left), 0, RATE * 3 / 10);
        std::vector<float> right = HarnessSlice(Heard(recording.right), 0, RATE * 3 / 10);
        ASSERT_FALSE(left.empty() || right.empty()) << "nothing was heard";
        double last = frequencies[channels - 1];
        // Compared as a ratio, since the mix down to two channels may leave some of a front tone
        // on the other side. Swapped or shifted channels would turn the ratio round.
        EXPECT_GT(HarnessToneLevel(left, RATE, 440), 2 * HarnessToneLevel(right, RATE, 440));
        EXPECT_GT(HarnessToneLevel(right, RATE, 660), 2 * HarnessToneLevel(left, RATE, 660));
        /* The back left of quad and the back right of 5.1. */
        const std::vector<float> &back = channels == 3 ? left : right;
        EXPECT_GT(HarnessToneLevel(back, RATE, last), 0.1) << "the last channel was not heard";
        // In 5.1 order the LFE comes fourth, so the file's fourth channel (1100 Hz) has to skip
        // that place and land on the back left, and its fifth (1320 Hz) on the back right.
        if (channels == 5) {
            EXPECT_GT(HarnessToneLevel(left, RATE, 1100), 0.1) << "the back left was not heard";
        }
        Destroy(set);
    }
}

TEST_F(SoundDeviceTest, DuplicatesShareTheSoundAndArePickedFree)
{
    std::string path = Write("dup.wav", ToneWave(440, 0.3, 1));
    SoundBufferSet *set = nullptr;
    // Calls the device directly because Create makes sets of one buffer.
    ASSERT_EQ(SoundDeviceCreateBufferSet(&device, &set, path.c_str(), 0, GUID_NULL, 3, nullptr, 0),
              S_OK);
    sets.push_back(set);
    ASSERT_EQ(set->count, 3);
    ASSERT_NE(set->al_buffer, 0u);
    // Neither a valid index nor -1, so the call has to write it.
    int index = 99;
    // Each picked buffer is left looping and therefore busy, so the picks move through 0, 1 and 2.
    for (int expected = 0; expected < 3; ++expected) {
        EXPECT_EQ(SoundBufferSetPickFree(set, &index), &set->buffers[expected]);
        EXPECT_EQ(index, expected);
        ASSERT_EQ(SoundBufferSetPlay(set, 0, DSBPLAY_LOOPING), S_OK);
    }
    // With all three busy the index says so with -1, but the pointer is still one of the set's
    // buffers and not null. Callers must look at the index to learn whether it was free.
    SoundBuffer *any = SoundBufferSetPickFree(set, &index);
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(any >= set->buffers && any < set->buffers + 3);
    HarnessRecording recording = HarnessRecordFor(300);
    EXPECT_GT(HarnessToneLevel(recording.left, RATE, 440), 0.1);
    // One stop ends all three loops, after which the first buffer is free again.
    EXPECT_EQ(SoundBufferSetStop(set), S_OK);
    EXPECT_EQ(SoundBufferSetIsPlaying(set), 0);
    EXPECT_EQ(SoundBufferSetPickFree(set, &index), &set->buffers[0]);
    EXPECT_EQ(index, 0);
}

TEST_F(SoundDeviceTest, IdleDeviceIsPausedOnceItsSoundIsHeardAndWakesToPlay)
{
    EXPECT_EQ(device.paused, 1) << "a fresh device should not mix silence";
    std::string path = Write("idle.wav", ToneWave(440, 0.2, 1));
    SoundBufferSet *set = Create(path);
    ASSERT_NE(set, nullptr);
    // The second round shows that a device which was paused once wakes up and is paused again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        HarnessRecorder *recorder = HarnessRecordStart();
        ASSERT_EQ(SoundBufferSetPlay(set, 0, 0), S_OK);
        // Playing has to wake the device, otherwise the source would be started on a device that
        // mixes nothing.
        EXPECT_EQ(device.paused, 0);
        EXPECT_TRUE(WaitForEnd(set, 3000));
        // The set has stopped but its last samples are still in the output. The pause has to come
        // later than the end of the source, so it is waited for below.
        EXPECT_EQ(device.paused, 0) << "paused while the end of the sound was still to be heard";
        EXPECT_TRUE(HarnessRunUntil([&] { return device.paused == 1; }, 1000))
            << "the idle device was not paused";
        HarnessRecording recording = HarnessRecordStop(recorder);
        EXPECT_GT(HarnessToneLevel(Heard(recording.left), RATE, 440), 0.1);
    }
}

namespace {

/* The stretches of a channel that hold sound, as [first, end) sample indices; quieter gaps
 * shorter than `gap` samples (a tone's zero crossings) do not part them. */
std::vector<std::pair<long, long>> Sounding(const std::vector<float> &samples, long gap)
{
    // With a gap of 441 samples (10 ms), a run that ends at 1000 is extended by a loud sample at
    // 1440, while one at 1441 starts a new run. A 440 Hz tone crosses zero about every 50 samples
    // and so stays in one run.
    std::vector<std::pair<long, long>> runs;
    for (long i = 0; i < long(samples.size()); ++i) {
        if (std::abs(samples[size_t(i)]) <= 0.02f)
            continue;
        if (!runs.empty() && i - runs.back().second < gap)
            runs.back().second = i + 1;
        else
            runs.push_back({i, i + 1});
    }
    return runs;
}

} // namespace

/* What the device had mixed when its last source ended belongs to that sound: it is heard
 * to its end, and the next sound, after the device went idle, starts with nothing of it. */
TEST_F(SoundDeviceTest, SoundIsHeardWholeAndTheNextStartsClean)
{
    struct Case {
        const char *name;
        bool stop; /* the first sound loops and is stopped, rather than ending by itself */
    } cases[] = {{"ended by itself", false}, {"stopped while looping", true}};
    const double seconds = 0.4;
    std::string first = Write("first.wav", ToneWave(440, seconds, 1));
    std::string next = Write("next.wav", ToneWave(880, 0.3, 1));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SoundBufferSet *a = Create(first);
        SoundBufferSet *b = Create(next);
        ASSERT_TRUE(a && b);
        HarnessRecorder *recorder = HarnessRecordStart();
        ASSERT_EQ(SoundBufferSetPlay(a, 0, c.stop ? DSBPLAY_LOOPING : 0), S_OK);
        if (c.stop) {
            // 600 ms falls in the middle of the second pass of the 400 ms loop, so the stop cuts
            // into the tone. Unlike a sound that ends by itself, a stop must leave the device
            // paused at once.
            HarnessRunFor(600);
            EXPECT_EQ(SoundBufferSetStop(a), S_OK);
            EXPECT_EQ(device.paused, 1) << "a stopped sound kept the device running";
        } else {
            EXPECT_TRUE(WaitForEnd(a, 3000));
        }
        EXPECT_TRUE(HarnessRunUntil([&] { return device.paused == 1; }, 1000));
        // Keeps the silence between the sounds well above the 10 ms that parts two runs.
        HarnessRunFor(100);
        ASSERT_EQ(SoundBufferSetPlay(b, 0, 0), S_OK);
        EXPECT_TRUE(WaitForEnd(b, 3000));
        HarnessRunFor(250);
        HarnessRecording recording = HarnessRecordStop(recorder);
        std::vector<std::pair<long, long>> runs = Sounding(recording.left, RATE / 100);
        // Fatal, because the second run is read below. More than two runs is merely reported,
        // since the measurements still make sense then.
        ASSERT_GE(runs.size(), size_t(2)) << "the two sounds were not heard apart";
        EXPECT_EQ(runs.size(), size_t(2)) << "a piece of the first sound came out on its own";
        if (!c.stop) {
            // Checked for the sound that ended by itself; the looped one lasts as long as the test
            // let it run.
            EXPECT_NEAR(double(runs[0].second - runs[0].first) / RATE, seconds, 0.01)
                << "the first sound was not heard for its whole length";
        }
        // The first 30 ms of the second sound. The files differ in pitch, so 440 Hz in here would
        // be a remainder of the first sound.
        std::vector<float> start = HarnessSlice(recording.left, runs[1].first, RATE * 3 / 100);
        EXPECT_GT(HarnessToneLevel(start, RATE, 880), 0.2) << "the next sound starts late";
        EXPECT_LT(HarnessToneLevel(start, RATE, 440), 0.02) << "the next sound starts with the "
                                                               "end of the first";
        Destroy(a);
        Destroy(b);
    }
}

/* A 20 ms click is shorter than one block of the output, so a start that loses or delays
 * the first block of a sound loses the whole click. It plays on the right channel and the
 * sound before it on the left, so the two are told apart even when one follows the other
 * at once. A new sound flushes the idle device first, as the client does; a repeat does not,
 * and the sound before it is heard to its end. */
TEST_F(SoundDeviceTest, ClickRightAfterAnotherSoundIsHeardWholeFromItsFirstSample)
{
    /* The monitor misses up to one block of the sink of the start of a stream that begins
     * while the sink runs (paplay's as well as ours). A recorder reading 1.5 ms blocks keeps
     * the sink at those, which is below what the click's length can tell. */
    const int kShortBlock = 64;
    // What the other sound is doing when the click starts. Stopped and Playing both begin as a
    // loop; Ended plays the file once.
    enum Before { Nothing, Stopped, Ended, Playing };
    struct Case {
        const char *name;
        Before before;
        bool flush;
    } cases[] = {{"on an idle device", Nothing, true},
                 {"at once after a stop", Stopped, true},
                 {"at once after the end", Ended, true},
                 {"at once after the end, as a repeat", Ended, false},
                 {"while another sound plays", Playing, true}};
    const double first_seconds = 0.3, click_seconds = 0.02;
    const float left_only[4] = {1, 0, 1, 1};
    const float right_only[4] = {0, 1, 1, 1};
    std::string first = Write("first.wav", ToneWave(440, first_seconds, 2));
    std::string click = Write("click.wav", ToneWave(1000, click_seconds, 2));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an idle device, whatever the case before it left running.
        EXPECT_TRUE(HarnessRunUntil([&] { return device.paused == 1; }, 1000));
        SoundBufferSet *a = Create(first, left_only);
        SoundBufferSet *b = Create(click, right_only);
        ASSERT_TRUE(a && b);
        HarnessRecorder *recorder = HarnessRecordStart(kShortBlock);
        // Samples have to be arriving before anything is played, which shows that the sink is
        // already running and keeps the start of the stream from being missed.
        EXPECT_TRUE(
            HarnessRunUntil([&] { return !HarnessRecordSoFar(recorder).left.empty(); }, 3000));
        if (c.before != Nothing) {
            bool loop = c.before != Ended;
            ASSERT_EQ(SoundBufferSetPlay(a, 0, loop ? DSBPLAY_LOOPING : 0), S_OK);
            // Waits until the first sound is in the recording and not merely started, so that the
            // click really does follow a sound that was heard.
            EXPECT_TRUE(HarnessRunUntil(
                [&] { return HarnessFirstSound(HarnessRecordSoFar(recorder).left, 0.02) >= 0; },
                3000))
                << "the first sound was not heard";
        }
        if (c.before == Stopped) {
            EXPECT_EQ(SoundBufferSetStop(a), S_OK);
        } else if (c.before == Ended) {
            EXPECT_TRUE(WaitForEnd(a, 3000));
        }
        if (c.flush)
            SoundDeviceFlushIdle(&device);
        ASSERT_EQ(SoundBufferSetPlay(b, 0, 0), S_OK);
        EXPECT_TRUE(WaitForEnd(b, 3000));
        /* Heard once the right channel has been quiet for 100 ms after the click. */
        EXPECT_TRUE(HarnessRunUntil(
            [&] {
                std::vector<float> right = HarnessRecordSoFar(recorder).right;
                std::vector<std::pair<long, long>> runs = Sounding(right, RATE / 100);
                // Besides showing that the click is over, 100 ms of quiet leaves time for a stray
                // piece of it to turn up as a second run.
                return !runs.empty() && long(right.size()) - runs.back().second > RATE / 10;
            },
            3000))
            << "the click was not heard";
        HarnessRecording recording = HarnessRecordStop(recorder);
        std::vector<std::pair<long, long>> runs = Sounding(recording.right, RATE / 100);
        ASSERT_EQ(runs.size(), size_t(1)) << "the click was not heard as one sound";
        // The click is 882 samples long. The 3 ms allowed cover the short blocks and the quiet
        // edges below the 0.02 threshold.
        EXPECT_NEAR(double(runs[0].second - runs[0].first) / RATE, click_seconds, 0.003)
            << "the click was not heard whole";
        std::vector<float> heard =
            HarnessSlice(recording.right, runs[0].first, runs[0].second - runs[0].first);
        EXPECT_GT(HarnessToneLevel(heard, RATE, 1000), 0.2);
        // Without a flush the left channel must hold the whole 300 ms of the first sound. The
        // flushed cases make no such demand, since a flush may drop its tail.
        if (c.before == Ended && !c.flush) {
            std::vector<std::pair<long, long>> before = Sounding(recording.left, RATE / 100);
            ASSERT_EQ(before.size(), size_t(1));
            EXPECT_NEAR(double(before[0].second - before[0].first) / RATE, first_seconds, 0.003)
                << "the sound before the repeat was not heard to its end";
        }
        Destroy(a);
        Destroy(b);
    }
}

TEST_F(SoundDeviceTest, RestoreReportsNothingLostAndGainsWaitForTheFill)
{
    std::string path = Write("restore.wav", ToneWave(440, 0.2, 2));
    SoundBufferSet *set = Create(path);
    ASSERT_NE(set, nullptr);
    // Starts at a value that is neither 0 nor 1, so the call has to write it.
    int restored = 7;
    EXPECT_EQ(SoundBufferSetRestore(set, &set->buffers[0], &restored), 1);
    EXPECT_EQ(restored, 0);
    const float gains[4] = {1, 0, 1, 1};
    EXPECT_EQ(SoundBufferSetSetGains(set, gains), S_OK);
    // Null gains keep the ones set before, so the right channel's 0 must survive this call.
    EXPECT_EQ(SoundBufferSetSetGains(set, nullptr), S_OK);
    EXPECT_EQ(set->wave->gains[1], 0.0f);
    EXPECT_EQ(SoundBufferSetSetRate(set, 22050), S_OK);
    EXPECT_EQ(set->wave->sample_rate, 22050);
    // The new gains are heard once the buffer has been filled again. The tone is still expected at
    // 440 Hz further down, so the rate of 22050 set above must not lower its pitch after the fill.
    ASSERT_EQ(SoundBufferSetFill(set, &set->buffers[0]), S_OK);
    HarnessRecorder *recorder = HarnessRecordStart();
    ASSERT_EQ(SoundBufferSetPlay(set, 0, 0), S_OK);
    WaitForEnd(set, 3000);
    HarnessRecording recording = HarnessRecordStop(recorder);
    std::vector<float> left = Heard(recording.left);
    ASSERT_FALSE(left.empty());
    // The right channel should be silent, so it is measured over the span found on the left.
    long first = long(recording.left.size() - left.size());
    EXPECT_GT(HarnessToneLevel(left, RATE, 440), 0.2);
    EXPECT_LT(HarnessAnalyse(HarnessSlice(recording.right, first, long(left.size())), RATE).peak,
              0.01);
}

/* A file cut short after its set was made: the refill fails half-way and says so, the block
 * is released, and the set keeps the sound it had. */
TEST_F(SoundDeviceTest, FillThatFailsHalfWayReportsIt)
{
    Bytes bytes = ToneWave(440, 0.3, 1);
    std::string path = Write("cut.wav", bytes);
    SoundBufferSet *set = Create(path);
    ASSERT_NE(set, nullptr);
    // The header still promises the full length, so reading starts normally and runs out of data
    // in the middle.
    ASSERT_EQ(truncate(path.c_str(), off_t(bytes.size() / 2)), 0);
    EXPECT_EQ(SoundBufferSetFill(set, &set->buffers[0]), E_FAIL);
    HarnessRecorder *recorder = HarnessRecordStart();
    // The old sound must still be playable: a failed fill may not leave the set empty or half
    // replaced.
    ASSERT_EQ(SoundBufferSetPlay(set, 0, 0), S_OK);
    WaitForEnd(set, 3000);
    HarnessRunFor(250);
    HarnessRecording recording = HarnessRecordStop(recorder);
    EXPECT_GT(HarnessToneLevel(Heard(recording.left), RATE, 440), 0.1);
}

TEST_F(SoundDeviceTest, RunningOutOfSourcesFailsCleanly)
{
    std::string path = Write("tiny.wav", ToneWave(440, 0.01, 1));
    HRESULT result = S_OK;
    int made = 0;
    // The limit ends the loop should the sources never run out; the check after it then fails.
    while (made < 3000) {
        if (!Create(path, nullptr, &result))
            break;
        ++made;
    }
    EXPECT_LT(made, 3000) << "OpenAL never ran out of sources";
    EXPECT_GT(made, 100);
    EXPECT_LT(result, 0);
    // The attempt that failed must not be counted.
    EXPECT_EQ(device.set_count, made);
    // Destroyed directly and cleared afterwards, because Destroy would erase from the list while
    // this loop walks over it.
    for (SoundBufferSet *set : sets)
        SoundBufferSetDestroy(set);
    sets.clear();
    EXPECT_EQ(device.set_count, 0);
    // Making the same number again succeeds only if each destroyed set gave its source back.
    for (int i = 0; i < made; ++i)
        ASSERT_NE(Create(path), nullptr) << "sources were not given back, at " << i;
}

TEST_F(SoundDeviceTest, SetsOutlivingTheirDeviceAreInert)
{
    SoundBufferSet *set = Create(Write("orphan.wav", ToneWave(440, 0.2, 1)));
    ASSERT_NE(set, nullptr);
    // Releasing the device clears the pointer its sets hold to it. Calls that need the device then
    // fail, while the data size, kept in the set, can still be read. TearDown later destroys the
    // orphan and releases the device again.
    SoundDeviceRelease(&device);
    EXPECT_EQ(set->device, nullptr);
    EXPECT_LT(SoundBufferSetPlay(set, 0, 0), 0);
    EXPECT_EQ(SoundBufferSetIsPlaying(set), 0);
    EXPECT_EQ(SoundBufferSetStop(set), CO_E_NOTINITIALIZED);
    EXPECT_EQ(SoundBufferSetDataSize(set), set->buffer_size);
    SoundBufferSet *none = nullptr;
    EXPECT_EQ(SoundDeviceCreateBufferSet(&device, &none, "x.wav", 0, GUID_NULL, 1, nullptr, 0),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(SoundDeviceSetPrimaryFormat(&device, 2, RATE, 16), CO_E_NOTINITIALIZED);
}

TEST_F(SoundDeviceTest, NullArgumentsGiveNeutralResults)
{
    // A pointer that is not null and not valid, to show that a refused call sets the output to
    // null and does not leave the caller with the old value.
    SoundBufferSet *set = reinterpret_cast<SoundBufferSet *>(1);
    EXPECT_EQ(SoundDeviceCreateBufferSet(&device, &set, nullptr, 0, GUID_NULL, 1, nullptr, 0),
              E_INVALIDARG);
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(SoundDeviceCreateBufferSet(&device, nullptr, "a.wav", 0, GUID_NULL, 1, nullptr, 0),
              E_INVALIDARG);
    // A set of no buffers is refused as an invalid argument.
    EXPECT_EQ(SoundDeviceCreateBufferSet(&device, &set, "a.wav", 0, GUID_NULL, 0, nullptr, 0),
              E_INVALIDARG);
    EXPECT_EQ(SoundDeviceCreateBufferSet(nullptr, &set, "a.wav", 0, GUID_NULL, 1, nullptr, 0),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(SoundBufferSetFill(nullptr, nullptr), CO_E_NOTINITIALIZED);
    EXPECT_EQ(SoundBufferSetRestore(nullptr, nullptr, nullptr), CO_E_NOTINITIALIZED);
    int index = 5;
    EXPECT_EQ(SoundBufferSetPickFree(nullptr, &index), nullptr);
    // The index is written even without a set, so a caller that looks at it alone does not go on
    // with an old number.
    EXPECT_EQ(index, -1);
    EXPECT_EQ(SoundBufferSetPlay(nullptr, 0, 0), CO_E_NOTINITIALIZED);
    EXPECT_EQ(SoundBufferSetStop(nullptr), CO_E_NOTINITIALIZED);
    EXPECT_EQ(SoundBufferSetRewind(nullptr), CO_E_NOTINITIALIZED);
    EXPECT_EQ(SoundBufferSetIsPlaying(nullptr), 0);
    EXPECT_EQ(SoundBufferSetSetGains(nullptr, nullptr), CO_E_NOTINITIALIZED);
    EXPECT_EQ(SoundBufferSetSetRate(nullptr, 1), CO_E_NOTINITIALIZED);
    EXPECT_EQ(SoundBufferSetDataSize(nullptr), 0u);
    // These two return nothing; the test is that they come back.
    SoundBufferSetDestroy(nullptr);
    SoundDeviceRelease(nullptr);
    EXPECT_EQ(SoundDeviceSetPrimaryFormat(nullptr, 1, 1, 8), CO_E_NOTINITIALIZED);
}

/* The client opens the device at 11025 Hz and reopens it at each mode's rate. */
TEST(SoundDeviceModes, PlaysAtTheModeRateAndAfterAChange)
{
    ASSERT_TRUE(HarnessSoundServerUp());
    std::string dir = HarnessTempDir();
    std::string path = dir + "/tone.wav";
    ASSERT_TRUE(HarnessWriteFile(path, ToneWave(440, 0.3, 1)));
    SoundDevice device = {};
    ASSERT_EQ(SoundDeviceCreate(&device, nullptr, DSSCL_PRIORITY, 1, 11025, 8), S_OK);
    // 0 keeps the device as it was opened, at 11025 Hz; the second round switches it to 22050 Hz
    // first. The file stays at 44100 Hz, so hearing 440 Hz both times shows that it is converted
    // to the output rate and not just played slower or faster.
    for (int rate : {0, 22050}) {
        SCOPED_TRACE(rate);
        if (rate) {
            EXPECT_EQ(SoundDeviceSetPrimaryFormat(&device, 2, rate, 16), S_OK);
        }
        HarnessRecorder *recorder = HarnessRecordStart();
        SoundBufferSet *set = nullptr;
        ASSERT_EQ(
            SoundDeviceCreateBufferSet(&device, &set, path.c_str(), 0, GUID_NULL, 1, nullptr, 0),
            S_OK);
        ASSERT_EQ(SoundBufferSetPlay(set, 0, 0), S_OK);
        HarnessRunUntil([&] { return SoundBufferSetIsPlaying(set) == 0; }, 3000);
        HarnessRecording recording = HarnessRecordStop(recorder);
        // Destroyed within the round, so each rate is tested with a set created after the device
        // took that rate.
        SoundBufferSetDestroy(set);
        std::vector<float> heard = HarnessSlice(Heard(recording.left), 0, RATE / 5);
        EXPECT_NEAR(HarnessAnalyse(heard, RATE).frequency, 440, 10);
    }
    SoundDeviceRelease(&device);
    HarnessRemoveTree(dir);
}

/* OpenAL picks its backends once per process, so the device is created in a fresh child
 * that can reach no sound server. */
TEST(SoundDeviceNoServer, CreateFails)
{
    // This style runs the test program anew for the child instead of only forking it, so the child
    // does not inherit an OpenAL that has already chosen its backend.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The environment is changed inside the child, so the other tests keep their server. The child
    // exits with 0 only if creation failed and left no device handle, and its output must also
    // show a code beginning with 0x8878, the range of DirectSound errors.
    EXPECT_EXIT(
        {
            setenv("PULSE_SERVER", "unix:/nonexistent/brelvo/pulse/native", 1);
            setenv("ALSOFT_DRIVERS", "pulse", 1);
            SoundDevice device = {};
            HRESULT result = SoundDeviceCreate(&device, nullptr, DSSCL_NORMAL, 1, 11025, 8);
            fprintf(stderr, "result 0x%08X device %p\n", unsigned(result),
                    static_cast<void *>(device.device));
            SoundDeviceRelease(&device);
            _exit(result < 0 && !device.device ? 0 : 1);
        },
        testing::ExitedWithCode(0), "result 0x8878");
}
