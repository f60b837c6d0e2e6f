#pragma once

/* The second chance for WAVE files that the RIFF reader or the output device refuses:
 * libsndfile decodes them to 16-bit integer frames (integer and compressed sources) or to
 * 32-bit float frames (float sources), in the machine's byte order. */

#include "client/wav/wave_file.h"

#include <cstddef>
#include <cstdint>

/* Decoded data may be this many times the size of the file, and no more: GSM 6.10, the
 * codec that expands most among those found in WAVE files, stays below 10. */
constexpr int kWaveDecodeMaxRatio = 16;

typedef struct WaveDecoder WaveDecoder;

/* Decodes the WAVE file read by `stream`, which the decoder borrows and the caller closes
 * after the decoder. Null when libsndfile refuses it, when it is not of the WAVE family, or
 * when its decoded frames would exceed the limits above. Release with WaveDecoderClose. */
WaveDecoder *WaveDecoderOpen(WaveStream *stream);
void WaveDecoderClose(WaveDecoder *decoder);

/* Fills `format` (18 bytes, no extra) with the layout of the decoded frames. */
void WaveDecoderFormat(const WaveDecoder *decoder, WaveFormatEx *format);
/* Bytes of all decoded frames. */
uint32_t WaveDecoderDataSize(const WaveDecoder *decoder);
/* Goes back to the first frame. */
bool WaveDecoderRewind(WaveDecoder *decoder);
/* Decodes up to `frames` frames into `destination`; returns how many were decoded. */
size_t WaveDecoderRead(WaveDecoder *decoder, void *destination, size_t frames);
/* Bytes of one decoded frame. */
size_t WaveDecoderFrameBytes(const WaveDecoder *decoder);
