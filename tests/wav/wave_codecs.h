/*
 * Builds byte strings in memory: format records that go past the plain fields, and companded or
 * ADPCM sample data made from 16-bit samples. ToInt16 turns floating-point samples into the input
 * the encoders take, and FmtEx wraps extra bytes, such as those of MsAdpcmExtra, into a record. No
 * function keeps state between calls. EncodeMsAdpcm and MsAdpcmExtra must be given the same
 * block_align, because both derive the samples per block from it.
 */
#pragma once

/* The compressed and extended WAVE formats for the tests: their format records and sample
 * encoders, on top of the plain RIFF builders of the harness. */

#include "tests/harness/wave_bytes.h"

#include <cmath>
#include <cstdint>
#include <vector>

/* A format record with an extra size and extra bytes (any tag but PCM). */
inline Bytes FmtEx(int tag, int channels, int rate, int bits, int block_align, const Bytes &extra)
{
    /* The extra size is a 16-bit field, so `extra` must stay below 65536 bytes. Five extra bytes
       give a record of 16 + 2 + 5 = 23. */
    Bytes out = FmtFields(tag, channels, rate, bits, block_align);
    BytesAppend(out, Le16(uint32_t(extra.size())));
    BytesAppend(out, extra);
    return out;
}

/* WAVE_FORMAT_EXTENSIBLE with the sub-format `sub_tag`. */
inline Bytes FmtExtensible(int sub_tag, int channels, int rate, int bits)
{
    /* The 22 extra bytes are the valid bits per sample, a channel mask of 0 and a 16-byte GUID,
       whose first two bytes carry sub_tag. */
    Bytes extra = Le16(uint32_t(bits));
    BytesAppend(extra, Le32(0));
    BytesAppend(extra, Le16(uint32_t(sub_tag)));
    BytesAppend(extra, {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38,
                        0x9B, 0x71});
    return FmtEx(0xFFFE, channels, rate, bits, channels * bits / 8, extra);
}

/* The bias ensures that bit 7 or a higher one is set, and the top bit's position gives the
   exponent: bit 14 means 7, bit 7 means 0. The clip keeps the biased sum within 32767. For 1000
   the sum is 1132, exponent 3, mantissa 1, and the inverted byte is 0xCE. */
inline uint8_t EncodeMulaw(int16_t sample)
{
    const int bias = 0x84, clip = 32635;
    int sign = sample < 0 ? 0x80 : 0;
    int magnitude = sample < 0 ? -int(sample) : sample;
    if (magnitude > clip)
        magnitude = clip;
    magnitude += bias;
    int exponent = 7;
    for (int mask = 0x4000; !(magnitude & mask) && exponent > 0; mask >>= 1)
        --exponent;
    int mantissa = (magnitude >> (exponent + 3)) & 0x0F;
    return uint8_t(~(sign | exponent << 4 | mantissa));
}

/* Negative samples map to -sample - 1, so -32768 becomes 32767. Exponents 0 and 1 both shift by 4,
   as magnitudes below 256 have no leading bit to drop. For 1000 the exponent is 2, the mantissa
   15, and 0xAF ^ 0x55 gives 0xFA. */
inline uint8_t EncodeAlaw(int16_t sample)
{
    int sign = sample >= 0 ? 0x80 : 0;
    int magnitude = sample >= 0 ? sample : -int(sample) - 1;
    if (magnitude > 32767)
        magnitude = 32767;
    int exponent = 7;
    for (int mask = 0x4000; !(magnitude & mask) && exponent > 0; mask >>= 1)
        --exponent;
    int mantissa = (magnitude >> (exponent ? exponent + 3 : 4)) & 0x0F;
    return uint8_t((sign | exponent << 4 | mantissa) ^ 0x55);
}

/* Samples must lie within -1 to 1, as nothing is clamped. Halves round away from zero: 0.5 becomes
   16384. */
inline std::vector<int16_t> ToInt16(const std::vector<double> &samples)
{
    std::vector<int16_t> out;
    for (double s : samples)
        out.push_back(int16_t(lround(s * 32767)));
    return out;
}

/* Mono IMA ADPCM in blocks of `block_align` bytes (a header of 4 bytes, then 2 samples per
 * byte, low nibble first). */
inline Bytes EncodeImaAdpcm(const std::vector<int16_t> &samples, int block_align)
{
    static const int steps[89] = {
        7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
        25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
        88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
        307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
        1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
        3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
        12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    static const int index_table[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
    size_t per_block = size_t(block_align - 4) * 2 + 1;
    Bytes out;
    /* The step index carries over from block to block and each header records it; only the
       predictor restarts from a raw sample. A tail shorter than per_block is dropped. */
    int index = 0;
    for (size_t first = 0; first + per_block <= samples.size(); first += per_block) {
        int predicted = samples[first];
        BytesAppend(out, Le16(uint16_t(predicted)));
        out.push_back(uint8_t(index));
        out.push_back(0);
        uint8_t byte = 0;
        for (size_t i = 1; i < per_block; ++i) {
            int step = steps[index];
            int diff = samples[first + i] - predicted;
            int nibble = 0;
            if (diff < 0) {
                nibble = 8;
                diff = -diff;
            }
            /* delta repeats what a decoder rebuilds from the nibble, so coding errors do not pile
               up. With step 7 and a difference of 10, the nibble is 6, delta is 7 + 3 = 10 and the
               index rises by 6. */
            int delta = step >> 3;
            if (diff >= step) {
                nibble |= 4;
                diff -= step;
                delta += step;
            }
            if (diff >= step >> 1) {
                nibble |= 2;
                diff -= step >> 1;
                delta += step >> 1;
            }
            if (diff >= step >> 2) {
                nibble |= 1;
                delta += step >> 2;
            }
            predicted += (nibble & 8) ? -delta : delta;
            predicted = predicted < -32768 ? -32768 : predicted > 32767 ? 32767 : predicted;
            index += index_table[nibble];
            index = index < 0 ? 0 : index > 88 ? 88 : index;
            if (i % 2)
                byte = uint8_t(nibble);
            else
                out.push_back(uint8_t(byte | nibble << 4));
        }
    }
    return out;
}

/* Mono MS ADPCM in blocks of `block_align` bytes, every block with predictor 0. */
inline Bytes EncodeMsAdpcm(const std::vector<int16_t> &samples, int block_align)
{
    static const int adapt[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                  768, 614, 512, 409, 307, 230, 230, 230};
    size_t per_block = size_t(block_align - 7) * 2 + 2;
    Bytes out;
    for (size_t first = 0; first + per_block <= samples.size(); first += per_block) {
        int delta = 16;
        int sample2 = samples[first], sample1 = samples[first + 1];
        out.push_back(0);
        BytesAppend(out, Le16(uint16_t(delta)));
        BytesAppend(out, Le16(uint16_t(sample1)));
        BytesAppend(out, Le16(uint16_t(sample2)));
        uint8_t byte = 0;
        for (size_t i = 2; i < per_block; ++i) {
            int predicted = (sample1 * 256 + sample2 * 0) >> 8;
            int diff = samples[first + i] - predicted;
            int nibble = int(lround(double(diff) / delta));
            nibble = nibble < -8 ? -8 : nibble > 7 ? 7 : nibble;
            int value = predicted + nibble * delta;
            value = value < -32768 ? -32768 : value > 32767 ? 32767 : value;
            sample2 = sample1;
            sample1 = value;
            /* The mask maps negative nibbles to the table's upper half, -1 to entry 15. From delta
               16, a difference of 100 gives nibble 6, a change of 96 and a next delta of 512 * 16
               / 256 = 32. */
            delta = adapt[nibble & 0x0F] * delta >> 8;
            if (delta < 16)
                delta = 16;
            if (i % 2 == 0)
                byte = uint8_t((nibble & 0x0F) << 4);
            else
                out.push_back(uint8_t(byte | (nibble & 0x0F)));
        }
    }
    return out;
}

/* The standard coefficient table that an MS ADPCM format record carries. */
inline Bytes MsAdpcmExtra(int block_align)
{
    static const int16_t coefficients[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                               {240, 0}, {460, -208}, {392, -232}};
    /* Blocks of 256 bytes hold 500 samples: two in the header and two in each of the other 249
       bytes. */
    Bytes extra = Le16(uint32_t((block_align - 7) * 2 + 2));
    BytesAppend(extra, Le16(7));
    for (const auto &pair : coefficients) {
        BytesAppend(extra, Le16(uint16_t(pair[0])));
        BytesAppend(extra, Le16(uint16_t(pair[1])));
    }
    return extra;
}
