/* Opening and reading a 256 MB 16-bit stereo WAVE file with gains (0.5, 0.7), against fread
 * of the same bytes into a buffer, from a warm page cache, in the same run; and the same
 * data in a file that the RIFF reader refuses (a streaming RIFF size), decoded by libsndfile,
 * against sf_readf_short of that file alone. */

#include "client/wav/wave_file.h"
#include "tests/harness/wave_bytes.h"

#include <sndfile.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// 256 MiB is 268,435,456 bytes, which fits in uint32_t. With 4 bytes to a stereo 16-bit frame that
// makes 67,108,864 frames, and every timed read has to deliver all of them.
constexpr uint32_t DATA_BYTES = 256u * 1024 * 1024;
// An odd count gives Median a true middle sample: of 7 sorted times it takes index 3.
constexpr int ROUNDS = 7;

static bool WriteWave(const std::string &path)
{
    Bytes block(1 << 20);
    // The product is formed before the shift, and the cast keeps bits 13 to 20 of it, so the bytes
    // vary without a random source and are the same on every run. For example i = 0 gives 0 and i
    // = 1 gives 187.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 2654435761u >> 13);
    return WaveWriteRepeated(path, FmtFields(1, 2, 44100, 16), DATA_BYTES, block);
}

/* The same file with the streaming RIFF size 0xFFFFFFFF, which only libsndfile reads. */
static bool WriteStreamingWave(const std::string &path)
{
    if (!WriteWave(path))
        return false;
    // "r+b" changes the file in place; a "w" mode would empty it. Bytes 4 to 7, just after the
    // "RIFF" tag, hold the size field.
    FILE *fp = fopen(path.c_str(), "r+b");
    guint8 size[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    bool ok = fp && fseek(fp, 4, SEEK_SET) == 0 && fwrite(size, 1, 4, fp) == 4;
    // fclose stands before ok so that the file is closed even when the seek or the write failed,
    // and so that an error in flushing the four bytes counts as a failure too.
    return fp && fclose(fp) == 0 && ok;
}

static double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

static double TimeFread(const std::string &path, guint8 *buffer)
{
    // The clock starts before the open and is read after the close, as in the other timed
    // functions, so each figure covers open, read and close alike.
    auto start = std::chrono::steady_clock::now();
    FILE *fp = fopen(path.c_str(), "rb");
    // The samples start after 44 bytes: 12 of RIFF header, 24 of format chunk and 8 of data chunk
    // header.
    if (!fp || fseek(fp, 44, SEEK_SET) != 0 || fread(buffer, 1, DATA_BYTES, fp) != DATA_BYTES)
        fprintf(stderr, "fread failed\n");
    if (fp)
        fclose(fp);
    return Seconds(start);
}

static double TimeWaveFile(const std::string &path, guint8 *buffer, float left, float right)
{
    auto start = std::chrono::steady_clock::now();
    WaveFile *wave = WaveFileNew();
    wave->gains[0] = left;
    wave->gains[1] = right;
    uint32_t read = 0;
    // Comparing the count as well as the results makes a short read show up as a failure instead
    // of as a fast time.
    if (WaveFileOpen(wave, path.c_str()) < 0 || WaveFileRead(wave, buffer, DATA_BYTES, &read) < 0 ||
        read != DATA_BYTES)
        fprintf(stderr, "WaveFileRead failed\n");
    WaveFileDestroy(wave);
    return Seconds(start);
}

static double TimeSndfile(const std::string &path, guint8 *buffer)
{
    auto start = std::chrono::steady_clock::now();
    // libsndfile wants the format field zero when it opens a file for reading, as it fills in the
    // structure itself.
    SF_INFO info = {};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    // sf_readf_short counts frames, not bytes or samples, so this many fill the buffer exactly.
    sf_count_t frames = DATA_BYTES / 4;
    if (!file || sf_readf_short(file, reinterpret_cast<short *>(buffer), frames) != frames)
        fprintf(stderr, "sf_readf_short failed\n");
    if (file)
        sf_close(file);
    return Seconds(start);
}

// Times the same steps as TimeWaveFile, but through WaveFileOpenDecoded; set against TimeSndfile
// on the same file, it shows what the wrapper and the gains add.
static double TimeDecoded(const std::string &path, guint8 *buffer)
{
    auto start = std::chrono::steady_clock::now();
    WaveFile *wave = WaveFileNew();
    wave->gains[0] = 0.5f;
    wave->gains[1] = 0.7f;
    uint32_t read = 0;
    if (WaveFileOpenDecoded(wave, path.c_str()) < 0 ||
        WaveFileRead(wave, buffer, DATA_BYTES, &read) < 0 || read != DATA_BYTES)
        fprintf(stderr, "decoded WaveFileRead failed\n");
    WaveFileDestroy(wave);
    return Seconds(start);
}

// Takes a copy because sorting reorders it. The vector must not be empty; an even count would give
// the upper of the two middle values.
static double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int main()
{
    char *dir = g_dir_make_tmp("brelvo-wav-read-XXXXXX", nullptr);
    std::string path = std::string(dir) + "/big.wav";
    std::string streaming = std::string(dir) + "/streaming.wav";
    if (!WriteWave(path) || !WriteStreamingWave(streaming)) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    auto *buffer = static_cast<guint8 *>(g_malloc(DATA_BYTES));
    // Writing the whole buffer makes the system supply its pages now, so that the first timed read
    // does not pay for them.
    memset(buffer, 0, DATA_BYTES);
    TimeFread(path, buffer); /* warm the page cache */
    // The streaming file has pages of its own in the cache and needs its own first pass.
    TimeSndfile(streaming, buffer);
    std::vector<double> plain, gains, unity, sndfile, decoded;
    // Each round runs all five reads in turn, so a slow spell of the machine touches every column
    // and not just one.
    for (int round = 0; round < ROUNDS; ++round) {
        plain.push_back(TimeFread(path, buffer));
        gains.push_back(TimeWaveFile(path, buffer, 0.5f, 0.7f));
        unity.push_back(TimeWaveFile(path, buffer, 1.0f, 1.0f));
        sndfile.push_back(TimeSndfile(streaming, buffer));
        decoded.push_back(TimeDecoded(streaming, buffer));
    }
    // The medians are in seconds: 0.1 s prints as 100.0 ms and 2560 MB/s.
    double mb = DATA_BYTES / (1024.0 * 1024.0);
    printf("| read | median ms | MB/s |\n|---|---:|---:|\n");
    printf("| fread into a buffer | %.1f | %.0f |\n", Median(plain) * 1000, mb / Median(plain));
    printf("| WaveFileOpen + WaveFileRead, gains 0.5, 0.7 | %.1f | %.0f |\n", Median(gains) * 1000,
           mb / Median(gains));
    printf("| WaveFileOpen + WaveFileRead, gains 1.0 | %.1f | %.0f |\n", Median(unity) * 1000,
           mb / Median(unity));
    printf("| sf_readf_short, streaming RIFF size | %.1f | %.0f |\n", Median(sndfile) * 1000,
           mb / Median(sndfile));
    printf("| WaveFileOpenDecoded + WaveFileRead, gains 0.5, 0.7 | %.1f | %.0f |\n",
           Median(decoded) * 1000, mb / Median(decoded));
    double ratio = Median(gains) / Median(plain);
    printf("\nratio with gains / fread: %.2f (goal <= 1.2: %s)\n", ratio,
           ratio <= 1.2 ? "met" : "missed");
    printf("ratio with gains 1.0 / fread: %.2f\n", Median(unity) / Median(plain));
    printf("ratio decoded with gains / sf_readf_short: %.2f\n", Median(decoded) / Median(sndfile));
    g_free(buffer);
    // Both files go first because g_rmdir removes only an empty directory.
    g_remove(path.c_str());
    g_remove(streaming.c_str());
    g_rmdir(dir);
    g_free(dir);
    return 0;
}
