/*
 * Writes small wave files, most of them odd in one respect, plays them through the output's format
 * code and compares the bytes meant for OpenAL with libsndfile's decoding of the same file. The
 * builders fill the files from one formula, and QuirkCases pairs each file with the frame count it
 * must give. Played opens a file, sizes the buffer and reads it, in that order. Expected maps
 * libsndfile's channels to OpenAL's, so that AlSample's values can be checked one by one. A second
 * test sends the same samples and gains down two reading routes and compares the bytes.
 */
#include "client/output/sound_device.h"
#include "client/output/sound_format.h"
#include "tests/harness/harness.h"
#include "tests/wav/wave_codecs.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 8000;
constexpr int FRAMES = 800;

/* Samples that differ from channel to channel and from frame to frame, so that a channel or
 * a frame out of place shows: channel c of frame f, -1 to 1. */
double Distinct(int c, int f)
{
    // The last factor gives each channel its own loudness, with peaks of 0.4 for channel 0 and
    // 0.53 for channel 1. It stays below 1, so no sample reaches 0.8 and nothing clips when
    // encoded.
    return 0.8 * sin(0.01 * (f + 1) * (c + 1)) * (c + 1) / (c + 2.0);
}

// Writes all channels of frame 0, then of frame 1, and so on: 2 channels, 800 frames and 16 bits
// give 3200 bytes. `real` asks for floating point and `big` for the high byte first.
Bytes Interleaved(int channels, int frames, int bits, bool real = false, bool big = false)
{
    Bytes out;
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            double s = Distinct(c, f);
            Bytes sample;
            // Doubles are written here from their bit pattern, low 32 bits first, which is the
            // little-endian order of a wave file.
            if (real && bits == 64) {
                uint64_t u;
                memcpy(&u, &s, 8);
                sample = Cat({Le32(uint32_t(u)), Le32(uint32_t(u >> 32))});
            } else {
                sample = EncodePcm({s}, 1, bits, real);
            }
            // Reversed one sample at a time: reversing the finished buffer would also turn the
            // order of frames and channels round.
            if (big)
                sample = Bytes(sample.rbegin(), sample.rend());
            BytesAppend(out, sample);
        }
    }
    return out;
}

// High byte first, and bits above the low 16 are dropped: 8000 is 0x1F40 and gives 1F 40.
Bytes Be16(uint32_t v)
{
    return {uint8_t(v >> 8), uint8_t(v)};
}

Bytes Be32(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

/* Overwrites the 32-bit size at `offset`. */
Bytes WithSize(Bytes bytes, size_t offset, uint32_t size)
{
    // `bytes` is a copy, so the caller's file can be patched again for another case. It must
    // already hold offset + 4 bytes, as the copy below does not lengthen it.
    Bytes le = Le32(size);
    std::copy(le.begin(), le.end(), bytes.begin() + long(offset));
    return bytes;
}

Bytes Stereo16()
{
    return Interleaved(2, FRAMES, 16);
}

// The big-endian twin of a 16-bit stereo PCM file: sizes, fmt fields and samples all have the high
// byte first, while the chunk names keep their order.
Bytes Rifx()
{
    // In order: format tag, channels, rate, bytes per second (8000 * 4 = 32000), bytes per frame,
    // bits per sample.
    Bytes fmt = Cat({Be16(1), Be16(2), Be32(RATE), Be32(RATE * 4), Be16(4), Be16(16)});
    Bytes data = Interleaved(2, FRAMES, 16, false, true);
    Bytes chunks =
        Cat({FourCC("fmt "), Be32(16), fmt, FourCC("data"), Be32(uint32_t(data.size())), data});
    // The RIFF size also counts the four letters of WAVE, hence the 4: the chunks take 24 + 8 +
    // 3200 = 3232 bytes and the size says 3236.
    return Cat({FourCC("RIFX"), Be32(uint32_t(chunks.size() + 4)), FourCC("WAVE"), chunks});
}

/* GSM 6.10 has no encoder of the tests' own: libsndfile writes the file. */
Bytes Gsm(const std::string &path)
{
    SF_INFO info = {};
    info.samplerate = RATE;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_GSM610;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<short> samples;
    for (int f = 0; f < FRAMES * 2; ++f)
        samples.push_back(short(lround(Distinct(0, f) * 20000)));
    if (file) {
        sf_writef_short(file, samples.data(), sf_count_t(samples.size()));
        // Must come before the file is read back: closing writes out what libsndfile still holds
        // and completes the header.
        sf_close(file);
    }
    Bytes bytes;
    gchar *contents = nullptr;
    gsize length = 0;
    if (g_file_get_contents(path.c_str(), &contents, &length, nullptr))
        bytes.assign(contents, contents + length);
    // After a failed read `contents` is still null, which g_free accepts, and the result is empty.
    g_free(contents);
    return bytes;
}

// Mono, one byte per sample. The tag and the encoder have to agree: the callers pair 7 with mu-law
// and 6 with a-law.
Bytes Companded(int tag, bool mulaw)
{
    Bytes data;
    for (int f = 0; f < FRAMES; ++f) {
        int16_t s = int16_t(lround(Distinct(0, f) * 32000));
        data.push_back(mulaw ? EncodeMulaw(s) : EncodeAlaw(s));
    }
    return WaveOf(FmtFields(tag, 1, RATE, 8), data);
}

struct QuirkCase {
    const char *quirk;
    Bytes bytes;
    int frames; /* frames played; 0: refused */
};

std::vector<QuirkCase> QuirkCases(const std::string &dir)
{
    Bytes fmt2 = FmtFields(1, 2, RATE, 16);
    // The base for patched headers: WithSize changes its RIFF size at offset 4 or its data size at
    // offset 40.
    Bytes plain = PcmWave(2, RATE, 16, Stereo16());
    // The -12 is the fact chunk that the size leaves out: 8 bytes of header and 4 of content.
    Bytes fact =
        Riff(Cat({Chunk("fmt ", fmt2), Chunk("fact", Le32(FRAMES)), Chunk("data", Stereo16())}),
             "WAVE", -12);
    // The data chunk claims 4200 bytes, but 3200 bytes of samples and 3 stray ones follow. The
    // stray bytes are less than one 4-byte frame, so they must not add a frame.
    Bytes cut = Cat({Riff(Chunk("fmt ", fmt2)), FourCC("data"), Le32(FRAMES * 4 + 1000), Stereo16(),
                     Bytes(3, 0)});
    // Makes the RIFF size true again, so that the data size is the only wrong one.
    cut = WithSize(cut, 4, uint32_t(cut.size() - 8));
    // 36 covers WAVE (4), the fmt chunk (24) and the data header (8), so the RIFF ends just where
    // the samples start.
    Bytes short_riff = WithSize(PcmWave(1, RATE, 16, Interleaved(1, FRAMES, 16)), 4, 36);
    Bytes text;
    // 20 lines of 12 bytes make 240, longer than a wave header, so the text cannot be refused for
    // its length alone.
    for (int i = 0; i < 20; ++i)
        BytesAppend(text, Bytes({'N', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd', '\n'}));
    return {
        {"RIFF size leaves out a fact chunk", fact, FRAMES},
        {"RIFF size 0xFFFFFFFF while streaming", WithSize(plain, 4, 0xFFFFFFFF), FRAMES},
        {"RIFF size 0 while streaming", WithSize(plain, 4, 0), FRAMES},
        {"data size 0xFFFFFFFF while streaming", WithSize(plain, 40, 0xFFFFFFFF), FRAMES},
        {"data size 0, which libsndfile reads as an empty chunk", WithSize(plain, 40, 0), 0},
        {"data claim more than the file holds", cut, FRAMES},
        {"16-byte fmt for mu-law", Companded(7, true), FRAMES},
        {"16-byte fmt for a-law", Companded(6, false), FRAMES},
        {"3 channels", PcmWave(3, RATE, 16, Interleaved(3, FRAMES, 16)), FRAMES},
        {"5 channels", PcmWave(5, RATE, 16, Interleaved(5, FRAMES, 16)), FRAMES},
        {"10 channels", PcmWave(10, RATE, 16, Interleaved(10, FRAMES, 16)), FRAMES},
        {"3 channels of 24 bits", PcmWave(3, RATE, 24, Interleaved(3, FRAMES, 24)), FRAMES},
        {"64-bit float", WaveOf(FmtEx(3, 2, RATE, 64, 16, {}), Interleaved(2, FRAMES, 64, true)),
         FRAMES},
        {"12 bits valid in 16", WaveOf(FmtFields(1, 2, RATE, 12, 4), Stereo16()), FRAMES},
        {"20 bits valid in 24", WaveOf(FmtFields(1, 2, RATE, 20, 6), Interleaved(2, FRAMES, 24)),
         FRAMES},
        {"big-endian RIFX", Rifx(), FRAMES},
        /* GSM 6.10 blocks hold 320 frames: the 1600 frames written fill 6 of them. */
        {"GSM 6.10", Gsm(dir + "/gsm.wav"), 1920},
        {"RIFF size 36 with the data past it", short_riff, FRAMES},
        {"text named .wav", text, 0},
        {"truncated header", Bytes(plain.begin(), plain.begin() + 30), 0},
        {"zero channels", WaveOf(FmtFields(1, 0, RATE, 16, 2), Stereo16()), 0},
        {"empty data chunk", PcmWave(2, RATE, 16, {}), 0},
        {"no data chunk", Riff(Chunk("fmt ", fmt2)), 0},
        {"rate 0", PcmWave(2, 0, 16, Stereo16()), 0},
    };
}

/* libsndfile's own decoding of a file, as floats of -1 to 1. */
std::vector<float> SndfileFrames(const std::string &path, int *channels)
{
    // libsndfile wants the format field zero when it opens a file for reading.
    SF_INFO info = {};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<float> samples;
    *channels = 0;
    if (!file)
        return samples;
    *channels = info.channels;
    std::vector<float> block(size_t(info.channels) * 4096);
    sf_count_t got;
    // The last block is usually short, so only the `got` frames just read are taken, not the whole
    // buffer.
    while ((got = sf_readf_float(file, block.data(), 4096)) > 0)
        samples.insert(samples.end(), block.begin(), block.begin() + got * info.channels);
    sf_close(file);
    return samples;
}

/* One OpenAL sample of the output as a float of -1 to 1. */
float AlSample(const guint8 *p, int bytes)
{
    // 8-bit samples are unsigned with silence at 128: 0 gives -1 and 255 gives about 0.992.
    if (bytes == 1)
        return (float(p[0]) - 128.0f) / 128.0f;
    if (bytes == 2) {
        int16_t s;
        memcpy(&s, p, 2);
        return float(s) / 32768.0f;
    }
    float f;
    memcpy(&f, p, 4);
    return f;
}

/* What OpenAL channel `k` of frame `f` must hold, from libsndfile's frames. */
float Expected(const std::vector<float> &frames, int channels, int al_channels, int f, int k)
{
    const float *frame = frames.data() + size_t(f) * size_t(channels);
    // Above 8 channels the sound is folded to two: even channels go to k = 0, odd ones to k = 1.
    // Each sum is divided by the root of the number of channels in it; 9 channels give 5 for k = 0
    // and 4 for k = 1.
    if (channels > 8) {
        float sum = 0;
        for (int c = k; c < channels; c += 2)
            sum += frame[c];
        float mixed = sum / sqrtf(float((channels + 1 - k) / 2));
        // The limits are those of a 16-bit sample, whose highest value is one step below 1.
        return fminf(fmaxf(mixed, -1.0f), 32767.0f / 32768);
    }
    if (channels == al_channels)
        return frame[k];
    // Here OpenAL has more channels than the file. The first three keep their places; with 5
    // channels, k = 3 is silent and k = 4 and 5 take file channels 3 and 4.
    if (k < 3)
        return frame[k];
    return channels == 5 && k > 3 ? frame[k - 1] : 0.0f;
}

class SoundFormatTest : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(HarnessSoundServerUp()) << "no sound server (PULSE_SERVER, BRELVO_TEST_SINK)";
        dir = HarnessTempDir();
        ASSERT_EQ(SoundDeviceCreate(&device, nullptr, DSSCL_NORMAL, 2, 44100, 16), S_OK);
    }
    void TearDown() override
    {
        SoundDeviceRelease(&device);
        HarnessRemoveTree(dir);
    }
    /* The bytes the output hands to OpenAL for the file at `path`; empty when refused. */
    std::vector<guint8> Played(const std::string &path, SoundAlFormat *format,
                               const float *gains = nullptr)
    {
        WaveFile *wave = WaveFileNew();
        // The length comes from the member, so the caller's array must hold as many floats as
        // wave->gains.
        if (gains)
            memcpy(wave->gains, gains, sizeof wave->gains);
        std::vector<guint8> out;
        if (SoundFormatOpenWave(wave, path.c_str(), format) >= 0) {
            out.resize(SoundFormatUploadSize(format, wave->data_size));
            // A failed read empties the buffer, so the caller sees it just as a refused file.
            if (SoundFormatReadSound(wave, format, out.data(), out.size()) < 0)
                out.clear();
        }
        WaveFileDestroy(wave);
        return out;
    }

    // Starts zeroed because Google Test runs TearDown, which releases it, even when SetUp stopped
    // early.
    SoundDevice device = {};
    std::string dir;
};

} // namespace

TEST_F(SoundFormatTest, QuirkyFilesPlayAsLibsndfileDecodesThem)
{
    for (const QuirkCase &c : QuirkCases(dir)) {
        SCOPED_TRACE(c.quirk);
        std::string path = dir + "/quirk.wav";
        ASSERT_TRUE(HarnessWriteFile(path, c.bytes));
        SoundAlFormat format = {};
        std::vector<guint8> played = Played(path, &format);
        if (c.frames == 0) {
            EXPECT_TRUE(played.empty()) << "played what is not a sound";
            continue;
        }
        ASSERT_FALSE(played.empty()) << "refused";
        int channels = 0;
        std::vector<float> decoded = SndfileFrames(path, &channels);
        ASSERT_EQ(channels, format.channels);
        // Checked before the output, so that a file libsndfile reads differently is told apart
        // from a fault in the played bytes.
        ASSERT_EQ(decoded.size(), size_t(c.frames) * size_t(channels)) << "libsndfile's frames";
        size_t frame_bytes = size_t(format.al_channels) * size_t(format.al_bytes);
        ASSERT_GT(frame_bytes, 0u) << "compressed data reached OpenAL";
        ASSERT_EQ(played.size(), size_t(c.frames) * frame_bytes);
        int wrong = 0;
        for (int f = 0; f < c.frames; ++f) {
            for (int k = 0; k < format.al_channels; ++k) {
                float got = AlSample(played.data() + size_t(f) * frame_bytes + k * format.al_bytes,
                                     format.al_bytes);
                float want = Expected(decoded, channels, format.al_channels, f, k);
                // Allows two steps of a 16-bit sample for rounding. `wrong` counts mismatches
                // only, and the first three of a case are reported.
                if (fabsf(got - want) > 2.0f / 32768 && wrong++ < 3)
                    ADD_FAILURE() << "frame " << f << " channel " << k << ": " << got
                                  << ", libsndfile " << want;
            }
        }
    }
}

/* The same samples with the same gains give the same bytes, whether the RIFF reader or
 * libsndfile reads them. */
TEST_F(SoundFormatTest, DecodedFilesTakeGainsAsTheReaderDoes)
{
    const float gains[4] = {0.5f, 0.3f, 1.0f, 1.0f};
    std::string riff = dir + "/riff.wav", rifx = dir + "/rifx.wav";
    ASSERT_TRUE(HarnessWriteFile(riff, PcmWave(2, RATE, 16, Stereo16())));
    ASSERT_TRUE(HarnessWriteFile(rifx, Rifx()));
    SoundAlFormat read_format = {}, decoded_format = {};
    std::vector<guint8> read = Played(riff, &read_format, gains);
    std::vector<guint8> decoded = Played(rifx, &decoded_format, gains);
    // Also keeps two refused files, both empty, from passing as equal.
    ASSERT_EQ(read.size(), size_t(FRAMES * 4));
    EXPECT_EQ(decoded_format.format, read_format.format);
    size_t differ = 0;
    // Stops at the first differing byte, so a failure prints its offset.
    while (differ < read.size() && differ < decoded.size() && read[differ] == decoded[differ])
        ++differ;
    EXPECT_EQ(differ, read.size()) << "libsndfile's frames were scaled differently";
    // Without this, the comparison above would also pass if both routes ignored the gains.
    std::vector<guint8> unscaled = Played(riff, &read_format);
    EXPECT_FALSE(unscaled == read) << "the gains changed nothing";
}
