#pragma once

/* Reading RIFF WAVE sounds from a file, an embedded sound or a memory block, with a gain per
 * channel applied to the sample data on the way. */

#include "client/wav/status_codes.h"

#include <cstddef>
#include <cstdint>

/* Format tags. */
enum {
    WAVE_FORMAT_PCM = 0x0001,
    WAVE_FORMAT_ADPCM = 0x0002,
    WAVE_FORMAT_IEEE_FLOAT = 0x0003,
    WAVE_FORMAT_ALAW = 0x0006,
    WAVE_FORMAT_MULAW = 0x0007,
    WAVE_FORMAT_IMA_ADPCM = 0x0011,
    WAVE_FORMAT_EXTENSIBLE = 0xFFFE,
};

/* The format record in WAVEFORMATEX layout (18 bytes, no padding); extra_size bytes follow it
 * in the same allocation. */
#pragma pack(push, 1)
struct WaveFormatEx {
    uint16_t format_tag;
    uint16_t channels;
    uint32_t samples_per_sec;
    uint32_t avg_bytes_per_sec;
    uint16_t block_align;
    uint16_t bits_per_sample;
    uint16_t extra_size;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormatEx) == 18, "WAVEFORMATEX layout");

/* Chunk information: identifier, size, form type (RIFF and LIST only), offset of the chunk's
 * data from the start of the file or block, flags. */
struct WaveChunk {
    uint32_t id;
    uint32_t size;
    uint32_t form_type;
    uint64_t data_offset;
    uint32_t flags;
};

/* The buffered reader under a WaveFile, and libsndfile's decoder over it (internal). */
typedef struct WaveStream WaveStream;
typedef struct WaveDecoder WaveDecoder;

struct WaveFile {
    WaveFormatEx *format; /* owned, format_size bytes; null until the header is read */
    int format_size;      /* 18 + extra_size */
    WaveStream *file;     /* the open reader, or null */
    WaveChunk riff_chunk;
    WaveChunk data_chunk; /* size counts the data bytes not yet read */
    uint32_t data_size;   /* bytes of the whole 'data' chunk; 0 until opened */
    float gains[4];       /* channel positions 0 to 3; 1.0 each when created */
    int32_t sample_rate;  /* set by the output layer; not used here */
    WaveDecoder *decoder; /* null, or libsndfile decoding `file`: then format and data_size
                             describe the decoded frames, not the file */
};

/* A new WaveFile with gains 1.0 and nothing open, or null when memory runs out; release with
 * WaveFileDestroy. */
WaveFile *WaveFileNew();
/* Closes the file and frees the format record and the record itself. */
void WaveFileDestroy(WaveFile *wave);

/* Opens `path` for reading: header read, positioned at the first data byte, data_size set.
 * A path that names no readable file is looked up as an embedded sound ("WAVE", then "WAV"). */
HRESULT WaveFileOpen(WaveFile *wave, const char *path);
/* The same over a copy of `size` bytes at `data`. */
HRESULT WaveFileOpenMemory(WaveFile *wave, const void *data, size_t size);
/* The second chance for a file that the opens above or the output device refuse: libsndfile
 * decodes it, and the format record describes the decoded frames (16-bit PCM or 32-bit
 * float, the file's channels and rate). Reads then give whole frames only. */
HRESULT WaveFileOpenDecoded(WaveFile *wave, const char *path);
HRESULT WaveFileOpenMemoryDecoded(WaveFile *wave, const void *data, size_t size);
/* Reads and checks the RIFF header and the format record (used by the opens). */
HRESULT WaveFileReadHeader(WaveFile *wave);
/* Positions at the first byte of the sample data; the whole chunk counts as unread again. */
HRESULT WaveFileRewind(WaveFile *wave);
/* Reads up to `count` bytes of sample data into `destination`, gains applied; `*read` gets the
 * number of bytes read. */
HRESULT WaveFileRead(WaveFile *wave, void *destination, uint32_t count, uint32_t *read);
void WaveFileClose(WaveFile *wave);

/* Sample layout of the data as far as gains and the output device care. */
enum WaveSampleKind {
    WaveSampleOther = 0,   /* compressed or unknown: copied unchanged */
    WaveSampleInteger = 1, /* integer PCM; 8-bit unsigned, wider little-endian signed */
    WaveSampleFloat = 2,   /* IEEE float, little-endian */
};
/* The kind of the open file's samples, WAVE_FORMAT_EXTENSIBLE resolved to its sub-format. */
WaveSampleKind WaveFileSampleKind(const WaveFile *wave);
/* The format tag, WAVE_FORMAT_EXTENSIBLE resolved to its sub-format; 0 without a format. */
int WaveFileFormatTag(const WaveFile *wave);
