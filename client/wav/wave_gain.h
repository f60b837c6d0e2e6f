#pragma once

/* Scaling sample data by the gain of each channel position. */

#include "client/wav/wave_file.h"

#include <glib.h>

#include <cstddef>

/* Samples scaled per block: 840 is a multiple of every frame width from 1 to 8 channels, so
 * every block starts at a frame and one table of gains serves all blocks. */
constexpr int kWaveGainSpan = 840;

struct WaveGainPlan {
    WaveSampleKind kind;
    int sample_bytes;          /* bytes of one sample */
    int channels;              /* samples of one frame */
    float gains[4];            /* positions 0 to 3; later positions keep 1.0 */
    float span[kWaveGainSpan]; /* the gain of each sample of a block (up to 8 channels) */
};

/* Plans the scaling of `wave`'s data; false when its data are to be copied unchanged (no
 * format, a compressed or unknown format, or every gain 1.0). */
bool WaveGainPlanMake(const WaveFile *wave, WaveGainPlan *plan);
/* Bytes of one frame. */
size_t WaveGainFrameBytes(const WaveGainPlan *plan);
/* Scales `length` bytes from `in` into `out` (which may be `in`; the blocks must not overlap
 * otherwise); they start at the first byte of a frame, and bytes of a last sample that is not
 * whole are copied as they are. */
void WaveGainScale(const WaveGainPlan *plan, const guint8 *in, guint8 *out, size_t length);
