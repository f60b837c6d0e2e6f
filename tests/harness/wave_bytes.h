#pragma once

/* RIFF WAVE files built byte by byte for the tests and benchmarks: chunks, the format record,
 * integer and float PCM samples, tones, and writing a file too large to build in memory. */

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

void BytesAppend(Bytes &out, const Bytes &more);
Bytes Cat(std::initializer_list<Bytes> parts);

Bytes Le16(uint32_t value);
Bytes Le32(uint32_t value);
Bytes FourCC(const char *id);

/* A chunk with its header; `declared` overrides the size field, `pad` adds the pad byte of an
 * odd-sized body. */
Bytes Chunk(const char *id, const Bytes &body, bool pad = true, int64_t declared = -1);
/* 'RIFF' chunk of form `form` around `chunks`; `extra` adds to the declared size. */
Bytes Riff(const Bytes &chunks, const char *form = "WAVE", int64_t extra = 0);

/* The 16 fixed bytes of a format record; `block_align` defaults to whole bytes per frame. */
Bytes FmtFields(int tag, int channels, int rate, int bits, int block_align = -1);

/* A plain file: 'fmt ' then 'data'. */
Bytes WaveOf(const Bytes &fmt, const Bytes &data);
/* The bytes of WaveOf(fmt, data) that come before the samples, for `data_bytes` of data. */
Bytes WaveHeader(const Bytes &fmt, uint32_t data_bytes);
Bytes PcmWave(int channels, int rate, int bits, const Bytes &data);

/* `frames` samples of a sine of `frequency` at `amplitude` (-1..1); frequency 0 is silence. */
std::vector<double> Sine(double frequency, int rate, int frames, double amplitude = 0.5);
/* Interleaves `samples` into `channels` channels and encodes them as integer PCM of `bits`
 * (8, 16, 24 or 32) or, with `real`, as 32-bit floats. */
Bytes EncodePcm(const std::vector<double> &samples, int channels, int bits, bool real = false);
/* An integer PCM file with `samples` (-1..1) on every channel. */
Bytes ToneWave(int channels, int rate, int bits, const std::vector<double> &samples);

/* Writes a file of format `fmt` whose 'data' chunk holds `data_bytes` bytes: `block` over
 * and over, the last copy cut to fit. */
bool WaveWriteRepeated(const std::string &path, const Bytes &fmt, uint32_t data_bytes,
                       const Bytes &block);
