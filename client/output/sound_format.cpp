/*
 * Picks an OpenAL buffer format for an open WAVE file and turns the file's data into that layout.
 * SoundFormatChoose fills a SoundAlFormat from the wave header and the device's extensions, and
 * the size, conversion and read functions then work from that record alone to tell compressed,
 * copied and converted data apart. SoundFormatOpenWave must succeed first; the caller then
 * allocates SoundFormatUploadSize bytes and passes the same record and size to
 * SoundFormatReadSound. Data already in a layout OpenAL takes are read straight into the caller's
 * memory, while other data go through a block buffer and are converted frame by frame, each sample
 * passing through a float.
 */
#include "client/output/sound_format.h"

#include <AL/alext.h>

#include <cmath>
#include <cstring>

/* OpenAL format names by channel count; null where there is no format. */
struct SoundFormatNames {
    // Extension that must be present before the names are looked up; null when the formats need
    // none.
    const char *extension;
    // Indexed directly by channel count, hence nine entries for 0 to 8, with entry 0 unused.
    const char *names[9];
};

constexpr SoundFormatNames kSoundPcm8 = {nullptr,
                                         {nullptr, "AL_FORMAT_MONO8", "AL_FORMAT_STEREO8", nullptr,
                                          "AL_FORMAT_QUAD8", nullptr, "AL_FORMAT_51CHN8",
                                          "AL_FORMAT_61CHN8", "AL_FORMAT_71CHN8"}};
constexpr SoundFormatNames kSoundPcm16 = {
    nullptr,
    {nullptr, "AL_FORMAT_MONO16", "AL_FORMAT_STEREO16", nullptr, "AL_FORMAT_QUAD16", nullptr,
     "AL_FORMAT_51CHN16", "AL_FORMAT_61CHN16", "AL_FORMAT_71CHN16"}};
constexpr SoundFormatNames kSoundFloat32 = {
    "AL_EXT_FLOAT32",
    {nullptr, "AL_FORMAT_MONO_FLOAT32", "AL_FORMAT_STEREO_FLOAT32", nullptr, "AL_FORMAT_QUAD32",
     nullptr, "AL_FORMAT_51CHN32", "AL_FORMAT_61CHN32", "AL_FORMAT_71CHN32"}};
constexpr SoundFormatNames kSoundMuLaw = {
    "AL_EXT_MULAW",
    {nullptr, "AL_FORMAT_MONO_MULAW", "AL_FORMAT_STEREO_MULAW", nullptr, "AL_FORMAT_QUAD_MULAW",
     nullptr, "AL_FORMAT_51CHN_MULAW", "AL_FORMAT_61CHN_MULAW", "AL_FORMAT_71CHN_MULAW"}};
// There are no names above two channels, so A-law with more channels is refused and
// SoundFormatOpenWave goes on to the decoded form. The two ADPCM tables below work the same way.
constexpr SoundFormatNames kSoundALaw = {"AL_EXT_ALAW",
                                         {nullptr, "AL_FORMAT_MONO_ALAW_EXT",
                                          "AL_FORMAT_STEREO_ALAW_EXT", nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr}};
constexpr SoundFormatNames kSoundIma4 = {"AL_EXT_IMA4",
                                         {nullptr, "AL_FORMAT_MONO_IMA4", "AL_FORMAT_STEREO_IMA4",
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
constexpr SoundFormatNames kSoundMsAdpcm = {"AL_SOFT_MSADPCM",
                                            {nullptr, "AL_FORMAT_MONO_MSADPCM_SOFT",
                                             "AL_FORMAT_STEREO_MSADPCM_SOFT", nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr}};

/* The format of `names` for `channels`, 0 when the device has none. Formats of more than two
 * channels need AL_EXT_MCFORMATS besides the table's own extension. */
static ALenum SoundFormatLookup(const SoundFormatNames &names, int channels)
{
    // The range test comes first because it guards the index into the table.
    if (channels < 1 || channels > 8 || !names.names[channels])
        return 0;
    if (names.extension && !alIsExtensionPresent(names.extension))
        return 0;
    if (channels > 2 && !alIsExtensionPresent("AL_EXT_MCFORMATS"))
        return 0;
    ALenum format = alGetEnumValue(names.names[channels]);
    // Clears any error the name lookup raised, so that a later alGetError does not blame it on
    // another call.
    alGetError();
    // An unknown name may give -1 or 0; both become 0, which every caller here takes as no format.
    return format == -1 ? 0 : format;
}

/* The OpenAL layout that plays `channels` channels. */
static int SoundFormatAlChannels(int channels)
{
    // Three and five channels have no entry in the tables, so they take the next larger layout and
    // SoundFormatSourceChannel leaves the extra channel silent.
    if (channels == 3)
        return 4;
    if (channels == 5)
        return 6;
    return channels > kSoundMaxChannels ? 2 : channels;
}

// Expects out->al_channels to be set already, and looks the format up by that count rather than by
// the file's own.
static HRESULT SoundFormatInteger(const WaveFormatEx *wave, SoundAlFormat *out)
{
    int bits = wave->bits_per_sample;
    // Samples must be packed whole bytes. The remainder test is needed because the division rounds
    // down: 20 bits would give 2 bytes and could match a block_align of two bytes per channel.
    if (wave->block_align != wave->channels * (bits / 8) || bits % 8 != 0)
        return DSERR_BADFORMAT;
    out->sample_bytes = bits / 8;
    if (bits == 8)
        out->format = SoundFormatLookup(kSoundPcm8, out->al_channels);
    else if (bits == 16)
        out->format = SoundFormatLookup(kSoundPcm16, out->al_channels);
    else if (bits == 24 || bits == 32)
        out->format = SoundFormatLookup(kSoundFloat32, out->al_channels);
    // 24-bit samples have 3 bytes in the file and 4 in OpenAL. Such a difference, with `real` left
    // at 0, is what makes SoundFormatConverts ask for a conversion.
    out->al_bytes = bits >= 24 ? 4 : out->sample_bytes;
    return out->format ? S_OK : DSERR_BADFORMAT;
}

static HRESULT SoundFormatFloat(const WaveFormatEx *wave, SoundAlFormat *out)
{
    if (wave->bits_per_sample != 32 || wave->block_align != wave->channels * 4)
        return DSERR_BADFORMAT;
    out->sample_bytes = out->al_bytes = 4;
    // Keeps 4-byte floats apart from 32-bit integers, which have the same sample_bytes and
    // al_bytes but must be converted.
    out->real = 1;
    out->format = SoundFormatLookup(kSoundFloat32, out->al_channels);
    return out->format ? S_OK : DSERR_BADFORMAT;
}

/* Compressed data reach OpenAL as they are, so only its own layouts play. */
static HRESULT SoundFormatCompanded(const WaveFormatEx *wave, const SoundFormatNames &names,
                                    SoundAlFormat *out)
{
    if (wave->bits_per_sample != 8 || wave->block_align != wave->channels)
        return DSERR_BADFORMAT;
    // Replaces the widened count from SoundFormatChoose: companded data are never remapped, so
    // three channels find no format instead of playing as four. sample_bytes and al_bytes stay 0,
    // which marks the data as not convertible.
    out->al_channels = wave->channels;
    out->format = SoundFormatLookup(names, wave->channels);
    return out->format ? S_OK : DSERR_BADFORMAT;
}

/* ADPCM blocks hold a header per channel (`header` bytes, the first `header_samples` frames)
 * and then two samples per byte. OpenAL needs the block length in frames. */
static HRESULT SoundFormatAdpcm(const WaveFormatEx *wave, const SoundFormatNames &names, int header,
                                int header_samples, SoundAlFormat *out)
{
    int channels = wave->channels;
    if (wave->bits_per_sample != 4 || wave->block_align % channels != 0)
        return DSERR_BADFORMAT;
    int per_channel = wave->block_align / channels;
    // A block must hold more than its headers, and without the block alignment extension OpenAL
    // could not be told the block length computed below.
    if (per_channel <= header || !alIsExtensionPresent("AL_SOFT_block_alignment"))
        return DSERR_BADFORMAT;
    // With one channel and 1024-byte blocks, IMA gives (1024 - 4) * 2 + 1 = 2041 frames, and
    // Microsoft ADPCM gives (1024 - 7) * 2 + 2 = 2036.
    out->block_samples = (per_channel - header) * 2 + header_samples;
    out->al_channels = channels;
    out->format = SoundFormatLookup(names, channels);
    return out->format ? S_OK : DSERR_BADFORMAT;
}

HRESULT SoundFormatChoose(const WaveFile *wave, SoundAlFormat *out)
{
    if (!wave || !wave->format || !out)
        return E_INVALIDARG;
    // The zeros carry meaning: helpers leave sample_bytes, al_bytes, block_samples or format
    // untouched where they do not apply. It also wipes what an earlier failed choice left. After a
    // failure the record is partly filled and must not be used.
    memset(out, 0, sizeof *out);
    const WaveFormatEx *format = wave->format;
    // The upper limit keeps the rate within the int field.
    if (format->samples_per_sec == 0 || format->samples_per_sec > 0x7FFFFFFF)
        return DSERR_BADFORMAT;
    out->frequency = int(format->samples_per_sec);
    out->channels = format->channels;
    // Has to be set before the switch, since the integer and float helpers read it.
    out->al_channels = SoundFormatAlChannels(format->channels);
    out->block_bytes = format->block_align;
    switch (WaveFileFormatTag(wave)) {
    case WAVE_FORMAT_PCM:
        return SoundFormatInteger(format, out);
    case WAVE_FORMAT_IEEE_FLOAT:
        return SoundFormatFloat(format, out);
    case WAVE_FORMAT_MULAW:
        return SoundFormatCompanded(format, kSoundMuLaw, out);
    case WAVE_FORMAT_ALAW:
        return SoundFormatCompanded(format, kSoundALaw, out);
    case WAVE_FORMAT_IMA_ADPCM:
        return SoundFormatAdpcm(format, kSoundIma4, 4, 1, out);
    case WAVE_FORMAT_ADPCM:
        return SoundFormatAdpcm(format, kSoundMsAdpcm, 7, 2, out);
    default:
        return DSERR_BADFORMAT;
    }
}

bool SoundFormatConverts(const SoundAlFormat *format)
{
    // Compressed data have no sample_bytes, so they are always passed through.
    if (!format || !format->sample_bytes)
        return false;
    // Only integers widened to float count here; file floats already have the right form and need
    // converting only when the channel counts differ.
    bool int_to_float = !format->real && format->al_bytes == 4;
    return int_to_float || format->al_channels != format->channels;
}

size_t SoundFormatUploadSize(const SoundAlFormat *format, size_t data_size)
{
    if (!format || format->block_bytes <= 0)
        return 0;
    // Rounds down, so a cut-off last frame is dropped. For 16-bit data in three channels, 1000
    // bytes hold 166 frames of 6 bytes, and the quad upload takes 166 * 4 * 2 = 1328 bytes.
    size_t blocks = data_size / size_t(format->block_bytes);
    if (SoundFormatConverts(format))
        return blocks * size_t(format->al_channels) * size_t(format->al_bytes);
    return blocks * size_t(format->block_bytes);
}

/* One sample as a float of -1 to 1 (floats as they are). */
static float SoundSampleRead(const guint8 *p, int bytes, bool real)
{
    switch (bytes) {
    case 1:
        // 8-bit WAVE samples are unsigned with silence at 128: 0 gives -1 and 255 gives 127/128.
        return (float(p[0]) - 128.0f) * (1.0f / 128.0f);
    case 2:
        return float(int16_t(p[0] | p[1] << 8)) * (1.0f / 32768.0f);
    case 3: {
        // The three bytes go into the top of the word so that the shift back by 8 extends the
        // sign: FF FF FF becomes FFFFFF00 and then -1.
        int32_t value = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
        return float(value >> 8) * (1.0f / 8388608.0f);
    }
    default: {
        uint32_t bits =
            uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        float value;
        if (!real)
            return float(int32_t(bits)) * (1.0f / 2147483648.0f);
        memcpy(&value, &bits, sizeof value);
        return value;
    }
    }
}

// Writes 4-byte samples as floats without limiting them; 1- and 2-byte samples become integers in
// the machine's byte order.
static void SoundSampleWrite(guint8 *p, int bytes, float value)
{
    if (bytes == 4) {
        memcpy(p, &value, sizeof value);
        return;
    }
    float scale = bytes == 1 ? 128.0f : 32768.0f;
    // The positive end is one step short of the scale, so 1.0 in 16 bits would be 32768 and is
    // held to 32767. Without the limit, a loud stereo mix would overflow the integer.
    float scaled = fminf(fmaxf(value * scale, -scale), scale - 1.0f);
    if (bytes == 1) {
        p[0] = guint8(128 + int(scaled));
    } else {
        int16_t sample = int16_t(scaled);
        memcpy(p, &sample, sizeof sample);
    }
}

/* The file's channel that feeds OpenAL channel `k`, -1 for a silent one. */
static int SoundFormatSourceChannel(const SoundAlFormat *format, int k)
{
    if (format->channels == 3)
        return k < 3 ? k : -1;
    // The fourth OpenAL channel is the silent LFE, so the file's last two channels move up by one:
    // k = 4 reads channel 3 and k = 5 reads channel 4.
    if (format->channels == 5)
        return k < 3 ? k : k == 3 ? -1 : k - 1;
    return k;
}

/* Even channels go left and odd ones right, each side scaled by one over the root of its
 * count so that the mix keeps about the loudness of its channels. */
static void SoundFormatMixFrame(const SoundAlFormat *format, const guint8 *in, guint8 *out)
{
    float sums[2] = {0.0f, 0.0f};
    for (int c = 0; c < format->channels; ++c)
        sums[c % 2] +=
            SoundSampleRead(in + c * format->sample_bytes, format->sample_bytes, format->real);
    for (int side = 0; side < 2; ++side) {
        // Nine channels give (9 + 1) / 2 = 5 on the left and 9 / 2 = 4 on the right. Only files
        // with more than eight channels are mixed, so neither count is zero.
        int count = (format->channels + 1 - side) / 2;
        SoundSampleWrite(out + side * format->al_bytes, format->al_bytes,
                         sums[side] / sqrtf(float(count)));
    }
}

static void SoundFormatMapFrame(const SoundAlFormat *format, const guint8 *in, guint8 *out)
{
    for (int k = 0; k < format->al_channels; ++k) {
        int c = SoundFormatSourceChannel(format, k);
        float value = 0.0f;
        if (c >= 0)
            value =
                SoundSampleRead(in + c * format->sample_bytes, format->sample_bytes, format->real);
        SoundSampleWrite(out + k * format->al_bytes, format->al_bytes, value);
    }
}

// Needs room at `out` for SoundFormatUploadSize of in_size. Returns 0 for data that need no
// conversion, so callers must copy those themselves.
size_t SoundFormatConvert(const SoundAlFormat *format, const guint8 *in, size_t in_size,
                          guint8 *out)
{
    if (!SoundFormatConverts(format) || !in || !out)
        return 0;
    size_t frames = in_size / size_t(format->block_bytes);
    size_t out_frame = size_t(format->al_channels) * size_t(format->al_bytes);
    bool mix = format->channels > kSoundMaxChannels;
    for (size_t f = 0; f < frames; ++f, in += format->block_bytes, out += out_frame) {
        if (mix)
            SoundFormatMixFrame(format, in, out);
        else
            SoundFormatMapFrame(format, in, out);
    }
    return frames * out_frame;
}

/* What OpenAL can take in one buffer: its sizes are ALsizei. */
static HRESULT SoundFormatCheckSize(const WaveFile *wave, const SoundAlFormat *format)
{
    // Measures the converted size, which can exceed the file's: 24-bit data grow by a third, and
    // three channels become four.
    return SoundFormatUploadSize(format, wave->data_size) <= size_t(G_MAXINT32) ? S_OK
                                                                                : E_OUTOFMEMORY;
}

HRESULT SoundFormatOpenWave(WaveFile *wave, const char *path, SoundAlFormat *format)
{
    if (!wave || !path || !format)
        return E_INVALIDARG;
    WaveFileOpen(wave, path);
    // Success is judged by the data size, not by the result of the open. A sound that is playable
    // but too large returns from here and is not tried again through decoding.
    if (wave->data_size != 0 && SoundFormatChoose(wave, format) >= 0)
        return SoundFormatCheckSize(wave, format);
    HRESULT hr = WaveFileOpenDecoded(wave, path);
    if (hr < 0 || wave->data_size == 0)
        return E_FAIL;
    // The decoded data may have another sample format, so the record is chosen afresh.
    if ((hr = SoundFormatChoose(wave, format)) < 0)
        return hr;
    return SoundFormatCheckSize(wave, format);
}

/* File data pass through a block of this size on their way to a conversion. */
constexpr size_t kSoundConvertBlock = 64 * 1024;

static HRESULT SoundFormatReadConverted(WaveFile *wave, const SoundAlFormat *format, guint8 *out,
                                        size_t *written)
{
    // A whole number of frames, so that a full block does not end inside one, whose rest would be
    // lost. Frames of 6 bytes give 65536 - 4 = 65532.
    size_t block_size = kSoundConvertBlock - kSoundConvertBlock % size_t(format->block_bytes);
    // A frame larger than the block would leave no room at all, so the buffer then holds exactly
    // one frame.
    if (block_size == 0)
        block_size = size_t(format->block_bytes);
    g_autofree auto *block = static_cast<guint8 *>(g_malloc(block_size));
    HRESULT hr = S_OK;
    for (;;) {
        uint32_t read = 0;
        if ((hr = WaveFileRead(wave, block, uint32_t(block_size), &read)) < 0 || read == 0)
            break;
        *written += SoundFormatConvert(format, block, read, out + *written);
    }
    return hr;
}

HRESULT SoundFormatReadSound(WaveFile *wave, const SoundAlFormat *format, guint8 *out,
                             size_t upload)
{
    // The size must match exactly, because it bounds both the direct read and the padding at the
    // end.
    if (!wave || !format || !out || upload != SoundFormatUploadSize(format, wave->data_size))
        return E_INVALIDARG;
    HRESULT hr = WaveFileRewind(wave);
    if (hr < 0)
        return hr;
    size_t written = 0;
    if (SoundFormatConverts(format)) {
        hr = SoundFormatReadConverted(wave, format, out, &written);
    } else {
        uint32_t read = 0;
        // Sounds accepted by SoundFormatOpenWave have an upload of at most G_MAXINT32, so the cast
        // loses nothing.
        hr = WaveFileRead(wave, out, uint32_t(upload), &read);
        written = read;
    }
    if (hr < 0)
        return hr;
    bool bytes8 =
        format->al_bytes == 1 || (!format->al_bytes && wave->format->bits_per_sample == 8);
    // A read that succeeds but comes up short still counts as success; the fill keeps unset memory
    // out of the buffer.
    if (written < upload)
        memset(out + written, bytes8 ? 0x80 : 0x00, upload - written);
    return S_OK;
}
