/*
 * Offers a fixed set of named playback formats and applies one of them to a connection. Switching
 * looks the name up, stores the format in the connection, then closes and reopens the devices
 * between SoundClientEnter and SoundClientLeave, and queues a mode event when that worked. The
 * output status is worked out from those same connection fields. The list is a separate allocation
 * that the caller hands back to SoundClientFreeModes with its count.
 */
#include "client/sound_client_private.h"

#include "platform/grow_array.h"

#include <glib.h>

#include <array>

namespace {

// sample_size is in bits, and name is both the key for switching and the text shown in the list.
struct AudioModePreset {
    const char *name;
    int32_t sample_rate;
    int32_t sample_size;
    int32_t channels;
};

/* Listing and switching share this one table; its order is the order of the list. */
constexpr std::array<AudioModePreset, 17> kAudioModePresets = {{
    {"Default", 11025, 8, 2},
    {"PlayMono8000", 8000, 8, 1},
    {"PlayStereo8000", 8000, 8, 2},
    {"PlayMono11025", 11025, 8, 1},
    {"PlayStereo11025", 11025, 8, 2},
    {"PlayMono22050", 22050, 8, 1},
    {"PlayStereo22050", 22050, 8, 2},
    {"PlayMono44100", 44100, 8, 1},
    {"PlayStereo44100", 44100, 8, 2},
    {"Play16Mono8000", 8000, 16, 1},
    {"Play16Stereo8000", 8000, 16, 2},
    {"Play16Mono11025", 11025, 16, 1},
    {"Play16Stereo11025", 11025, 16, 2},
    {"Play16Mono22050", 22050, 16, 1},
    {"Play16Stereo22050", 22050, 16, 2},
    {"Play16Mono44100", 44100, 16, 1},
    {"Play16Stereo44100", 44100, 16, 2},
}};

} // namespace

// Returns the first entry whose name matches, or null. "Default" and "PlayStereo11025" have the
// same format but stay separate entries, so the event carries the name that was matched.
static const AudioModePreset *SoundClientFindPreset(const char *name)
{
    for (const AudioModePreset &preset : kAudioModePresets)
        if (!SoundClientNameDiffers(preset.name, name))
            return &preset;
    return nullptr;
}

static void SoundClientQueueModeEvent(SoundConnection *connection, const AudioModePreset *preset)
{
    SoundAudioModeEvent mode = {};
    mode.preset = 1;
    // g_strlcpy cuts a name that is too long and still ends it with a null byte.
    g_strlcpy(mode.mode_name, preset->name, sizeof mode.mode_name);
    mode.sample_size = preset->sample_size;
    mode.channels = preset->channels;
    mode.sample_rate = preset->sample_rate;
    mode.reserved = 0;
    mode.block_mode = 1;
    mode.block_count = 2;
    mode.block_size = 512;
    SoundClientQueueEvent(connection, SoundEventAudioMode, &mode);
}

// Returns -1 for a null connection, a null, empty or unknown name, or a refused enter; otherwise
// the result of reopening the devices, where 0 is success.
int SoundClientSetMode(SoundConnection *connection, const char *name)
{
    if (!connection || !name || !*name)
        return -1;
    const AudioModePreset *preset = SoundClientFindPreset(name);
    // The name is checked first, so an unknown one returns before the connection is entered and no
    // leave is owed.
    if (!preset || !SoundClientEnter(connection))
        return -1;
    connection->sample_rate = preset->sample_rate;
    connection->sample_size = preset->sample_size;
    connection->channels = preset->channels;
    SoundClientCloseDevices(connection);
    int result = SoundClientOpenDevices(connection);
    // Only a successful reopen is announced, but both outcomes go on to the leave that matches the
    // enter above.
    if (result == 0)
        SoundClientQueueModeEvent(connection, preset);
    SoundClientLeave(connection);
    return result;
}

int SoundClientGetOutputStatus(SoundConnection *connection, SoundOutputStatus *status)
{
    if (!connection || !status)
        return -1;
    *status = SoundOutputStatus{};
    status->timing_flag = 1;
    status->timing[0] = 30000;
    status->timing[1] = 30000;
    status->timing[2] = 45000;
    status->timing[3] = 45000;
    status->sample_size = connection->sample_size;
    status->channels = connection->channels;
    status->sample_rate = connection->sample_rate;
    // Bits become bytes first, which is exact for the 8 and 16 of the presets: 16-bit stereo at
    // 44100 gives 2 * 2 * 44100 = 176400.
    status->bytes_per_second =
        (connection->sample_size / 8) * connection->channels * connection->sample_rate;
    status->block_mode = 1;
    status->block_count = 2;
    status->block_size = 512;
    status->reserved_flag = 0;
    status->reserved = 0;
    return 0;
}

// The count is 0 from the start and set only once the list is complete, so a failure returns null
// with a count of 0.
AudioModeInfo **SoundClientListModes(SoundConnection *connection, int *count)
{
    if (!connection || !count)
        return nullptr;
    *count = 0;
    AudioModeInfo **modes = nullptr;
    int listed = 0;
    for (const AudioModePreset &preset : kAudioModePresets) {
        AudioModeInfo *mode = g_try_new0(AudioModeInfo, 1);
        if (mode) {
            g_strlcpy(mode->name, preset.name, sizeof mode->name);
            mode->sample_rate = preset.sample_rate;
            mode->channels = preset.channels;
            mode->sample_size = preset.sample_size;
        }
        if (!GrowArrayAppend(&modes, &listed, mode)) {
            // The entry that could not be appended is not in the array, so it is freed here; the
            // call below frees those already listed.
            g_free(mode);
            SoundClientFreeModes(modes, listed);
            return nullptr;
        }
    }
    *count = listed;
    return modes;
}

// The count must be the one that came with the array, as each entry is freed before the array
// itself.
void SoundClientFreeModes(AudioModeInfo **modes, int count)
{
    if (!modes)
        return;
    for (int i = 0; i < count; i++)
        g_free(modes[i]);
    g_free(modes);
}
