#pragma once

/* Which OpenAL buffer format plays a WAVE file's data, and how the data get there. */

#include "client/wav/wave_file.h"

#include <AL/al.h>
#include <glib.h>

#include <cstddef>

/* More channels than the largest speaker layout are mixed down to stereo. */
constexpr int kSoundMaxChannels = 8;

struct SoundAlFormat {
    ALenum format;     /* the OpenAL format */
    int frequency;     /* samples per second */
    int block_bytes;   /* bytes of one frame, or of one compressed block */
    int block_samples; /* frames of one compressed block; 0 for uncompressed data */
    int channels;      /* the file's channels */
    int sample_bytes;  /* bytes of one of the file's samples; 0 for compressed data */
    int real;          /* the file's samples are floats */
    int al_channels;   /* channels of the OpenAL format: 3 play as quad with a silent fourth,
                          5 as 5.1 with a silent LFE, more than 8 as stereo */
    int al_bytes;      /* bytes of one OpenAL sample (24- and 32-bit integers become float);
                          0 for compressed data */
};

/* Chooses the format for the open file; DSERR_BADFORMAT when the device cannot play it.
 * Needs the device's context to be current. */
HRESULT SoundFormatChoose(const WaveFile *wave, SoundAlFormat *out);
/* Whether the file's data must be converted (SoundFormatConvert) on their way to OpenAL. */
bool SoundFormatConverts(const SoundAlFormat *format);
/* Bytes of the OpenAL data for `data_size` bytes of the file's data: whole frames or blocks,
 * in the OpenAL format's layout. */
size_t SoundFormatUploadSize(const SoundAlFormat *format, size_t data_size);
/* Converts the whole frames of the file's data at `in` to the OpenAL layout at `out`;
 * returns the bytes written. */
size_t SoundFormatConvert(const SoundAlFormat *format, const guint8 *in, size_t in_size,
                          guint8 *out);

/* Opens `path` into `wave` the way the output plays it: the RIFF reader first, and
 * libsndfile's decoding when the reader or the device refuses the file; `format` gets the
 * OpenAL format. Refuses at once (E_OUTOFMEMORY) a sound larger than one OpenAL buffer. */
HRESULT SoundFormatOpenWave(WaveFile *wave, const char *path, SoundAlFormat *format);
/* Reads the whole sound from its first frame into `out`, `upload` bytes in the OpenAL
 * layout (SoundFormatUploadSize of the data size), gains applied; what the file lacks is
 * silence. */
HRESULT SoundFormatReadSound(WaveFile *wave, const SoundAlFormat *format, guint8 *out,
                             size_t upload);
