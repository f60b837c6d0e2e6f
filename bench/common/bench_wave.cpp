/*
 * Lays out a 44-byte PCM header in memory through the two little-endian helpers, with both chunk
 * sizes computed up front, so the file is written front to back and nothing is patched afterwards.
 */
#include "bench/common/bench_wave.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

void BenchLe16(guint8 *p, uint32_t value)
{
    p[0] = guint8(value);
    p[1] = guint8(value >> 8);
}

void BenchLe32(guint8 *p, uint32_t value)
{
    BenchLe16(p, value);
    BenchLe16(p + 2, value >> 16);
}

bool BenchWriteWave(const std::string &path, uint32_t data_bytes,
                    const std::vector<guint8> &block)
{
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    guint8 header[44];
    memcpy(header, "RIFF", 4);
    BenchLe32(header + 4, 36 + data_bytes);
    memcpy(header + 8, "WAVEfmt ", 8);
    BenchLe32(header + 16, 16);
    BenchLe16(header + 20, 1);
    BenchLe16(header + 22, 2);
    BenchLe32(header + 24, 44100);
    BenchLe32(header + 28, 44100 * 4);
    BenchLe16(header + 32, 4);
    BenchLe16(header + 34, 16);
    memcpy(header + 36, "data", 4);
    BenchLe32(header + 40, data_bytes);
    // An empty block fails here before any byte is written; the loop below would otherwise advance
    // by 0 bytes each time.
    bool ok = !block.empty() && fwrite(header, 1, sizeof header, fp) == sizeof header;
    for (uint32_t done = 0; ok && done < data_bytes;) {
        size_t step = std::min<size_t>(block.size(), data_bytes - done);
        ok = fwrite(block.data(), 1, step, fp) == step;
        done += uint32_t(step);
    }
    // Closing comes first so that it happens after a failed write too, and an error while flushing
    // buffered data counts as failure.
    return fclose(fp) == 0 && ok;
}
