/* Resident memory while a 256 MB WAVE file plays: the peak while its buffer set is created
 * and the settled size while it plays, as ratios of the file's size over the resident size
 * of the open device before. The one copy that must stay is OpenAL's own. */

#include "client/output/sound_device.h"
#include "tests/harness/wave_bytes.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

constexpr uint32_t DATA_BYTES = 256u * 1024 * 1024;

/* 16-bit stereo at 44100 Hz: a quiet tone, about 25 minutes long. */
static bool WriteWave(const std::string &path)
{
    Bytes block;
    for (size_t i = 0; i < 100 * 4 * 1024; i += 2)
        BytesAppend(block, Le16(uint32_t(int(2000 * ((i / 4) % 100 < 50 ? 1 : -1)))));
    return WaveWriteRepeated(path, FmtFields(1, 2, 44100, 16), DATA_BYTES, block);
}

/* A field of /proc/self/status in bytes (VmRSS, VmHWM). */
static double StatusBytes(const char *field)
{
    FILE *fp = fopen("/proc/self/status", "r");
    char line[256];
    double kb = 0;
    size_t length = strlen(field);
    while (fp && fgets(line, sizeof line, fp)) {
        if (strncmp(line, field, length) == 0 && line[length] == ':')
            kb = g_ascii_strtod(line + length + 1, nullptr);
    }
    if (fp)
        fclose(fp);
    return kb * 1024;
}

/* Resets the peak resident size (VmHWM) to the current one. */
static bool ResetPeak()
{
    FILE *fp = fopen("/proc/self/clear_refs", "w");
    if (!fp)
        return false;
    bool ok = fputs("5", fp) >= 0;
    return fclose(fp) == 0 && ok;
}

int main()
{
    char *dir = g_dir_make_tmp("brelvo-buffer-memory-XXXXXX", nullptr);
    std::string path = std::string(dir) + "/big.wav";
    if (!WriteWave(path)) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    SoundDevice device = {};
    if (SoundDeviceCreate(&device, nullptr, DSSCL_NORMAL, 2, 44100, 16) < 0) {
        fprintf(stderr, "no sound device (is the sound server running?)\n");
        return 1;
    }
    double size = DATA_BYTES + 44.0;
    double before = StatusBytes("VmRSS");
    if (!ResetPeak())
        fprintf(stderr, "cannot reset the peak resident size\n");
    const float gains[4] = {0.5f, 0.7f, 1.0f, 1.0f};
    SoundBufferSet *set = nullptr;
    HRESULT hr = SoundDeviceCreateBufferSet(&device, &set, path.c_str(), 0, GUID_NULL, 1, gains, 0);
    if (hr < 0 || !set) {
        fprintf(stderr, "buffer set failed: 0x%08X\n", unsigned(hr));
        return 1;
    }
    double created_peak = StatusBytes("VmHWM");
    double created = StatusBytes("VmRSS");
    SoundBufferSetPlay(set, 0, 0);
    g_usleep(2 * G_USEC_PER_SEC);
    int playing = SoundBufferSetIsPlaying(set);
    double settled = StatusBytes("VmRSS");
    SoundBufferSetDestroy(set);
    double after = StatusBytes("VmRSS");
    SoundDeviceRelease(&device);
    g_remove(path.c_str());
    g_rmdir(dir);
    g_free(dir);

    auto ratio = [&](double bytes) { return (bytes - before) / size; };
    printf("file %.0f MB; resident before the set %.1f MB\n\n", size / 1048576, before / 1048576);
    printf("| moment | resident MB | above before, ratio to the file |\n|---|---:|---:|\n");
    printf("| peak while the set is created | %.1f | %.2f |\n", created_peak / 1048576,
           ratio(created_peak));
    printf("| right after creation | %.1f | %.2f |\n", created / 1048576, ratio(created));
    printf("| settled, 2 s into playing (playing: %d) | %.1f | %.2f |\n", playing,
           settled / 1048576, ratio(settled));
    printf("| after the set is destroyed | %.1f | %.2f |\n", after / 1048576, ratio(after));
    printf("\nsettled ratio %.2f (goal: one copy, <= 1.05: %s)\n", ratio(settled),
           ratio(settled) <= 1.05 ? "met" : "missed");
    printf("peak ratio %.2f (goal <= 1.1: %s)\n", ratio(created_peak),
           ratio(created_peak) <= 1.1 ? "met" : "missed");
    return 0;
}
