/*
 * Builds RIFF WAVE files as byte vectors from the small end up: little-endian numbers and
 * four-byte ids make chunks, and chunks make files. Chunk and Riff let a caller declare sizes that
 * disagree with the content, while WaveHeader derives them from the data size. Samples start as
 * doubles, which EncodePcm turns into bytes. WaveWriteRepeated puts the same header in front of
 * data that it streams to disk.
 */
#include "tests/harness/wave_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

void BytesAppend(Bytes &out, const Bytes &more)
{
    out.insert(out.end(), more.begin(), more.end());
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &part : parts)
        BytesAppend(out, part);
    return out;
}

Bytes Le16(uint32_t value)
{
    return {uint8_t(value), uint8_t(value >> 8)};
}

Bytes Le32(uint32_t value)
{
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

Bytes FourCC(const char *id)
{
    // Takes exactly four characters and no terminator, so shorter names bring their own padding,
    // as in "fmt ".
    return Bytes(id, id + 4);
}

Bytes Chunk(const char *id, const Bytes &body, bool pad, int64_t declared)
{
    Bytes out = FourCC(id);
    BytesAppend(out, Le32(declared >= 0 ? uint32_t(declared) : uint32_t(body.size())));
    BytesAppend(out, body);
    // The pad byte follows the real body size and is not counted in the size field: by default a
    // body of 3 bytes declares 3 and takes 12 with its header.
    if (pad && body.size() % 2)
        out.push_back(0);
    return out;
}

Bytes Riff(const Bytes &chunks, const char *form, int64_t extra)
{
    Bytes body = FourCC(form);
    BytesAppend(body, chunks);
    Bytes out = FourCC("RIFF");
    BytesAppend(out, Le32(uint32_t(int64_t(body.size()) + extra)));
    BytesAppend(out, body);
    return out;
}

Bytes FmtFields(int tag, int channels, int rate, int bits, int block_align)
{
    // Bits round up to whole bytes: two channels of 24 bits give 2 * 3 = 6, and at 44100 frames a
    // second the byte rate below is 264600.
    if (block_align < 0)
        block_align = channels * ((bits + 7) / 8);
    Bytes out = Le16(uint32_t(tag));
    BytesAppend(out, Le16(uint32_t(channels)));
    BytesAppend(out, Le32(uint32_t(rate)));
    BytesAppend(out, Le32(uint32_t(rate * block_align)));
    BytesAppend(out, Le16(uint32_t(block_align)));
    BytesAppend(out, Le16(uint32_t(bits)));
    return out;
}

Bytes WaveHeader(const Bytes &fmt, uint32_t data_bytes)
{
    Bytes format = Chunk("fmt ", fmt);
    /* 'WAVE', the format chunk, the data chunk's header, its data and pad byte. */
    uint32_t riff_size = uint32_t(4 + format.size() + 8) + data_bytes + data_bytes % 2;
    Bytes out = Cat({FourCC("RIFF"), Le32(riff_size), FourCC("WAVE"), format, FourCC("data")});
    BytesAppend(out, Le32(data_bytes));
    return out;
}

Bytes WaveOf(const Bytes &fmt, const Bytes &data)
{
    Bytes out = WaveHeader(fmt, uint32_t(data.size()));
    BytesAppend(out, data);
    if (data.size() % 2)
        out.push_back(0);
    return out;
}

Bytes PcmWave(int channels, int rate, int bits, const Bytes &data)
{
    return WaveOf(FmtFields(1, channels, rate, bits), data);
}

std::vector<double> Sine(double frequency, int rate, int frames, double amplitude)
{
    std::vector<double> out(static_cast<size_t>(std::max(frames, 0)));
    for (int i = 0; i < frames; ++i)
        out[size_t(i)] = amplitude * sin(2 * M_PI * frequency * i / rate);
    return out;
}

static void EncodeSample(Bytes &out, double s, int bits, bool real)
{
    if (real) {
        float f = float(s);
        uint32_t u;
        memcpy(&u, &f, 4);
        BytesAppend(out, Le32(u));
    } else if (bits == 8) {
        // 8-bit WAVE samples are unsigned around 128: -1, 0 and 1 become 1, 128 and 255.
        out.push_back(uint8_t(lround(128 + s * 127)));
    } else {
        // Wider samples are signed and scaled to the largest positive value: 0.5 at 16 bits is
        // 16383.5, rounded to 16384 and written as the bytes 00 40.
        int64_t v = llround(s * double((int64_t(1) << (bits - 1)) - 1));
        for (int b = 0; b < bits / 8; ++b)
            out.push_back(uint8_t(uint64_t(v) >> (8 * b)));
    }
}

Bytes EncodePcm(const std::vector<double> &samples, int channels, int bits, bool real)
{
    Bytes out;
    for (double s : samples)
        for (int c = 0; c < channels; ++c)
            EncodeSample(out, s, bits, real);
    return out;
}

Bytes ToneWave(int channels, int rate, int bits, const std::vector<double> &samples)
{
    return PcmWave(channels, rate, bits, EncodePcm(samples, channels, bits));
}

bool WaveWriteRepeated(const std::string &path, const Bytes &fmt, uint32_t data_bytes,
                       const Bytes &block)
{
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    Bytes header = WaveHeader(fmt, data_bytes);
    // An empty block is refused because its steps of 0 bytes would never finish the loop.
    bool ok = !block.empty() && fwrite(header.data(), 1, header.size(), fp) == header.size();
    for (uint32_t done = 0; ok && done < data_bytes;) {
        size_t step = std::min<size_t>(block.size(), data_bytes - done);
        ok = fwrite(block.data(), 1, step, fp) == step;
        done += uint32_t(step);
    }
    if (ok && data_bytes % 2)
        ok = fputc(0, fp) == 0;
    // fclose comes first so that the file is closed after a failed write too. Its result counts
    // because buffered bytes may fail to be written only then.
    return fclose(fp) == 0 && ok;
}
