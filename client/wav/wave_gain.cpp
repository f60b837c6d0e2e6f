/*
 * Multiplies sample data by a gain for each channel, in two stages. WaveGainPlanMake turns a
 * WaveFile's format and gains into a plan, or returns false when the data can be copied as they
 * are; WaveGainScale then applies that plan to one buffer after another. 8-bit and 16-bit integers
 * and 32-bit floats of up to 8 channels go through ScaleBlocks, which uses the plan's table of
 * gains; other layouts go through ScaleFrames one sample at a time. No channel position is carried
 * from one call to the next, so callers must cut long data at frame boundaries.
 */
#include "client/wav/wave_gain.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstring>

/* Results are truncated toward zero and limited to the sample's range; the limits come first
 * so that a conversion to an integer never overflows (fmaxf also turns NaN into the floor). */
static inline float LimitF(float value, float low, float high)
{
    return fminf(fmaxf(value, low), high);
}

// Double is needed for the 32-bit limit: 2147483647 as a float rounds up to 2147483648, which no
// longer fits an int32.
static inline double LimitD(double value, double low, double high)
{
    return fmin(fmax(value, low), high);
}

// Each operation for ScaleFrames gives its sample width in kBytes and rewrites one sample in place
// in Apply.
struct Scale8 {
    static constexpr int kBytes = 1;
    static void Apply(guint8 *p, float gain)
    {
        // 8-bit samples are unsigned with silence at 128, so the gain acts on the distance from
        // 128. A sample of 200 at gain 0.5 gives 72 * 0.5 = 36 and is stored as 164; at gain 2 the
        // 144 is limited to 127 and stored as 255.
        float scaled = LimitF((float(p[0]) - 128.0f) * gain, -128.0f, 127.0f);
        p[0] = guint8(128 + int(scaled));
    }
};

struct Scale16 {
    static constexpr int kBytes = 2;
    static void Apply(guint8 *p, float gain)
    {
        // Putting the value together from bytes works at odd addresses and fixes the order as
        // little-endian.
        int16_t value = int16_t(p[0] | (p[1] << 8));
        int scaled = int(LimitF(float(value) * gain, -32768.0f, 32767.0f));
        p[0] = guint8(scaled & 0xFF);
        p[1] = guint8((scaled >> 8) & 0xFF);
    }
};

struct Scale24 {
    static constexpr int kBytes = 3;
    static void Apply(guint8 *p, float gain)
    {
        // The three bytes go into the top of the word so that the shift back down copies the sign
        // bit: FF FF FF becomes 0xFFFFFF00, that is -256, and then -1.
        int32_t value = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
        value >>= 8;
        int32_t scaled = int32_t(LimitD(double(value) * gain, -8388608.0, 8388607.0));
        p[0] = guint8(scaled & 0xFF);
        p[1] = guint8((scaled >> 8) & 0xFF);
        p[2] = guint8((scaled >> 16) & 0xFF);
    }
};

struct Scale32 {
    static constexpr int kBytes = 4;
    static void Apply(guint8 *p, float gain)
    {
        uint32_t bits =
            uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        int32_t value = int32_t(bits);
        // A float keeps only 24 significant bits and would alter large samples even at gain 1.0; a
        // double holds every int32 exactly.
        int32_t scaled = int32_t(LimitD(double(value) * gain, -2147483648.0, 2147483647.0));
        bits = uint32_t(scaled);
        p[0] = guint8(bits);
        p[1] = guint8(bits >> 8);
        p[2] = guint8(bits >> 16);
        p[3] = guint8(bits >> 24);
    }
};

/* IEEE samples (float or double), scaled in their own precision. */
template <typename Sample> struct ScaleReal {
    static constexpr int kBytes = sizeof(Sample);
    static void Apply(guint8 *p, float gain)
    {
        Sample value;
        // memcpy is used because p need not be aligned for Sample. The product is not limited, so
        // real samples may go beyond 1.0.
        memcpy(&value, p, sizeof value);
        value *= gain;
        memcpy(p, &value, sizeof value);
    }
};

/* Any frame width, one sample at a time, in place. */
template <typename Op> static void ScaleFrames(guint8 *p, size_t samples, const WaveGainPlan *plan)
{
    int channels = plan->channels;
    int position = 0;
    for (size_t i = 0; i < samples; ++i, p += Op::kBytes) {
        // Positions from 4 on have no gain of their own: in a 6-channel frame, positions 4 and 5
        // are scaled by 1.0.
        Op::Apply(p, position < 4 ? plan->gains[position] : 1.0f);
        if (++position == channels)
            position = 0;
    }
}

// Unlike LimitF, these comparisons let NaN through. The callers keep it out: WaveSaneGain tests
// for it first, and Block8 multiplies an integer sample by a gain that has been through
// WaveSaneGain.
static inline float Clamp(float value, float low, float high)
{
    value = value < low ? low : value;
    return value > high ? high : value;
}

/* The common widths in blocks that the compiler can vectorise: the samples are copied into a
 * local array, scaled against the block's table of gains and copied back. */
struct Block8 {
    typedef guint8 Sample;
    static Sample Scale(Sample value, float gain)
    {
        return Sample(128 + int(Clamp((float(value) - 128.0f) * gain, -128.0f, 127.0f)));
    }
};

struct Block16 {
    typedef int16_t Sample;
    static Sample Scale(Sample value, float gain)
    {
        // Converting before limiting relies on WaveSaneGain: the largest product is 32768 * 32768
        // = 1073741824, which fits an int32.
        int32_t scaled = int32_t(float(value) * gain);
        scaled = scaled < -32768 ? -32768 : scaled;
        return Sample(scaled > 32767 ? 32767 : scaled);
    }
};

struct BlockFloat {
    typedef float Sample;
    static Sample Scale(Sample value, float gain)
    {
        return value * gain;
    }
};

// Handles the rest after the whole blocks, so count must not exceed kWaveGainSpan. The local copy
// allows unaligned buffers and in equal to out.
template <typename Op>
static void ScaleSpan(const guint8 *in, guint8 *out, const float *gains, size_t count)
{
    typename Op::Sample samples[kWaveGainSpan];
    memcpy(samples, in, count * sizeof samples[0]);
    for (size_t i = 0; i < count; ++i)
        samples[i] = Op::Scale(samples[i], gains[i]);
    memcpy(out, samples, count * sizeof samples[0]);
}

/* A whole block; its fixed length lets the compiler vectorise even at -O2. */
template <typename Op> static void ScaleWholeSpan(const guint8 *in, guint8 *out, const float *gains)
{
    typename Op::Sample samples[kWaveGainSpan];
    memcpy(samples, in, sizeof samples);
    for (int i = 0; i < kWaveGainSpan; ++i)
        samples[i] = Op::Scale(samples[i], gains[i]);
    memcpy(out, samples, sizeof samples);
}

#if defined(__x86_64__)
/* 16-bit samples eight or sixteen at a time: the same truncation as Block16, and the pack's
 * saturation is its limit to the sample's range. */
static void Scale16Sse2(const guint8 *in, guint8 *out, const float *gains, int count)
{
    // Fewer than 8 remaining samples would be left unwritten, so count must be a multiple of 8.
    for (int i = 0; i + 8 <= count; i += 8, in += 16, out += 16) {
        __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        // Pairing each sample with itself and shifting right by 16 widens it with its sign: 0xFFFE
        // becomes 0xFFFEFFFE and then -2.
        __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(value, value), 16);
        __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(value, value), 16);
        __m128 scaled_low = _mm_mul_ps(_mm_cvtepi32_ps(low), _mm_loadu_ps(gains + i));
        __m128 scaled_high = _mm_mul_ps(_mm_cvtepi32_ps(high), _mm_loadu_ps(gains + i + 4));
        __m128i packed =
            _mm_packs_epi32(_mm_cvttps_epi32(scaled_low), _mm_cvttps_epi32(scaled_high));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), packed);
    }
}

__attribute__((target("avx2"))) static inline __m256i Scale16x16(const guint8 *p, __m256 gain_low,
                                                                 __m256 gain_high)
{
    __m256i low = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    __m256i high =
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16)));
    __m256 scaled_low = _mm256_mul_ps(_mm256_cvtepi32_ps(low), gain_low);
    __m256 scaled_high = _mm256_mul_ps(_mm256_cvtepi32_ps(high), gain_high);
    __m256i packed =
        _mm256_packs_epi32(_mm256_cvttps_epi32(scaled_low), _mm256_cvttps_epi32(scaled_high));
    // The pack works within each 128-bit half and leaves the quarters as low, high, low, high;
    // 0xD8 picks quarters 0, 2, 1, 3 to restore the sample order.
    return _mm256_permute4x64_epi64(packed, 0xD8);
}

// The target attribute enables AVX2 for this function alone, so it may be called only after the
// processor check in ScaleWholeSpan.
__attribute__((target("avx2"))) static void Scale16Avx2(const guint8 *in, guint8 *out,
                                                        const float *gains)
{
    int i = 0;
    for (; i + 16 <= kWaveGainSpan; i += 16, in += 32, out += 32) {
        __m256i scaled = Scale16x16(in, _mm256_loadu_ps(gains + i), _mm256_loadu_ps(gains + i + 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), scaled);
    }
    // 840 samples make 52 steps of 16, which cover 832; the last 8 go through the SSE2 loop.
    if (i < kWaveGainSpan)
        Scale16Sse2(in, out, gains + i, kWaveGainSpan - i);
}

template <> void ScaleWholeSpan<Block16>(const guint8 *in, guint8 *out, const float *gains)
{
    static_assert(kWaveGainSpan % 8 == 0, "whole vectors");
    // Being static, the result is kept and the processor is asked only once.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        Scale16Avx2(in, out, gains);
    else
        Scale16Sse2(in, out, gains, kWaveGainSpan);
}
#endif

template <typename Op>
static void ScaleBlocks(const guint8 *in, guint8 *out, size_t samples, const WaveGainPlan *plan)
{
    constexpr size_t kStep = kWaveGainSpan * sizeof(typename Op::Sample);
    // With 2000 samples, two blocks of 840 are scaled here and ScaleSpan takes the other 320.
    for (; samples >= kWaveGainSpan; samples -= kWaveGainSpan, in += kStep, out += kStep)
        ScaleWholeSpan<Op>(in, out, plan->span);
    if (samples)
        ScaleSpan<Op>(in, out, plan->span, samples);
}

/* A gain that is not a number counts as 0, and a huge one is limited, so that every scaled
 * sample is a finite number that fits an int32 before it is limited to its range. */
static float WaveSaneGain(float gain)
{
    if (!(gain == gain))
        return 0.0f;
    return Clamp(gain, -32768.0f, 32768.0f);
}

// The plan is meant for use only after a true result; on false it may be untouched or partly
// filled.
bool WaveGainPlanMake(const WaveFile *wave, WaveGainPlan *plan)
{
    if (!wave || !wave->format || !plan)
        return false;
    memset(plan, 0, sizeof *plan);
    plan->kind = WaveFileSampleKind(wave);
    plan->channels = wave->format->channels;
    // Rounds up to whole bytes: 12 bits take 2 bytes and 20 bits take 3.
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
        plan->gains[k] = WaveSaneGain(wave->gains[k]);
        // Gains of channels that the file lacks do not count: a mono file with gains 1.0 and 0.5
        // is still copied unchanged.
        if (k < plan->channels && plan->gains[k] != 1.0f)
            unity = false;
    }
    for (int i = 0; i < kWaveGainSpan; ++i) {
        int position = i % plan->channels;
        plan->span[i] = position < 4 ? plan->gains[position] : 1.0f;
    }
    return !unity;
}

size_t WaveGainFrameBytes(const WaveGainPlan *plan)
{
    return plan ? size_t(plan->channels) * size_t(plan->sample_bytes) : 0;
}

// The widths handled here match those WaveGainPlanMake accepts: 4 or 8 bytes for floats, 1 to 4
// for integers.
static void ScaleEachSample(const WaveGainPlan *plan, guint8 *data, size_t samples)
{
    if (plan->kind == WaveSampleFloat) {
        if (plan->sample_bytes == 4)
            ScaleFrames<ScaleReal<float>>(data, samples, plan);
        else if (plan->sample_bytes == 8)
            ScaleFrames<ScaleReal<double>>(data, samples, plan);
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

void WaveGainScale(const WaveGainPlan *plan, const guint8 *in, guint8 *out, size_t length)
{
    if (!plan || !in || !out || plan->sample_bytes < 1)
        return;
    size_t samples = length / size_t(plan->sample_bytes);
    size_t whole = samples * size_t(plan->sample_bytes);
    // Beyond 8 channels a block may end inside a frame: 840 leaves 3 over with 9 channels, so the
    // next block would take its gains from the wrong positions. ScaleFrames counts positions
    // itself and has no such limit.
    bool vector = plan->channels <= 8 && plan->sample_bytes <= 4;
    if (vector && plan->kind == WaveSampleFloat && plan->sample_bytes == 4)
        ScaleBlocks<BlockFloat>(in, out, samples, plan);
    else if (vector && plan->kind == WaveSampleInteger && plan->sample_bytes == 1)
        ScaleBlocks<Block8>(in, out, samples, plan);
    else if (vector && plan->kind == WaveSampleInteger && plan->sample_bytes == 2)
        ScaleBlocks<Block16>(in, out, samples, plan);
    else {
        /* The other widths are scaled one sample at a time where they lie. */
        if (in != out)
            memmove(out, in, whole);
        ScaleEachSample(plan, out, samples);
    }
    // For 7 bytes of 16-bit data, three samples are scaled and the seventh byte is copied; in
    // place it is already where it belongs.
    if (in != out && whole < length)
        memmove(out + whole, in + whole, length - whole);
}
