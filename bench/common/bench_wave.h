#pragma once

#include <glib.h>

#include <cstdint>
#include <string>
#include <vector>

/* Writes a 16-bit stereo 44100 Hz WAVE file whose 'data' chunk holds `data_bytes` bytes:
 * `block` over and over (the last copy cut to fit). */
bool BenchWriteWave(const std::string &path, uint32_t data_bytes,
                    const std::vector<guint8> &block);

/* Stores `value` little-endian. */
void BenchLe16(guint8 *p, uint32_t value);
void BenchLe32(guint8 *p, uint32_t value);
