#pragma once

/* The reader under a WaveFile: one interface over a FILE * and over a block of memory, which
 * knows the real size of what it reads. */

#include "client/wav/wave_file.h"

#include <glib.h>

#include <cstddef>
#include <cstdint>

/* Opens a regular file for reading; null when it cannot be opened as one. */
WaveStream *WaveStreamOpenFile(const char *path);
/* Reads from `bytes`, keeping a reference to them. */
WaveStream *WaveStreamOpenBytes(GBytes *bytes);
void WaveStreamClose(WaveStream *stream);

/* Total bytes of the file or block. */
uint64_t WaveStreamSize(const WaveStream *stream);
uint64_t WaveStreamTell(const WaveStream *stream);
/* False when `offset` lies beyond the end or the seek fails. */
bool WaveStreamSeek(WaveStream *stream, uint64_t offset);
/* Reads up to `count` bytes; returns how many were read. */
size_t WaveStreamRead(WaveStream *stream, void *destination, size_t count);
/* Reads exactly `count` bytes or reports false. */
bool WaveStreamReadAll(WaveStream *stream, void *destination, size_t count);
