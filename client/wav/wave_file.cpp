#include "client/wav/wave_file.h"

#include "client/wav/wave_decoder.h"
#include "client/wav/wave_gain.h"
#include "client/wav/wave_stream.h"
#include "platform/resources.h"

#include <glib.h>

#include <cstring>

/* More channels than any speaker layout has: such a count only comes from a damaged file. */
constexpr int kWaveMaxChannels = 64;
/* Sample data to be scaled are read in blocks of this size, which stay in the cache while
 * they are scaled into the destination, so the destination is written once. Data copied as
 * they are go straight to the destination in one read. */
constexpr size_t kWaveReadBlock = 256 * 1024;

constexpr uint32_t WaveFourCC(char a, char b, char c, char d)
{
    return uint32_t(guint8(a)) | uint32_t(guint8(b)) << 8 | uint32_t(guint8(c)) << 16 |
           uint32_t(guint8(d)) << 24;
}

constexpr uint32_t kWaveIdRiff = WaveFourCC('R', 'I', 'F', 'F');
constexpr uint32_t kWaveIdWave = WaveFourCC('W', 'A', 'V', 'E');
constexpr uint32_t kWaveIdFmt = WaveFourCC('f', 'm', 't', ' ');
constexpr uint32_t kWaveIdData = WaveFourCC('d', 'a', 't', 'a');

/* The sub-format GUID of WAVE_FORMAT_EXTENSIBLE after its leading format tag. */
constexpr guint8 kWaveSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                           0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
/* Offset of the sub-format within the extra bytes of an extensible format record. */
constexpr int kWaveSubformatOffset = 6;

static uint16_t WaveLe16(const guint8 *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

static uint32_t WaveLe32(const guint8 *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

/* Reads the chunk header at the current position. The chunk must fit before `end`. */
static HRESULT WaveReadChunkHeader(WaveStream *stream, uint64_t end, WaveChunk *chunk)
{
    guint8 header[8];
    uint64_t position = WaveStreamTell(stream);
    if (end < position || end - position < sizeof header)
        return E_FAIL;
    if (!WaveStreamReadAll(stream, header, sizeof header))
        return E_FAIL;
    memset(chunk, 0, sizeof *chunk);
    chunk->id = WaveLe32(header);
    chunk->size = WaveLe32(header + 4);
    chunk->data_offset = position + sizeof header;
    if (chunk->size > end - chunk->data_offset)
        return E_FAIL;
    return S_OK;
}

/* The end of the RIFF chunk's data. The last sub-chunk's pad byte may be missing at the end
 * of the file even when the RIFF size counts it. */
static uint64_t WaveRiffEnd(const WaveFile *wave)
{
    uint64_t end = wave->riff_chunk.data_offset + wave->riff_chunk.size;
    uint64_t size = WaveStreamSize(wave->file);
    return end < size ? end : size;
}

static HRESULT WaveDescendRiff(WaveFile *wave)
{
    WaveStream *stream = wave->file;
    uint64_t size = WaveStreamSize(stream);
    if (!WaveStreamSeek(stream, 0))
        return E_FAIL;
    HRESULT hr = WaveReadChunkHeader(stream, size + 1, &wave->riff_chunk);
    WaveChunk &riff = wave->riff_chunk;
    if (hr < 0 || riff.id != kWaveIdRiff || riff.size < 4)
        return E_FAIL;
    if (riff.data_offset + riff.size > size && riff.data_offset + riff.size - size > 1)
        return E_FAIL;
    guint8 form[4];
    if (!WaveStreamReadAll(stream, form, sizeof form))
        return E_FAIL;
    riff.form_type = WaveLe32(form);
    return riff.form_type == kWaveIdWave ? S_OK : E_FAIL;
}

/* Finds the sub-chunk `id` of the RIFF chunk and positions at its first data byte. */
static HRESULT WaveFindChunk(WaveFile *wave, uint32_t id, WaveChunk *chunk)
{
    WaveStream *stream = wave->file;
    uint64_t end = WaveRiffEnd(wave);
    uint64_t position = wave->riff_chunk.data_offset + 4;
    while (position < end && end - position >= 8) {
        if (!WaveStreamSeek(stream, position))
            return E_FAIL;
        if (WaveReadChunkHeader(stream, end, chunk) < 0)
            return E_FAIL;
        if (chunk->id == id)
            return S_OK;
        position = chunk->data_offset + chunk->size + (chunk->size & 1);
    }
    return E_FAIL;
}

static bool WaveFormatPlausible(const guint8 *fields)
{
    uint16_t channels = WaveLe16(fields + 2);
    uint16_t block_align = WaveLe16(fields + 12);
    uint16_t bits = WaveLe16(fields + 14);
    return channels >= 1 && channels <= kWaveMaxChannels && block_align > 0 && bits > 0;
}

/* Builds the format record from the 16 fixed bytes and, for any tag but PCM, the extra size
 * and extra bytes that follow them inside the 'fmt ' chunk. */
static HRESULT WaveReadFormat(WaveFile *wave, const WaveChunk &chunk)
{
    guint8 fields[18];
    if (chunk.size < 16 || !WaveStreamReadAll(wave->file, fields, 16))
        return E_FAIL;
    if (!WaveFormatPlausible(fields))
        return E_FAIL;
    uint16_t extra_size = 0;
    if (WaveLe16(fields) != WAVE_FORMAT_PCM) {
        if (chunk.size < 18 || !WaveStreamReadAll(wave->file, fields + 16, 2))
            return E_FAIL;
        extra_size = WaveLe16(fields + 16);
        if (extra_size > chunk.size - 18)
            return E_FAIL;
    }
    auto *record = static_cast<guint8 *>(g_try_malloc0(sizeof(WaveFormatEx) + extra_size));
    if (!record)
        return E_OUTOFMEMORY;
    if (extra_size && !WaveStreamReadAll(wave->file, record + sizeof(WaveFormatEx), extra_size)) {
        g_free(record);
        return E_FAIL;
    }
    auto *format = reinterpret_cast<WaveFormatEx *>(record);
    format->format_tag = WaveLe16(fields);
    format->channels = WaveLe16(fields + 2);
    format->samples_per_sec = WaveLe32(fields + 4);
    format->avg_bytes_per_sec = WaveLe32(fields + 8);
    format->block_align = WaveLe16(fields + 12);
    format->bits_per_sample = WaveLe16(fields + 14);
    format->extra_size = extra_size;
    wave->format = format;
    wave->format_size = int(sizeof(WaveFormatEx) + extra_size);
    return S_OK;
}

static void WaveFreeFormat(WaveFile *wave)
{
    g_free(wave->format);
    wave->format = nullptr;
    wave->format_size = 0;
}

WaveFile *WaveFileNew()
{
    WaveFile *wave = g_try_new0(WaveFile, 1);
    if (!wave)
        return nullptr;
    for (float &gain : wave->gains)
        gain = 1.0f;
    return wave;
}

void WaveFileDestroy(WaveFile *wave)
{
    if (!wave)
        return;
    WaveFileClose(wave);
    WaveFreeFormat(wave);
    g_free(wave);
}

HRESULT WaveFileReadHeader(WaveFile *wave)
{
    if (!wave)
        return E_INVALIDARG;
    if (!wave->file)
        return CO_E_NOTINITIALIZED;
    WaveFreeFormat(wave);
    if (WaveDescendRiff(wave) < 0)
        return E_FAIL;
    WaveChunk chunk;
    if (WaveFindChunk(wave, kWaveIdFmt, &chunk) < 0)
        return E_FAIL;
    return WaveReadFormat(wave, chunk);
}

HRESULT WaveFileRewind(WaveFile *wave)
{
    if (!wave)
        return E_INVALIDARG;
    if (!wave->file)
        return CO_E_NOTINITIALIZED;
    if (wave->decoder) {
        if (!WaveDecoderRewind(wave->decoder))
            return E_FAIL;
        wave->data_chunk.size = wave->data_size;
        return S_OK;
    }
    if (wave->riff_chunk.id != kWaveIdRiff)
        return E_FAIL;
    return WaveFindChunk(wave, kWaveIdData, &wave->data_chunk);
}

/* Takes over `stream` and reads the header and the position of the data. */
static HRESULT WaveOpenStream(WaveFile *wave, WaveStream *stream)
{
    wave->file = stream;
    HRESULT hr = WaveFileReadHeader(wave);
    if (hr < 0) {
        WaveFileClose(wave);
        return hr;
    }
    hr = WaveFileRewind(wave);
    if (hr >= 0)
        wave->data_size = wave->data_chunk.size;
    return hr;
}

static void WaveReset(WaveFile *wave)
{
    WaveFileClose(wave);
    WaveFreeFormat(wave);
    memset(&wave->riff_chunk, 0, sizeof wave->riff_chunk);
    memset(&wave->data_chunk, 0, sizeof wave->data_chunk);
    wave->data_size = 0;
}

/* Takes over `stream` and lets libsndfile decode it. */
static HRESULT WaveOpenStreamDecoded(WaveFile *wave, WaveStream *stream)
{
    wave->file = stream;
    wave->decoder = WaveDecoderOpen(stream);
    if (!wave->decoder) {
        WaveFileClose(wave);
        return E_FAIL;
    }
    auto *format = g_new0(WaveFormatEx, 1);
    WaveDecoderFormat(wave->decoder, format);
    wave->format = format;
    wave->format_size = int(sizeof *format);
    wave->data_size = WaveDecoderDataSize(wave->decoder);
    wave->data_chunk.id = kWaveIdData;
    wave->data_chunk.size = wave->data_size;
    return S_OK;
}

static WaveStream *WaveOpenEmbedded(const char *name)
{
    GBytes *bytes = PlatformResourceLookup("WAVE", name);
    if (!bytes)
        bytes = PlatformResourceLookup("WAV", name);
    if (!bytes)
        return nullptr;
    WaveStream *stream = WaveStreamOpenBytes(bytes);
    g_bytes_unref(bytes);
    return stream;
}

/* The file at `path`, else the embedded sound of that name. */
static WaveStream *WaveOpenPath(const char *path)
{
    WaveStream *stream = WaveStreamOpenFile(path);
    return stream ? stream : WaveOpenEmbedded(path);
}

static WaveStream *WaveOpenCopy(const void *data, size_t size)
{
    GBytes *bytes = g_bytes_new(data, size);
    WaveStream *stream = WaveStreamOpenBytes(bytes);
    g_bytes_unref(bytes);
    return stream;
}

/* How an open stream is read: by the RIFF reader or by libsndfile. */
typedef HRESULT (*WaveReadStream)(WaveFile *wave, WaveStream *stream);

static HRESULT WaveOpenPathWith(WaveFile *wave, const char *path, WaveReadStream read)
{
    if (!wave || !path)
        return E_INVALIDARG;
    WaveReset(wave);
    WaveStream *stream = WaveOpenPath(path);
    return stream ? read(wave, stream) : E_FAIL;
}

static HRESULT WaveOpenMemoryWith(WaveFile *wave, const void *data, size_t size,
                                  WaveReadStream read)
{
    if (!wave)
        return E_INVALIDARG;
    WaveReset(wave);
    if (size == 0)
        return E_FAIL;
    if (!data)
        return E_INVALIDARG;
    return read(wave, WaveOpenCopy(data, size));
}

HRESULT WaveFileOpen(WaveFile *wave, const char *path)
{
    return WaveOpenPathWith(wave, path, WaveOpenStream);
}

HRESULT WaveFileOpenMemory(WaveFile *wave, const void *data, size_t size)
{
    return WaveOpenMemoryWith(wave, data, size, WaveOpenStream);
}

HRESULT WaveFileOpenDecoded(WaveFile *wave, const char *path)
{
    return WaveOpenPathWith(wave, path, WaveOpenStreamDecoded);
}

HRESULT WaveFileOpenMemoryDecoded(WaveFile *wave, const void *data, size_t size)
{
    return WaveOpenMemoryWith(wave, data, size, WaveOpenStreamDecoded);
}

/* Reads `count` bytes of the RIFF data chunk into `out`; with gains they pass through a small
 * block that is scaled into `out`. */
static HRESULT WaveReadRiffData(WaveFile *wave, guint8 *out, uint32_t count)
{
    WaveGainPlan plan;
    if (!WaveGainPlanMake(wave, &plan) || count == 0)
        return WaveStreamReadAll(wave->file, out, count) ? S_OK : E_FAIL;
    size_t block_size = kWaveReadBlock - kWaveReadBlock % WaveGainFrameBytes(&plan);
    if (block_size > count)
        block_size = count;
    g_autofree auto *block = static_cast<guint8 *>(g_malloc(block_size));
    HRESULT hr = S_OK;
    for (uint32_t done = 0; done < count && hr >= 0;) {
        size_t step = count - done < block_size ? count - done : block_size;
        if (WaveStreamReadAll(wave->file, block, step))
            WaveGainScale(&plan, block, out + done, step);
        else
            hr = E_FAIL;
        done += uint32_t(step);
    }
    return hr;
}

/* Decodes the whole frames of `count` bytes into `out`; `*read` gets the bytes decoded. With
 * gains, or for a destination not aligned for the samples, the frames pass through a small
 * block that is scaled (or copied) into `out`, as the RIFF data do. */
static HRESULT WaveReadDecoded(WaveFile *wave, guint8 *out, uint32_t count, uint32_t *read)
{
    size_t frame = WaveDecoderFrameBytes(wave->decoder);
    size_t frames = count / frame, done = 0;
    size_t piece = kWaveReadBlock / frame;
    if (piece > frames)
        piece = frames;
    WaveGainPlan plan;
    bool scale = WaveGainPlanMake(wave, &plan);
    g_autofree guint8 *block = nullptr;
    bool aligned = reinterpret_cast<uintptr_t>(out) % sizeof(float) == 0;
    if (piece && (scale || !aligned))
        block = static_cast<guint8 *>(g_malloc(piece * frame));
    while (done < frames) {
        size_t want = frames - done < piece ? frames - done : piece;
        guint8 *target = out + done * frame;
        size_t got = WaveDecoderRead(wave->decoder, block ? block : target, want);
        if (got == 0)
            break;
        if (scale)
            WaveGainScale(&plan, block, target, got * frame);
        else if (block)
            memcpy(target, block, got * frame);
        done += got;
    }
    *read = uint32_t(done * frame);
    return S_OK;
}

HRESULT WaveFileRead(WaveFile *wave, void *destination, uint32_t count, uint32_t *read)
{
    if (!wave)
        return E_INVALIDARG;
    if (!wave->file || !wave->format)
        return CO_E_NOTINITIALIZED;
    if (!destination || !read)
        return E_INVALIDARG;
    *read = 0;
    if (count > wave->data_chunk.size)
        count = wave->data_chunk.size;
    auto *out = static_cast<guint8 *>(destination);
    HRESULT hr;
    if (wave->decoder) {
        hr = WaveReadDecoded(wave, out, count, read);
    } else if ((hr = WaveReadRiffData(wave, out, count)) >= 0) {
        *read = count;
    }
    wave->data_chunk.size -= *read;
    return hr;
}

void WaveFileClose(WaveFile *wave)
{
    if (!wave)
        return;
    WaveDecoderClose(wave->decoder);
    wave->decoder = nullptr;
    WaveStreamClose(wave->file);
    wave->file = nullptr;
}

int WaveFileFormatTag(const WaveFile *wave)
{
    if (!wave || !wave->format)
        return 0;
    const WaveFormatEx *format = wave->format;
    if (format->format_tag != WAVE_FORMAT_EXTENSIBLE || format->extra_size < 22)
        return format->format_tag;
    const guint8 *sub =
        reinterpret_cast<const guint8 *>(format) + sizeof(WaveFormatEx) + kWaveSubformatOffset;
    if (memcmp(sub + 2, kWaveSubformatTail, sizeof kWaveSubformatTail) != 0)
        return format->format_tag;
    return WaveLe16(sub);
}

WaveSampleKind WaveFileSampleKind(const WaveFile *wave)
{
    switch (WaveFileFormatTag(wave)) {
    case WAVE_FORMAT_PCM:
        return WaveSampleInteger;
    case WAVE_FORMAT_IEEE_FLOAT:
        return WaveSampleFloat;
    default:
        return WaveSampleOther;
    }
}
