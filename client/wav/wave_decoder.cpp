/*
 * Turns a WAV-family file into 16-bit integer or 32-bit float samples, with libsndfile reading
 * through callbacks on a borrowed WaveStream. Opening settles the sample type and bounds the
 * decoded size before a frame is read, and the later calls rely on both. Reads count down the
 * remaining frames, and a rewind restores the count. The stream must outlive the decoder, and
 * nothing else should move its position between reads.
 */
#include "client/wav/wave_decoder.h"

#include "client/wav/wave_stream.h"

#include <glib.h>
#include <sndfile.h>

#include <cstring>

/* The channel limit of the RIFF reader: more only comes from a damaged file. */
constexpr int kWaveDecodeMaxChannels = 64;

struct WaveDecoder {
    WaveStream *stream; /* borrowed */
    // Kept in the record because WaveDecoderRewind may open the file a second time with the same
    // callbacks.
    SF_VIRTUAL_IO io;
    // Null after a rewind that could not reopen the file; reads then give 0 and further rewinds
    // give false.
    SNDFILE *file;
    SF_INFO info;
    bool real;              /* decoded to float */
    uint32_t data_size;     /* bytes of all decoded frames */
    sf_count_t frames_left; /* frames not yet decoded since the last rewind */
};

/* ---- libsndfile reads through the WaveStream ---- */

static sf_count_t WaveDecoderLength(void *data)
{
    return sf_count_t(WaveStreamSize(static_cast<WaveStream *>(data)));
}

static sf_count_t WaveDecoderSeek(sf_count_t offset, int whence, void *data)
{
    auto *stream = static_cast<WaveStream *>(data);
    // Stays 0 for SEEK_SET. With SEEK_END and an offset of -8, a stream of 100 bytes gives the
    // target 92.
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = sf_count_t(WaveStreamTell(stream));
    else if (whence == SEEK_END)
        base = sf_count_t(WaveStreamSize(stream));
    sf_count_t target = base + offset;
    // The sign is checked before the cast, which would turn a negative target into a huge
    // position.
    if (target < 0 || !WaveStreamSeek(stream, uint64_t(target)))
        return -1;
    return target;
}

static sf_count_t WaveDecoderReadBytes(void *destination, sf_count_t count, void *data)
{
    // A negative count would become a huge size_t in the call below.
    if (count <= 0)
        return 0;
    return sf_count_t(WaveStreamRead(static_cast<WaveStream *>(data), destination, size_t(count)));
}

// Fills the write slot of the callback table; files are opened with SFM_READ, so it reports that
// no bytes were written.
static sf_count_t WaveDecoderWriteBytes(const void *, sf_count_t, void *)
{
    return 0;
}

static sf_count_t WaveDecoderTell(void *data)
{
    return sf_count_t(WaveStreamTell(static_cast<WaveStream *>(data)));
}

/* ---- Which files are taken ---- */

static bool WaveDecoderWaveFamily(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
        return true;
    default:
        return false;
    }
}

static bool WaveDecoderFloatSource(int format)
{
    int subtype = format & SF_FORMAT_SUBMASK;
    // Doubles are decoded to float as well, so both kinds take 4 bytes per sample, not 8.
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

/* The decoded size, or 0 when it is out of bounds for a file of `file_size` bytes. */
static uint32_t WaveDecoderSize(const SF_INFO &info, size_t sample_bytes, uint64_t file_size)
{
    if (info.frames <= 0 || info.channels < 1 || info.channels > kWaveDecodeMaxChannels)
        return 0;
    uint64_t frame_bytes = uint64_t(info.channels) * sample_bytes;
    // Tying the limit to the file's size refuses a short file whose header claims an enormous
    // number of frames.
    uint64_t limit = file_size * kWaveDecodeMaxRatio;
    if (limit > G_MAXUINT32)
        limit = G_MAXUINT32;
    // Dividing the limit avoids an overflow in the product. For 16-bit stereo a frame is 4 bytes,
    // so at the 32-bit cap at most 1073741823 frames pass, and the cast below loses nothing.
    if (uint64_t(info.frames) > limit / frame_bytes)
        return 0;
    return uint32_t(uint64_t(info.frames) * frame_bytes);
}

WaveDecoder *WaveDecoderOpen(WaveStream *stream)
{
    if (!stream || !WaveStreamSeek(stream, 0))
        return nullptr;
    // The zeroed record also leaves info.format at 0, as libsndfile expects when it opens a file
    // with a header for reading.
    WaveDecoder *decoder = g_new0(WaveDecoder, 1);
    decoder->stream = stream;
    decoder->io = {WaveDecoderLength, WaveDecoderSeek, WaveDecoderReadBytes, WaveDecoderWriteBytes,
                   WaveDecoderTell};
    decoder->file = sf_open_virtual(&decoder->io, SFM_READ, &decoder->info, stream);
    if (!decoder->file || !WaveDecoderWaveFamily(decoder->info.format) ||
        decoder->info.samplerate <= 0)
        goto fail;
    decoder->real = WaveDecoderFloatSource(decoder->info.format);
    decoder->data_size =
        WaveDecoderSize(decoder->info, decoder->real ? 4 : 2, WaveStreamSize(stream));
    if (decoder->data_size == 0)
        goto fail;
    decoder->frames_left = decoder->info.frames;
    return decoder;
fail:
    // Also handles a decoder whose file never opened, because Close skips a null file. The
    // borrowed stream is left open.
    WaveDecoderClose(decoder);
    return nullptr;
}

void WaveDecoderClose(WaveDecoder *decoder)
{
    if (!decoder)
        return;
    if (decoder->file)
        sf_close(decoder->file);
    g_free(decoder);
}

size_t WaveDecoderFrameBytes(const WaveDecoder *decoder)
{
    return decoder ? size_t(decoder->info.channels) * (decoder->real ? 4 : 2) : 0;
}

void WaveDecoderFormat(const WaveDecoder *decoder, WaveFormatEx *format)
{
    if (!decoder || !format)
        return;
    memset(format, 0, sizeof *format);
    format->format_tag = decoder->real ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    format->channels = uint16_t(decoder->info.channels);
    format->samples_per_sec = uint32_t(decoder->info.samplerate);
    // The channel limit keeps this in 16 bits: 64 float channels make 256 bytes. For 16-bit stereo
    // at 44100 Hz it is 4, and the byte rate is 176400.
    format->block_align = uint16_t(WaveDecoderFrameBytes(decoder));
    format->avg_bytes_per_sec = format->samples_per_sec * format->block_align;
    format->bits_per_sample = decoder->real ? 32 : 16;
}

uint32_t WaveDecoderDataSize(const WaveDecoder *decoder)
{
    return decoder ? decoder->data_size : 0;
}

/* A codec that cannot seek starts again from a fresh decoder of the same file. */
bool WaveDecoderRewind(WaveDecoder *decoder)
{
    if (!decoder || !decoder->file)
        return false;
    // sf_seek gives the new position or -1, so anything but 0 means the codec did not go back to
    // the start.
    if (sf_seek(decoder->file, 0, SEEK_SET) != 0) {
        sf_close(decoder->file);
        // A separate record receives the reopened file's details, leaving the format and size
        // already reported to callers unchanged.
        SF_INFO info = {};
        // The closed handle is replaced in either case, by a new one or by null, so it cannot be
        // used or closed again.
        decoder->file = WaveStreamSeek(decoder->stream, 0)
                            ? sf_open_virtual(&decoder->io, SFM_READ, &info, decoder->stream)
                            : nullptr;
        if (!decoder->file)
            return false;
    }
    decoder->frames_left = decoder->info.frames;
    return true;
}

size_t WaveDecoderRead(WaveDecoder *decoder, void *destination, size_t frames)
{
    if (!decoder || !decoder->file || !destination || decoder->frames_left <= 0)
        return 0;
    // Counts are in frames, so the destination needs `frames` times WaveDecoderFrameBytes bytes.
    // With 100 frames left, a request for 256 reads 100.
    sf_count_t want =
        sf_count_t(frames) < decoder->frames_left ? sf_count_t(frames) : decoder->frames_left;
    sf_count_t got;
    if (decoder->real)
        got = sf_readf_float(decoder->file, static_cast<float *>(destination), want);
    else
        got = sf_readf_short(decoder->file, static_cast<short *>(destination), want);
    // Data that ends before the header's frame count gives 0 here even though frames_left is still
    // positive.
    if (got <= 0)
        return 0;
    decoder->frames_left -= got;
    return size_t(got);
}
