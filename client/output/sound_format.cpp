#include "client/output/sound_format.h"

#include <AL/alext.h>

#include <cstring>

/* OpenAL format names by channel count; null where there is no format. */
struct SoundFormatNames {
    const char *extension;
    const char *names[9];
};

constexpr SoundFormatNames SOUND_PCM8 = {nullptr,
                                         {nullptr, "AL_FORMAT_MONO8", "AL_FORMAT_STEREO8", nullptr,
                                          "AL_FORMAT_QUAD8", nullptr, "AL_FORMAT_51CHN8",
                                          "AL_FORMAT_61CHN8", "AL_FORMAT_71CHN8"}};
constexpr SoundFormatNames SOUND_PCM16 = {
    nullptr,
    {nullptr, "AL_FORMAT_MONO16", "AL_FORMAT_STEREO16", nullptr, "AL_FORMAT_QUAD16", nullptr,
     "AL_FORMAT_51CHN16", "AL_FORMAT_61CHN16", "AL_FORMAT_71CHN16"}};
constexpr SoundFormatNames SOUND_FLOAT32 = {
    "AL_EXT_FLOAT32",
    {nullptr, "AL_FORMAT_MONO_FLOAT32", "AL_FORMAT_STEREO_FLOAT32", nullptr, "AL_FORMAT_QUAD32",
     nullptr, "AL_FORMAT_51CHN32", "AL_FORMAT_61CHN32", "AL_FORMAT_71CHN32"}};
constexpr SoundFormatNames SOUND_MULAW = {
    "AL_EXT_MULAW",
    {nullptr, "AL_FORMAT_MONO_MULAW", "AL_FORMAT_STEREO_MULAW", nullptr, "AL_FORMAT_QUAD_MULAW",
     nullptr, "AL_FORMAT_51CHN_MULAW", "AL_FORMAT_61CHN_MULAW", "AL_FORMAT_71CHN_MULAW"}};
constexpr SoundFormatNames SOUND_ALAW = {"AL_EXT_ALAW",
                                         {nullptr, "AL_FORMAT_MONO_ALAW_EXT",
                                          "AL_FORMAT_STEREO_ALAW_EXT", nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr}};
constexpr SoundFormatNames SOUND_IMA4 = {"AL_EXT_IMA4",
                                         {nullptr, "AL_FORMAT_MONO_IMA4", "AL_FORMAT_STEREO_IMA4",
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
constexpr SoundFormatNames SOUND_MSADPCM = {"AL_SOFT_MSADPCM",
                                            {nullptr, "AL_FORMAT_MONO_MSADPCM_SOFT",
                                             "AL_FORMAT_STEREO_MSADPCM_SOFT", nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr}};

/* The format of `names` for `channels`, 0 when the device has none. Formats of more than two
 * channels need AL_EXT_MCFORMATS besides the table's own extension. */
static ALenum SoundFormatLookup(const SoundFormatNames &names, int channels)
{
    if (channels < 1 || channels > 8 || !names.names[channels])
        return 0;
    if (names.extension && !alIsExtensionPresent(names.extension))
        return 0;
    if (channels > 2 && !alIsExtensionPresent("AL_EXT_MCFORMATS"))
        return 0;
    ALenum format = alGetEnumValue(names.names[channels]);
    alGetError();
    return format == -1 ? 0 : format;
}

static HRESULT SoundFormatInteger(const WaveFormatEx *wave, SoundAlFormat *out)
{
    int bits = wave->bits_per_sample;
    if (wave->block_align != wave->channels * (bits / 8) || bits % 8 != 0)
        return DSERR_BADFORMAT;
    if (bits == 8)
        out->format = SoundFormatLookup(SOUND_PCM8, wave->channels);
    else if (bits == 16)
        out->format = SoundFormatLookup(SOUND_PCM16, wave->channels);
    else if (bits == 24 || bits == 32) {
        out->format = SoundFormatLookup(SOUND_FLOAT32, wave->channels);
        out->int_bytes = bits / 8;
    }
    return out->format ? S_OK : DSERR_BADFORMAT;
}

static HRESULT SoundFormatFloat(const WaveFormatEx *wave, SoundAlFormat *out)
{
    if (wave->bits_per_sample != 32 || wave->block_align != wave->channels * 4)
        return DSERR_BADFORMAT;
    out->format = SoundFormatLookup(SOUND_FLOAT32, wave->channels);
    return out->format ? S_OK : DSERR_BADFORMAT;
}

static HRESULT SoundFormatCompanded(const WaveFormatEx *wave, const SoundFormatNames &names,
                                    SoundAlFormat *out)
{
    if (wave->bits_per_sample != 8 || wave->block_align != wave->channels)
        return DSERR_BADFORMAT;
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
    if (per_channel <= header || !alIsExtensionPresent("AL_SOFT_block_alignment"))
        return DSERR_BADFORMAT;
    out->block_samples = (per_channel - header) * 2 + header_samples;
    out->format = SoundFormatLookup(names, channels);
    return out->format ? S_OK : DSERR_BADFORMAT;
}

HRESULT SoundFormatChoose(const WaveFile *wave, SoundAlFormat *out)
{
    if (!wave || !wave->format || !out)
        return E_INVALIDARG;
    memset(out, 0, sizeof *out);
    const WaveFormatEx *format = wave->format;
    if (format->samples_per_sec == 0 || format->samples_per_sec > 0x7FFFFFFF)
        return DSERR_BADFORMAT;
    out->frequency = int(format->samples_per_sec);
    out->channels = format->channels;
    out->block_bytes = format->block_align;
    switch (WaveFileFormatTag(wave)) {
    case WAVE_FORMAT_PCM:
        return SoundFormatInteger(format, out);
    case WAVE_FORMAT_IEEE_FLOAT:
        return SoundFormatFloat(format, out);
    case WAVE_FORMAT_MULAW:
        return SoundFormatCompanded(format, SOUND_MULAW, out);
    case WAVE_FORMAT_ALAW:
        return SoundFormatCompanded(format, SOUND_ALAW, out);
    case WAVE_FORMAT_IMA_ADPCM:
        return SoundFormatAdpcm(format, SOUND_IMA4, 4, 1, out);
    case WAVE_FORMAT_ADPCM:
        return SoundFormatAdpcm(format, SOUND_MSADPCM, 7, 2, out);
    default:
        return DSERR_BADFORMAT;
    }
}

size_t SoundFormatUploadSize(const SoundAlFormat *format, size_t data_size)
{
    if (!format || format->block_bytes <= 0)
        return 0;
    size_t blocks = data_size / size_t(format->block_bytes);
    if (format->int_bytes)
        return blocks * size_t(format->channels) * sizeof(float);
    return blocks * size_t(format->block_bytes);
}

void SoundFormatIntToFloat(const SoundAlFormat *format, const guint8 *in, size_t in_size,
                           float *out)
{
    if (!format || !in || !out || format->block_bytes <= 0)
        return;
    size_t samples = in_size / size_t(format->block_bytes) * size_t(format->channels);
    if (format->int_bytes == 3) {
        for (size_t i = 0; i < samples; ++i, in += 3) {
            int32_t value =
                int32_t(uint32_t(in[0]) << 8 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 24);
            out[i] = float(value >> 8) * (1.0f / 8388608.0f);
        }
    } else if (format->int_bytes == 4) {
        for (size_t i = 0; i < samples; ++i, in += 4) {
            uint32_t bits = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 |
                            uint32_t(in[3]) << 24;
            out[i] = float(int32_t(bits)) * (1.0f / 2147483648.0f);
        }
    }
}
