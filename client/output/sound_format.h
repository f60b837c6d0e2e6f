#pragma once

/* Which OpenAL buffer format plays a WAVE file's data, and how the data get there. */

#include "client/wav/wave_file.h"

#include <AL/al.h>
#include <glib.h>

#include <cstddef>

struct SoundAlFormat {
    ALenum format;     /* the OpenAL format */
    int frequency;     /* samples per second */
    int block_bytes;   /* bytes of one frame, or of one compressed block */
    int block_samples; /* frames of one compressed block; 0 for uncompressed data */
    int int_bytes;     /* 3 or 4: integer samples converted to 32-bit float; 0: none */
    int channels;
};

/* Chooses the format for the open file; DSERR_BADFORMAT when the device cannot play it.
 * Needs the device's context to be current. */
HRESULT SoundFormatChoose(const WaveFile *wave, SoundAlFormat *out);
/* Bytes of the OpenAL data for `data_size` bytes of the file's data: whole frames or blocks,
 * widened to float where the format says so. */
size_t SoundFormatUploadSize(const SoundAlFormat *format, size_t data_size);
/* Converts the whole frames of integer data at `in` to floats at `out`. */
void SoundFormatIntToFloat(const SoundAlFormat *format, const guint8 *in, size_t in_size,
                           float *out);
