/*
 * Checks the WAVE reader by giving it byte strings, from memory or through files in a temporary
 * directory, and comparing statuses, format records and sample bytes with expected ones. Most
 * inputs stand in tables that pair a layout with its outcome; a loop passes each entry to
 * OpenBytes and reads the samples back with ReadAll. The fixture gives each test a new WaveFile,
 * but within a test that object is opened repeatedly, so an open must also replace what the
 * previous one left. Gains are set after the open and before the read. Reads continue where the
 * last one stopped until a rewind.
 */
#include "client/wav/wave_file.h"
#include "tests/harness/harness.h"
#include "tests/wav/wave_codecs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>

#include <algorithm>
#include <string>

namespace {

// The values rise by one and wrap after 255, so a lost, repeated or shifted byte shows up in a
// comparison.
Bytes Count(size_t n, uint8_t first = 1)
{
    Bytes out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = uint8_t(first + i);
    return out;
}

/* 'fmt ', an odd-sized 'LIST' with its pad byte, 'fact', 'cue ' and an unknown chunk, then
 * 'data'. */
Bytes WithSkippedChunks()
{
    // The skipped chunks are filled from 0x70, 0x40 or with zeros, while the data count up from 1,
    // so sample data taken from the wrong chunk cannot match. Both odd sizes, 3 and 5, test the
    // step over a pad byte.
    Bytes chunks = Chunk("fmt ", FmtFields(1, 1, 8000, 8));
    BytesAppend(chunks, Chunk("LIST", Count(3, 0x70)));
    BytesAppend(chunks, Chunk("fact", Le32(6)));
    BytesAppend(chunks, Chunk("cue ", Bytes(4, 0)));
    BytesAppend(chunks, Chunk("zzzz", Count(5, 0x40)));
    BytesAppend(chunks, Chunk("data", Count(6)));
    return Riff(chunks);
}

// The reader has to remember where the data lie until it has found the format behind them.
Bytes DataFirst()
{
    Bytes chunks = Chunk("data", Count(4));
    BytesAppend(chunks, Chunk("fmt ", FmtFields(1, 2, 8000, 8)));
    return Riff(chunks);
}

/* The last chunk is odd-sized and the file ends without its pad byte; the RIFF size either
 * counts the missing byte or not. */
Bytes OddLastChunk(bool riff_counts_pad)
{
    Bytes chunks = Chunk("fmt ", FmtFields(1, 1, 8000, 8));
    BytesAppend(chunks, Chunk("data", Count(5), false));
    return Riff(chunks, "WAVE", riff_counts_pad ? 1 : 0);
}

// Takes its own copy of the bytes; `cut` must not exceed their size, or the subtraction wraps. The
// sizes written in the headers stay as they were and so claim more than is left.
Bytes Truncated(Bytes bytes, size_t cut)
{
    bytes.resize(bytes.size() - cut);
    return bytes;
}

// The given chunk may carry a false size: it stands between a good format and good data, so the
// outcome depends on how the reader steps over it.
Bytes WithChunkBeforeData(const Bytes &chunk)
{
    Bytes chunks = Chunk("fmt ", FmtFields(1, 1, 8000, 8));
    BytesAppend(chunks, chunk);
    BytesAppend(chunks, Chunk("data", Count(4)));
    return Riff(chunks);
}

// One layout and what the reader must report for it. format_size can be nonzero although the open
// fails, because a format record read before the error stays in the WaveFile.
struct OpenCase {
    const char *name;
    Bytes bytes;
    HRESULT result;  /* of WaveFileOpen */
    int format_size; /* 0: no format record expected */
    uint32_t data_size;
    Bytes data; /* expected sample data when the open succeeds */
};

// A 16-byte PCM format is reported as 18 bytes, since the record in memory also has the extra size
// field. The failing cases differ in how far the reader gets: with no data chunk, or with a false
// size in a chunk after 'fmt ', the format record remains and 18 is expected. A RIFF size larger
// than the file, as in the truncated case, fails with no record at all. Bytes after the RIFF chunk
// are ignored.
std::vector<OpenCase> OpenCases()
{
    Bytes pcm_fmt = FmtFields(1, 1, 8000, 8);
    Bytes data4 = Count(4);
    Bytes plain = PcmWave(1, 8000, 8, data4);
    return {
        {"plain 16-byte PCM fmt", plain, S_OK, 18, 4, data4},
        {"first chunk not RIFF",
         [&] {
             Bytes b = plain;
             memcpy(b.data(), "RIFX", 4);
             return b;
         }(),
         E_FAIL,
         0,
         0,
         {}},
        {"form not WAVE", Riff(Chunk("fmt ", pcm_fmt), "AVI "), E_FAIL, 0, 0, {}},
        {"14-byte fmt",
         WaveOf(Bytes(pcm_fmt.begin(), pcm_fmt.begin() + 14), data4),
         E_FAIL,
         0,
         0,
         {}},
        {"non-PCM with extra size 2", WaveOf(FmtEx(0x11, 1, 8000, 4, 256, Le16(505)), data4), S_OK,
         20, 4, data4},
        {"non-PCM 16-byte fmt lacks the extra size",
         WaveOf(FmtFields(3, 1, 8000, 32), data4),
         E_FAIL,
         0,
         0,
         {}},
        {"extra size beyond the fmt chunk",
         WaveOf(Cat({FmtFields(0x11, 1, 8000, 4, 256), Le16(100), Le16(505)}), data4),
         E_FAIL,
         0,
         0,
         {}},
        {"data before fmt", DataFirst(), S_OK, 18, 4, data4},
        {"no data chunk", Riff(Chunk("fmt ", pcm_fmt)), E_FAIL, 18, 0, {}},
        {"no fmt chunk", Riff(Chunk("data", data4)), E_FAIL, 0, 0, {}},
        {"skipped chunks, odd LIST with pad", WithSkippedChunks(), S_OK, 18, 6, Count(6)},
        {"odd last chunk without pad", OddLastChunk(false), S_OK, 18, 5, Count(5)},
        {"odd last chunk without pad, counted", OddLastChunk(true), S_OK, 18, 5, Count(5)},
        {"trailing bytes after RIFF",
         [&] {
             Bytes b = plain;
             BytesAppend(b, Count(7));
             return b;
         }(),
         S_OK, 18, 4, data4},
        {"empty data chunk", PcmWave(1, 8000, 8, {}), S_OK, 18, 0, {}},
        {"data claims more than the file",
         Riff(Cat({Chunk("fmt ", pcm_fmt), Chunk("data", data4, true, 1000)})),
         E_FAIL,
         18,
         0,
         {}},
        {"truncated data", Truncated(PcmWave(1, 8000, 8, Count(100)), 10), E_FAIL, 0, 0, {}},
        {"chunk before data claims too much",
         WithChunkBeforeData(Chunk("LIST", Count(4), true, 0x7FFFFFF0)),
         E_FAIL,
         18,
         0,
         {}},
        {"RIFF claims too much",
         Riff(Cat({Chunk("fmt ", pcm_fmt), Chunk("data", data4)}), "WAVE", 100),
         E_FAIL,
         0,
         0,
         {}},
        {"channels 0", WaveOf(FmtFields(1, 0, 8000, 8, 1), data4), E_FAIL, 0, 0, {}},
        {"channels 65535", WaveOf(FmtFields(1, 65535, 8000, 8, 1), data4), E_FAIL, 0, 0, {}},
        {"block align 0", WaveOf(FmtFields(1, 1, 8000, 8, 0), data4), E_FAIL, 0, 0, {}},
        {"bits 0", WaveOf(FmtFields(1, 1, 8000, 0, 1), data4), E_FAIL, 0, 0, {}},
        {"file of 4 bytes", FourCC("RIFF"), E_FAIL, 0, 0, {}},
        {"empty file", {}, E_FAIL, 0, 0, {}},
    };
}

/* Opens `bytes` from memory or, with `file`, from a real file; returns the open's status. */
HRESULT OpenBytes(WaveFile *wave, const Bytes &bytes, bool file, const std::string &dir)
{
    // Each file case overwrites the same case.wav. A failed write returns E_OUTOFMEMORY, a status
    // that no case expects, so a harness problem cannot pass for a refused layout.
    if (!file)
        return WaveFileOpenMemory(wave, bytes.data(), bytes.size());
    std::string path = dir + "/case.wav";
    if (!HarnessWriteFile(path, bytes))
        return E_OUTOFMEMORY;
    return WaveFileOpen(wave, path.c_str());
}

// Asks for 16 bytes more than data_size, so a reader that runs past the end of the data returns
// too many bytes. The result is cut to the count reported by the read; a short read therefore
// fails the comparison too.
Bytes ReadAll(WaveFile *wave, HRESULT *result)
{
    Bytes out(wave->data_size + 16, 0xEE);
    uint32_t read = 0;
    *result = WaveFileRead(wave, out.data(), uint32_t(out.size()), &read);
    out.resize(read);
    return out;
}

// googletest makes a new fixture object for each test, so no WaveFile or directory is shared
// between tests. TearDown destroys the WaveFile before the tree is removed, as it may still have a
// file from there open.
class WaveFileTest : public testing::Test {
  protected:
    void SetUp() override
    {
        dir = HarnessTempDir();
        wave = WaveFileNew();
    }
    void TearDown() override
    {
        WaveFileDestroy(wave);
        HarnessRemoveTree(dir);
    }
    std::string dir;
    WaveFile *wave = nullptr;
};

} // namespace

// Each layout goes through both the memory and the file route and must give the same outcome. A
// refused layout that follows an accepted one also proves that the old format and data size are
// cleared.
TEST_F(WaveFileTest, OpensAndRefusesAsTheLayoutSays)
{
    for (const OpenCase &c : OpenCases()) {
        for (bool file : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (file ? " (file)" : " (memory)"));
            HRESULT result = OpenBytes(wave, c.bytes, file, dir);
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(wave->format_size, c.format_size);
            EXPECT_EQ(wave->format != nullptr, c.format_size != 0);
            EXPECT_EQ(wave->data_size, c.data_size);
            // Failure codes are negative HRESULT values. A refused open has no samples to compare,
            // though its format and size were checked above.
            if (c.result < 0)
                continue;
            HRESULT read_result;
            EXPECT_EQ(ReadAll(wave, &read_result), c.data);
            EXPECT_EQ(read_result, S_OK);
        }
    }
}

TEST_F(WaveFileTest, FormatRecordKeepsTheExtraBytes)
{
    // An odd number of extra bytes makes the format chunk itself odd, 16 + 2 + 5 = 23 bytes, so a
    // pad byte has to be skipped before 'data'.
    Bytes extra = {1, 2, 3, 4, 5};
    ASSERT_EQ(OpenBytes(wave, WaveOf(FmtEx(0x55, 2, 44100, 0x10, 4, extra), Count(8)), false, dir),
              S_OK);
    ASSERT_EQ(wave->format_size, 23);
    EXPECT_EQ(wave->format->format_tag, 0x55);
    EXPECT_EQ(wave->format->channels, 2);
    EXPECT_EQ(wave->format->samples_per_sec, 44100u);
    EXPECT_EQ(wave->format->block_align, 4);
    EXPECT_EQ(wave->format->bits_per_sample, 0x10);
    EXPECT_EQ(wave->format->extra_size, 5);
    // The fixed fields take 18 bytes including the extra size, and the extra bytes follow directly
    // in the same block of memory.
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(wave->format) + 18;
    EXPECT_EQ(Bytes(bytes, bytes + 5), extra);
}

// Ten bytes are read as 4, then 6 although 16 were asked for, then 0. The end of the data is thus
// a success with a count of zero, not an error, and callers must look at the count. After the
// rewind one read returns all ten.
TEST_F(WaveFileTest, ReadsInPiecesAndRewinds)
{
    Bytes data = Count(10);
    ASSERT_EQ(OpenBytes(wave, PcmWave(1, 8000, 8, data), true, dir), S_OK);
    Bytes got(16, 0);
    uint32_t read = 99;
    ASSERT_EQ(WaveFileRead(wave, got.data(), 4, &read), S_OK);
    EXPECT_EQ(read, 4u);
    ASSERT_EQ(WaveFileRead(wave, got.data() + 4, 16, &read), S_OK);
    EXPECT_EQ(read, 6u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 10), data);
    ASSERT_EQ(WaveFileRead(wave, got.data(), 16, &read), S_OK);
    EXPECT_EQ(read, 0u);
    ASSERT_EQ(WaveFileRewind(wave), S_OK);
    ASSERT_EQ(WaveFileRead(wave, got.data(), 16, &read), S_OK);
    EXPECT_EQ(read, 10u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 10), data);
}

// Calls before any open and after a close must give CO_E_NOTINITIALIZED. The null arguments of
// WaveFileRead are tried while a sound is open, so that their E_INVALIDARG cannot be confused with
// the unopened state. Closing and destroying null must simply return.
TEST_F(WaveFileTest, NullAndUnopenedGiveTheirCodes)
{
    uint32_t read = 7;
    uint8_t byte;
    EXPECT_EQ(WaveFileOpen(wave, nullptr), E_INVALIDARG);
    EXPECT_EQ(WaveFileOpen(nullptr, "x.wav"), E_INVALIDARG);
    EXPECT_EQ(WaveFileRewind(wave), CO_E_NOTINITIALIZED);
    EXPECT_EQ(WaveFileReadHeader(wave), CO_E_NOTINITIALIZED);
    EXPECT_EQ(WaveFileRead(wave, &byte, 1, &read), CO_E_NOTINITIALIZED);
    ASSERT_EQ(OpenBytes(wave, PcmWave(1, 8000, 8, Count(2)), false, dir), S_OK);
    EXPECT_EQ(WaveFileRead(wave, nullptr, 1, &read), E_INVALIDARG);
    EXPECT_EQ(WaveFileRead(wave, &byte, 1, nullptr), E_INVALIDARG);
    WaveFileClose(wave);
    EXPECT_EQ(WaveFileRead(wave, &byte, 1, &read), CO_E_NOTINITIALIZED);
    WaveFileClose(nullptr);
    WaveFileDestroy(nullptr);
}

TEST_F(WaveFileTest, MissingPathWithoutEmbeddedSoundFails)
{
    // Three names that must fail alike: a missing file in an existing directory, a bare name with
    // no embedded sound, and a directory in place of a file.
    std::string path = dir + "/nothing.wav";
    EXPECT_EQ(WaveFileOpen(wave, path.c_str()), E_FAIL);
    EXPECT_EQ(WaveFileOpen(wave, "no_such_embedded_sound.wav"), E_FAIL);
    EXPECT_EQ(WaveFileOpen(wave, dir.c_str()), E_FAIL);
    EXPECT_EQ(wave->data_size, 0u);
}

// The second open follows without a close. The sizes are checked only against lower bounds, so the
// sounds may be edited without touching the test, while an empty or cut resource still fails.
TEST_F(WaveFileTest, EmbeddedSoundsOpenByName)
{
    /* The program's chime is embedded as "WAVE"; the test's own tone only as "WAV". */
    ASSERT_EQ(WaveFileOpen(wave, "brelvo_chime.wav"), S_OK);
    EXPECT_EQ(wave->format->format_tag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wave->format->bits_per_sample, 16);
    EXPECT_GT(wave->data_size, 10000u);
    ASSERT_EQ(WaveFileOpen(wave, "brelvo_test_tone.wav"), S_OK);
    EXPECT_GT(wave->data_size, 1000u);
    HRESULT result;
    Bytes data = ReadAll(wave, &result);
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(data.size(), wave->data_size);
}

/* ---- Gains ---- */

namespace {

// `gains` must hold at least four values, because the test fills the whole gains array of the
// WaveFile from it with memcpy.
struct GainCase {
    const char *name;
    Bytes fmt;
    Bytes data;
    std::vector<float> gains;
    Bytes expected;
};

// The bit pattern goes through an integer and Le32, which fixes the byte order of the file
// whatever the host uses.
Bytes Floats(std::initializer_list<float> values)
{
    Bytes out;
    for (float f : values) {
        uint32_t u;
        memcpy(&u, &f, 4);
        BytesAppend(out, Le32(u));
    }
    return out;
}

// The low word comes first, which gives the eight bytes in little-endian order.
Bytes Doubles(std::initializer_list<double> values)
{
    Bytes out;
    for (double d : values) {
        uint64_t u;
        memcpy(&u, &d, 8);
        BytesAppend(out, Le32(uint32_t(u)));
        BytesAppend(out, Le32(uint32_t(u >> 32)));
    }
    return out;
}

Bytes Int16s(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        BytesAppend(out, Le16(uint16_t(v)));
    return out;
}

// The low three bytes of the 32-bit value are the 24-bit sample in two's complement: -3 gives FD
// FF FF.
Bytes Int24s(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values) {
        Bytes b = Le32(uint32_t(v));
        out.insert(out.end(), b.begin(), b.begin() + 3);
    }
    return out;
}

// Takes 64-bit values so that -2147483648 can be listed as a plain number; the cast keeps the low
// 32 bits.
Bytes Int32s(std::initializer_list<int64_t> values)
{
    Bytes out;
    for (int64_t v : values)
        BytesAppend(out, Le32(uint32_t(v)));
    return out;
}

std::vector<GainCase> GainCases()
{
    return {
        {"8-bit stereo, 0 on channel 0",
         FmtFields(1, 2, 8000, 8),
         {0, 255, 10, 20, 200, 7},
         {0, 1, 1, 1},
         {128, 255, 128, 20, 128, 7}},
        {"8-bit, 0.5 truncates toward 128",
         FmtFields(1, 1, 8000, 8),
         {0, 255, 1, 129, 128},
         {0.5f, 1, 1, 1},
         {64, 191, 65, 128, 128}},
        {"16-bit stereo, 0 on channel 0",
         FmtFields(1, 2, 8000, 16),
         Int16s({1000, -1000, 32767, 5, -32768, -5}),
         {0, 1, 1, 1},
         Int16s({0, -1000, 0, 5, 0, -5})},
        {"16-bit, 0.5 truncates toward zero",
         FmtFields(1, 2, 8000, 16),
         Int16s({-3, 3, -32768, 32767}),
         {0.5f, 0.5f, 1, 1},
         Int16s({-1, 1, -16384, 16383})},
        {"24-bit stereo",
         FmtFields(1, 2, 8000, 24),
         Int24s({-8388608, 8388607, 3, -3}),
         {0.5f, 0.25f, 1, 1},
         Int24s({-4194304, 2097151, 1, 0})},
        {"32-bit mono",
         FmtFields(1, 1, 8000, 32),
         Int32s({-2147483648LL, 2147483647, 7}),
         {0.5f, 0, 0, 0},
         Int32s({-1073741824, 1073741823, 3})},
        {"float scaled as float",
         FmtEx(3, 2, 8000, 32, 8, {}),
         Floats({0.8f, -0.5f, 1.5f, 0.25f}),
         {0.5f, 0.25f, 1, 1},
         Floats({0.4f, -0.125f, 0.75f, 0.0625f})},
        {"double scaled as double",
         FmtEx(3, 2, 8000, 64, 16, {}),
         Doubles({1.0 / 3, -0.1, 1e-300, 2.5}),
         {0.5f, 0.25f, 1, 1},
         Doubles({1.0 / 6, -0.025, 5e-301, 0.625})},
        {"extensible float sub-format",
         FmtExtensible(3, 1, 8000, 32),
         Floats({0.5f, -1.0f}),
         {0.5f, 1, 1, 1},
         Floats({0.25f, -0.5f})},
        {"extensible PCM sub-format",
         FmtExtensible(1, 2, 8000, 16),
         Int16s({100, 100}),
         {0.5f, 0, 1, 1},
         Int16s({50, 0})},
        {"mu-law copied unchanged",
         FmtEx(7, 1, 8000, 8, 1, {}),
         {0x00, 0x7F, 0xFF, 0x80},
         {0, 0, 0, 0},
         {0x00, 0x7F, 0xFF, 0x80}},
        {"IMA ADPCM copied unchanged",
         FmtEx(0x11, 1, 8000, 4, 8, Le16(9)),
         Count(8),
         {0, 0.5f, 0, 0},
         Count(8)},
        {"6 channels: positions 4 and 5 keep 1.0",
         FmtFields(1, 6, 8000, 16),
         Int16s({100, 100, 100, 100, 100, 100, 8, 8, 8, 8, 8, 8}),
         {0, 0.5f, 1, 0.25f},
         Int16s({0, 50, 100, 25, 100, 100, 0, 4, 8, 2, 8, 8})},
        {"3 channels",
         FmtFields(1, 3, 8000, 8),
         {0, 0, 0, 255, 255, 255},
         {0, 0.5f, 1, 0},
         {128, 64, 0, 128, 191, 255}},
        {"gains 1.0 copy the bytes",
         FmtFields(1, 2, 8000, 16),
         Int16s({-32768, 32767, 1, -1}),
         {1, 1, 0, 0},
         Int16s({-32768, 32767, 1, -1})},
        {"last sample not whole stays",
         FmtFields(1, 1, 8000, 16),
         {0x10, 0x00, 0x44},
         {0.5f, 1, 1, 1},
         {0x08, 0x00, 0x44}},
    };
}

} // namespace

TEST_F(WaveFileTest, GainsScaleEachChannelPosition)
{
    for (const GainCase &c : GainCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(OpenBytes(wave, WaveOf(c.fmt, c.data), false, dir), S_OK);
        // Set after the open and before the first read, so that the whole of the data is scaled
        // with these gains.
        memcpy(wave->gains, c.gains.data(), sizeof wave->gains);
        HRESULT result;
        EXPECT_EQ(ReadAll(wave, &result), c.expected);
        EXPECT_EQ(result, S_OK);
    }
}

/* Long reads are read and scaled in blocks, with vector code for the common widths; every
 * sample must come out as the plain formula says and keep its channel position. */
namespace {

// A format and gains for one long read. Only the first four gains are used, even where more are
// listed; `tag` is 1 for integer samples or 3 for float.
struct LongCase {
    const char *name;
    int tag, channels, bits;
    std::vector<float> gains;
};

// The precision is part of the formula: 8-bit and 16-bit samples are scaled in float, 24-bit ones
// in double, and the results are compared exactly. Integers are limited before the conversion, so
// 20000 at gain 2 gives 32767 instead of wrapping; float samples are not limited.
double ReferenceSample(const LongCase &c, const uint8_t *p, float gain)
{
    if (c.tag == 3) {
        float value;
        memcpy(&value, p, 4);
        return double(value * gain);
    }
    if (c.bits == 8)
        return 128 + double(int(std::min(std::max((float(*p) - 128.0f) * gain, -128.0f), 127.0f)));
    if (c.bits == 16) {
        float scaled = float(int16_t(p[0] | p[1] << 8)) * gain;
        return double(int(std::min(std::max(scaled, -32768.0f), 32767.0f)));
    }
    // The three bytes fill the top of the word, and the shift down by 8 then copies the sign: FF
    // FF FF becomes -1.
    int32_t value = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
    return double(int32_t(std::min(std::max(double(value) * gain, -8388608.0), 8388607.0)));
}

// Returns the stored value unscaled, on the same scale as ReferenceSample; 8-bit samples keep
// their offset of 128.
double DecodedSample(const LongCase &c, const uint8_t *p)
{
    if (c.tag == 3) {
        float value;
        memcpy(&value, p, 4);
        return double(value);
    }
    if (c.bits == 8)
        return *p;
    if (c.bits == 16)
        return int16_t(p[0] | p[1] << 8);
    return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
}

} // namespace

// 300000 frames make more data than a read is likely to handle in one block. Frames of 12 and 9
// bytes do not divide a power-of-two block evenly, so a gain position lost at a block border shows
// up. The gains 2.0 and -1.5 drive samples into both limits.
TEST_F(WaveFileTest, LongReadsScaleEverySampleByItsChannel)
{
    const LongCase cases[] = {
        {"16-bit stereo", 1, 2, 16, {0.5f, 0.7f, 1, 1}},
        {"16-bit stereo, limited", 1, 2, 16, {2.0f, -1.5f, 1, 1}},
        {"16-bit 6 channels", 1, 6, 16, {0.1f, 0.9f, 0.3f, 0, 1, 1}},
        {"8-bit mono", 1, 1, 8, {0.3f, 1, 1, 1}},
        {"float stereo", 3, 2, 32, {0.25f, 0.6f, 1, 1}},
        {"24-bit 3 channels", 1, 3, 24, {0.5f, 0, 2, 1}},
    };
    // A fixed start value gives the same samples on each run, so a reported sample number can be
    // found again.
    uint32_t seed = 12345;
    for (const LongCase &c : cases) {
        SCOPED_TRACE(c.name);
        const int frames = 300000, bytes = c.bits / 8;
        Bytes data(size_t(frames) * c.channels * bytes);
        for (size_t i = 0; i < data.size(); ++i) {
            // The multiplication wraps modulo 2^32 by design. Bits 16 to 23 are taken because the
            // lowest bits of such a generator repeat after short periods.
            seed = seed * 1103515245 + 12345;
            data[i] = uint8_t(seed >> 16);
        }
        if (c.tag == 3) {
            for (size_t i = 0; i < data.size(); i += 4) {
                // Random bytes could form a NaN, which never compares equal. Two of the four bytes
                // are turned into a value from -1 up to, but not including, 1, and written back
                // over them.
                float f = float(int(data[i] | data[i + 1] << 8) - 32768) / 32768.0f;
                memcpy(&data[i], &f, 4);
            }
        }
        Bytes fmt = c.tag == 1 ? FmtFields(1, c.channels, 44100, c.bits)
                               : FmtEx(c.tag, c.channels, 44100, c.bits, c.channels * bytes, {});
        ASSERT_EQ(OpenBytes(wave, WaveOf(fmt, data), true, dir), S_OK);
        for (int k = 0; k < 4; ++k)
            wave->gains[k] = c.gains[size_t(k)];
        HRESULT result;
        Bytes got = ReadAll(wave, &result);
        ASSERT_EQ(result, S_OK);
        ASSERT_EQ(got.size(), data.size());
        // Mismatches are counted and reported once, since one check per sample could print a
        // million failures. The first wrong index modulo the channel count tells the channel.
        int wrong = 0, first_wrong = -1;
        for (int i = 0; i < frames * c.channels; ++i) {
            int position = i % c.channels;
            float gain = position < 4 ? c.gains[size_t(position)] : 1.0f;
            double expected = ReferenceSample(c, data.data() + size_t(i) * bytes, gain);
            if (DecodedSample(c, got.data() + size_t(i) * bytes) != expected) {
                if (first_wrong < 0)
                    first_wrong = i;
                ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "first wrong sample " << first_wrong;
    }
}

/* Paths reach the open whole up to the system's limit; what is not a regular file (a FIFO
 * without a writer above all) is refused without waiting, by both opens. */
TEST_F(WaveFileTest, LongPathsOpenAndNonFilesAreRefusedAtOnce)
{
    std::string path = dir;
    std::string part(200, 'd');
    // Directories of 200 characters are added while at least 21 characters remain. The file name
    // then gets 15 to 215 letters before its ".wav", which keeps it within the usual 255
    // characters for a name. PATH_MAX counts the terminating null, so the longest usable path has
    // PATH_MAX - 1 characters.
    while (path.size() + part.size() + 1 < PATH_MAX - 20) {
        path += "/" + part;
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path.size();
    }
    path += "/" + std::string(PATH_MAX - 1 - path.size() - 5, 'f') + ".wav";
    ASSERT_EQ(path.size(), size_t(PATH_MAX - 1));
    Bytes bytes = PcmWave(1, 8000, 8, Count(4));
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), fp), bytes.size());
    EXPECT_EQ(fclose(fp), 0);
    EXPECT_EQ(WaveFileOpen(wave, path.c_str()), S_OK);
    EXPECT_EQ(wave->data_size, 4u);
    EXPECT_EQ(WaveFileOpenDecoded(wave, path.c_str()), S_OK);
    EXPECT_EQ(wave->data_size, 8u) << "four 8-bit frames decode to 16 bits";

    std::string fifo = dir + "/x.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The clock counts microseconds, so both refusals together must take less than 0.1 s. A plain
    // blocking open of a FIFO for reading would wait until a writer came.
    gint64 start = g_get_monotonic_time();
    EXPECT_EQ(WaveFileOpen(wave, fifo.c_str()), E_FAIL);
    EXPECT_EQ(WaveFileOpenDecoded(wave, fifo.c_str()), E_FAIL);
    EXPECT_LT(g_get_monotonic_time() - start, 100000) << "waited on the FIFO";
    // The last good open left a size of 8, so the 0 also shows that a refused open clears it.
    EXPECT_EQ(wave->data_size, 0u);
}

/* Decoded data are read in whole frames: a piece smaller than a frame reads nothing, the
 * frames come in order and a rewind starts them again. */
TEST_F(WaveFileTest, DecodedFramesReadInWholeFramesAndRewind)
{
    // Two channels of 16 bits make 4-byte frames, so 40 bytes are ten frames.
    Bytes data = Count(40);
    Bytes file = PcmWave(2, 8000, 16, data);
    ASSERT_EQ(WaveFileOpenMemoryDecoded(wave, file.data(), file.size()), S_OK);
    ASSERT_EQ(wave->data_size, 40u);
    EXPECT_EQ(wave->format->format_tag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wave->format->channels, 2);
    EXPECT_EQ(wave->format->bits_per_sample, 16);
    alignas(4) uint8_t got[48] = {};
    uint32_t read = 99, total = 0;
    ASSERT_EQ(WaveFileRead(wave, got, 3, &read), S_OK);
    EXPECT_EQ(read, 0u);
    // Seven bytes hold one whole frame, so each turn must deliver 4. The turn after the tenth
    // frame reads 0 and ends the loop.
    while (WaveFileRead(wave, got + total, 7, &read) >= 0 && read > 0) {
        EXPECT_EQ(read, 4u);
        total += read;
    }
    ASSERT_EQ(total, 40u);
    EXPECT_EQ(Bytes(got, got + 40), data);
    ASSERT_EQ(WaveFileRewind(wave), S_OK);
    ASSERT_EQ(WaveFileRead(wave, got + 1, 48, &read), S_OK) << "an unaligned destination";
    EXPECT_EQ(read, 40u);
    EXPECT_EQ(Bytes(got + 1, got + 41), data);
    const char text[] = "no sound at all, only words";
    // A decoded open that fails must also drop the format of the sound opened before it.
    EXPECT_EQ(WaveFileOpenMemoryDecoded(wave, text, sizeof text), E_FAIL);
    EXPECT_EQ(wave->format, nullptr);
}
