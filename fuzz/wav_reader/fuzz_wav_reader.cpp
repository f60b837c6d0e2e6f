/* Fuzz target: open, header and full reads of a WAVE file held in memory, with gains. */

#include "client/wav/wave_file.h"

#include <glib.h>

#include <cstdint>
#include <cstdlib>

static void ReadEverything(WaveFile *wave, size_t input_size, uint32_t piece)
{
    /* No allocation may ever exceed what was read. */
    if (wave->data_size > input_size || size_t(wave->format_size) > input_size + 18)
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    WaveFile *wave = WaveFileNew();
    if (WaveFileOpenMemory(wave, data, size) >= 0) {
        WaveFileSampleKind(wave);
        ReadEverything(wave, size, wave->data_size ? wave->data_size : 1);
        const float gains[4] = {0.5f, 0.7f, 0.0f, 2.0f};
        for (int k = 0; k < 4; ++k)
            wave->gains[k] = gains[k];
        if (WaveFileRewind(wave) >= 0)
            ReadEverything(wave, size, 7);
    }
    WaveFileDestroy(wave);
    return 0;
}
