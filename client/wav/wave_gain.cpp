#include "client/wav/wave_gain.h"

#include <cmath>
#include <cstdint>
#include <cstring>

/* Results are truncated toward zero and limited to the sample's range; the limits come first
 * so that a conversion to an integer never overflows (fmaxf also turns NaN into the floor). */
static inline float LimitF(float value, float low, float high)
{
    return fminf(fmaxf(value, low), high);
}

static inline double LimitD(double value, double low, double high)
{
    return fmin(fmax(value, low), high);
}

struct Scale8 {
    static constexpr int bytes = 1;
    static void Apply(guint8 *p, float gain)
    {
        float scaled = LimitF((float(p[0]) - 128.0f) * gain, -128.0f, 127.0f);
        p[0] = guint8(128 + int(scaled));
    }
};

struct Scale16 {
    static constexpr int bytes = 2;
    static void Apply(guint8 *p, float gain)
    {
        int16_t value = int16_t(p[0] | (p[1] << 8));
        int scaled = int(LimitF(float(value) * gain, -32768.0f, 32767.0f));
        p[0] = guint8(scaled & 0xFF);
        p[1] = guint8((scaled >> 8) & 0xFF);
    }
};

struct Scale24 {
    static constexpr int bytes = 3;
    static void Apply(guint8 *p, float gain)
    {
        int32_t value = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
        value >>= 8;
        int32_t scaled = int32_t(LimitD(double(value) * gain, -8388608.0, 8388607.0));
        p[0] = guint8(scaled & 0xFF);
        p[1] = guint8((scaled >> 8) & 0xFF);
        p[2] = guint8((scaled >> 16) & 0xFF);
    }
};

struct Scale32 {
    static constexpr int bytes = 4;
    static void Apply(guint8 *p, float gain)
    {
        uint32_t bits =
            uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        int32_t value = int32_t(bits);
        int32_t scaled = int32_t(LimitD(double(value) * gain, -2147483648.0, 2147483647.0));
        bits = uint32_t(scaled);
        p[0] = guint8(bits);
        p[1] = guint8(bits >> 8);
        p[2] = guint8(bits >> 16);
        p[3] = guint8(bits >> 24);
    }
};

struct ScaleFloat {
    static constexpr int bytes = 4;
    static void Apply(guint8 *p, float gain)
    {
        float value;
        memcpy(&value, p, sizeof value);
        value *= gain;
        memcpy(p, &value, sizeof value);
    }
};

struct ScaleDouble {
    static constexpr int bytes = 8;
    static void Apply(guint8 *p, float gain)
    {
        double value;
        memcpy(&value, p, sizeof value);
        value *= gain;
        memcpy(p, &value, sizeof value);
    }
};

/* Frames of 1, 2, 4 or 8 channels repeat their gains every 8 samples; blocks of 8 samples with
 * a fixed gain pattern let the compiler vectorise the loop. */
template <typename Op> static void ScalePattern(guint8 *p, size_t samples, const float *pattern)
{
    size_t i = 0;
    for (; i + 8 <= samples; i += 8, p += 8 * Op::bytes) {
        for (int j = 0; j < 8; ++j)
            Op::Apply(p + j * Op::bytes, pattern[j]);
    }
    for (int j = 0; i < samples; ++i, ++j, p += Op::bytes)
        Op::Apply(p, pattern[j]);
}

template <typename Op> static void ScaleFrames(guint8 *p, size_t samples, const WaveGainPlan *plan)
{
    int channels = plan->channels;
    if (channels == 1 || channels == 2 || channels == 4 || channels == 8) {
        float pattern[8];
        for (int j = 0; j < 8; ++j) {
            int position = j % channels;
            pattern[j] = position < 4 ? plan->gains[position] : 1.0f;
        }
        ScalePattern<Op>(p, samples, pattern);
        return;
    }
    int position = 0;
    for (size_t i = 0; i < samples; ++i, p += Op::bytes) {
        Op::Apply(p, position < 4 ? plan->gains[position] : 1.0f);
        if (++position == channels)
            position = 0;
    }
}

bool WaveGainPlanMake(const WaveFile *wave, WaveGainPlan *plan)
{
    if (!wave || !wave->format || !plan)
        return false;
    memset(plan, 0, sizeof *plan);
    plan->kind = WaveFileSampleKind(wave);
    plan->channels = wave->format->channels;
    plan->sample_bytes = (wave->format->bits_per_sample + 7) / 8;
    if (plan->channels < 1 || plan->sample_bytes < 1)
        return false;
    bool integer = plan->kind == WaveSampleInteger && plan->sample_bytes <= 4;
    bool real =
        plan->kind == WaveSampleFloat && (plan->sample_bytes == 4 || plan->sample_bytes == 8);
    if (!integer && !real)
        return false;
    bool unity = true;
    for (int k = 0; k < 4; ++k) {
        plan->gains[k] = wave->gains[k];
        if (k < plan->channels && wave->gains[k] != 1.0f)
            unity = false;
    }
    return !unity;
}

size_t WaveGainFrameBytes(const WaveGainPlan *plan)
{
    return plan ? size_t(plan->channels) * size_t(plan->sample_bytes) : 0;
}

void WaveGainApply(const WaveGainPlan *plan, guint8 *data, size_t length)
{
    if (!plan || !data || plan->sample_bytes < 1)
        return;
    size_t samples = length / size_t(plan->sample_bytes);
    if (plan->kind == WaveSampleFloat) {
        if (plan->sample_bytes == 4)
            ScaleFrames<ScaleFloat>(data, samples, plan);
        else if (plan->sample_bytes == 8)
            ScaleFrames<ScaleDouble>(data, samples, plan);
        return;
    }
    switch (plan->sample_bytes) {
    case 1:
        ScaleFrames<Scale8>(data, samples, plan);
        break;
    case 2:
        ScaleFrames<Scale16>(data, samples, plan);
        break;
    case 3:
        ScaleFrames<Scale24>(data, samples, plan);
        break;
    case 4:
        ScaleFrames<Scale32>(data, samples, plan);
        break;
    }
}
