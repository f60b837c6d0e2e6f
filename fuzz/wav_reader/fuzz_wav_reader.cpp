/* Fuzz target: open, header and full reads of a WAVE file held in memory, with gains, by the
 * RIFF reader and by libsndfile's decoding, the second chance of refused files. */

#include "client/wav/wave_decoder.h"
#include "client/wav/wave_file.h"

#include <glib.h>

#include <cstdint>
#include <cstdlib>

/* Reads the whole data in pieces of `piece` bytes; no allocation may exceed `bound`. */
static void ReadEverything(WaveFile *wave, uint64_t bound, uint32_t piece)
{
    if (wave->data_size > bound)
        abort();
    auto *buffer = static_cast<guint8 *>(g_malloc(wave->data_size + 1));
    uint32_t total = 0, read = 0;
    while (WaveFileRead(wave, buffer + total, piece, &read) >= 0 && read > 0) {
        total += read;
        if (total > wave->data_size)
            abort();
    }
    g_free(buffer);
}

static void SetGains(WaveFile *wave)
{
    const float gains[4] = {0.5f, 0.7f, 0.0f, 2.0f};
    for (int k = 0; k < 4; ++k)
        wave->gains[k] = gains[k];
}

/* Unity gains in one read; then gains in one large read, which scales whole blocks with the
 * vectorised code, and in small pieces. */
static void ReadThreeWays(WaveFile *wave, uint64_t bound)
{
    WaveFileSampleKind(wave);
    ReadEverything(wave, bound, wave->data_size ? wave->data_size : 1);
    SetGains(wave);
    if (WaveFileRewind(wave) >= 0)
        ReadEverything(wave, bound, wave->data_size ? wave->data_size : 1);
    if (WaveFileRewind(wave) >= 0)
        ReadEverything(wave, bound, 7);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    WaveFile *wave = WaveFileNew();
    if (WaveFileOpenMemory(wave, data, size) >= 0) {
        if (size_t(wave->format_size) > size + 18)
            abort();
        ReadThreeWays(wave, size);
    }
    WaveFileDestroy(wave);
    wave = WaveFileNew();
    if (WaveFileOpenMemoryDecoded(wave, data, size) >= 0)
        ReadThreeWays(wave, uint64_t(size) * kWaveDecodeMaxRatio);
    WaveFileDestroy(wave);
    return 0;
}
