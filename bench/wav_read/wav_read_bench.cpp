/* Opening and reading a 256 MB 16-bit stereo WAVE file with gains (0.5, 0.7), against fread
 * of the same bytes into a buffer, from a warm page cache, in the same run. */

#include "bench/common/bench_wave.h"
#include "client/wav/wave_file.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

constexpr uint32_t DATA_BYTES = 256u * 1024 * 1024;
constexpr int ROUNDS = 7;

static bool WriteWave(const std::string &path)
{
    std::vector<guint8> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = guint8(i * 2654435761u >> 13);
    return BenchWriteWave(path, DATA_BYTES, block);
}

static double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

static double TimeFread(const std::string &path, guint8 *buffer)
{
    auto start = std::chrono::steady_clock::now();
    FILE *fp = fopen(path.c_str(), "rb");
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
    if (WaveFileOpen(wave, path.c_str()) < 0 || WaveFileRead(wave, buffer, DATA_BYTES, &read) < 0 ||
        read != DATA_BYTES)
        fprintf(stderr, "WaveFileRead failed\n");
    WaveFileDestroy(wave);
    return Seconds(start);
}

static double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int main()
{
    char *dir = g_dir_make_tmp("brelvo-wav-read-XXXXXX", nullptr);
    std::string path = std::string(dir) + "/big.wav";
    if (!WriteWave(path)) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    auto *buffer = static_cast<guint8 *>(g_malloc(DATA_BYTES));
    memset(buffer, 0, DATA_BYTES);
    TimeFread(path, buffer); /* warms the page cache */
    std::vector<double> plain, gains, unity;
    for (int round = 0; round < ROUNDS; ++round) {
        plain.push_back(TimeFread(path, buffer));
        gains.push_back(TimeWaveFile(path, buffer, 0.5f, 0.7f));
        unity.push_back(TimeWaveFile(path, buffer, 1.0f, 1.0f));
    }
    double mb = DATA_BYTES / (1024.0 * 1024.0);
    printf("| read | median ms | MB/s |\n|---|---:|---:|\n");
    printf("| fread into a buffer | %.1f | %.0f |\n", Median(plain) * 1000, mb / Median(plain));
    printf("| WaveFileOpen + WaveFileRead, gains 0.5, 0.7 | %.1f | %.0f |\n", Median(gains) * 1000,
           mb / Median(gains));
    printf("| WaveFileOpen + WaveFileRead, gains 1.0 | %.1f | %.0f |\n", Median(unity) * 1000,
           mb / Median(unity));
    double ratio = Median(gains) / Median(plain);
    printf("\nratio with gains / fread: %.2f (goal <= 1.5: %s)\n", ratio,
           ratio <= 1.5 ? "met" : "missed");
    printf("ratio with gains 1.0 / fread: %.2f\n", Median(unity) / Median(plain));
    g_free(buffer);
    g_remove(path.c_str());
    g_rmdir(dir);
    g_free(dir);
    return 0;
}
