#include "client/music/music_player.h"

#include "client/music/midi_file.h"
#include "client/music/pulse_probe.h"
#include "platform/message_box.h"

#include <fluidsynth.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/* The loader remembers the folder that file names are looked up in. */
struct MusicLoader {
    gchar *directory;
};

/* The performance is the settings with the synthesiser; the segment is a FluidSynth player
 * holding one file. The audio driver exists only while a segment plays. */
struct MusicPlayer {
    fluid_settings_t *settings;
    fluid_synth_t *synth;
    fluid_audio_driver_t *driver;
    MusicLoader *loader;
    fluid_player_t *segment;
};

namespace {

constexpr const char *kDefaultSoundFontDir = "/usr/share/sounds/sf2";
constexpr const char *kSoundFontNames[] = {"default-GM.sf2", "FluidR3_GM.sf2", "TimGM6mb.sf2"};
constexpr gulong kPlayWaitStepUs = 100 * 1000;
constexpr int kPlayWaitSteps = 20;
constexpr off_t kMidiFileMaxSize = 16 * 1024 * 1024;

gchar *sound_font_dir = nullptr;

void MusicPlayerMessage(const char *text)
{
    PlatformMessageBox(nullptr, text, "DirectMusic", PlatformMessageError);
}

bool MusicPlayerLoadSoundFont(MusicPlayer *player)
{
    const char *dir = sound_font_dir ? sound_font_dir : kDefaultSoundFontDir;
    for (const char *name : kSoundFontNames) {
        gchar *path = g_build_filename(dir, name, nullptr);
        bool loaded = g_file_test(path, G_FILE_TEST_IS_REGULAR) &&
                      fluid_synth_sfload(player->synth, path, 1) != FLUID_FAILED;
        g_free(path);
        if (loaded)
            return true;
    }
    return false;
}

bool MusicPlayerStartDriver(MusicPlayer *player)
{
    if (!player->driver)
        player->driver = new_fluid_audio_driver(player->settings, player->synth);
    return player->driver != nullptr;
}

/* Proves that output works with FluidSynth's pulseaudio driver when a Pulse server answers,
 * else (or when that driver fails) with the driver FluidSynth picks by default. The choice
 * stays in the settings for every later start. */
bool MusicPlayerChooseDriver(MusicPlayer *player)
{
    if (MusicPulseServerAnswers()) {
        fluid_settings_setstr(player->settings, "audio.driver", "pulseaudio");
        if (MusicPlayerStartDriver(player))
            return true;
        char *fallback = nullptr;
        fluid_settings_getstr_default(player->settings, "audio.driver", &fallback);
        fluid_settings_setstr(player->settings, "audio.driver", fallback ? fallback : "");
    }
    return MusicPlayerStartDriver(player);
}

/* Joins the driver's rendering thread, after which the player may be deleted. */
void MusicPlayerStopDriver(MusicPlayer *player)
{
    if (player->driver)
        delete_fluid_audio_driver(player->driver);
    player->driver = nullptr;
}

/* Halts the segment, cuts every voice at once and closes the audio output. */
int MusicPlayerHalt(MusicPlayer *player)
{
    int result = fluid_player_stop(player->segment);
    fluid_synth_all_sounds_off(player->synth, -1);
    MusicPlayerStopDriver(player);
    return result;
}

/* FluidSynth's player reports the end two seconds after the last voice has faded out; the
 * segment has ended as soon as every event is played and no voice sounds. The total is 0
 * until the player has read the file on the rendering thread. */
bool MusicPlayerSegmentHasEnded(MusicPlayer *player)
{
    int total = fluid_player_get_total_ticks(player->segment);
    return total > 0 && fluid_player_get_current_tick(player->segment) >= total &&
           fluid_synth_get_active_voice_count(player->synth) == 0;
}

/* The folder is the path up to its last '/', else its last '\\', else the whole path; the
 * file name is what follows that separator, else the whole path. */
void MusicPlayerSplitPath(const char *path, gchar **directory, gchar **name)
{
    const char *cut = strrchr(path, '/');
    if (!cut)
        cut = strrchr(path, '\\');
    *directory = cut ? g_strndup(path, gsize(cut - path)) : g_strdup(path);
    *name = g_strdup(cut ? cut + 1 : path);
}

bool MusicLoaderSetSearchDirectory(MusicLoader *loader, const char *directory)
{
    if (strlen(directory) >= PATH_MAX || !g_file_test(directory, G_FILE_TEST_IS_DIR) ||
        g_access(directory, R_OK | X_OK) != 0)
        return false;
    g_free(loader->directory);
    loader->directory = g_strdup(directory);
    return true;
}

bool MusicLoaderReadAll(int fd, guint8 *data, gsize size)
{
    gsize done = 0;
    while (done < size) {
        ssize_t got = read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += gsize(got);
    }
    return true;
}

/* Reads a regular file of bounded size whole; nullptr on any failure. Free with g_free. */
guint8 *MusicLoaderReadFile(const char *path, gsize *size)
{
    int fd = g_open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK, 0);
    if (fd < 0)
        return nullptr;
    struct stat info;
    guint8 *data = nullptr;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMidiFileMaxSize) {
        *size = gsize(info.st_size);
        data = static_cast<guint8 *>(g_malloc(*size ? *size : 1));
        if (!MusicLoaderReadAll(fd, data, *size)) {
            g_free(data);
            data = nullptr;
        }
    }
    close(fd);
    return data;
}

/* Finds `name` in the search folder, checks that it is a standard MIDI file and makes a
 * player holding it. The player is stored as the segment as soon as it exists. Returns
 * 0, or the message of the step that failed. */
const char *MusicLoaderGetSegment(MusicPlayer *player, const char *name)
{
    gchar *path = g_build_filename(player->loader->directory, name, nullptr);
    gsize size = 0;
    guint8 *data = MusicLoaderReadFile(path, &size);
    g_free(path);
    const char *failure = nullptr;
    if (!data || !MidiFileIsStandard(data, size) ||
        !(player->segment = new_fluid_player(player->synth)))
        failure = "LoadMIDI: Get object failed";
    else if (fluid_player_add_mem(player->segment, data, size) != FLUID_OK)
        failure = "LoadMIDI: SetParam (MIDI file) failed";
    g_free(data);
    return failure;
}

} // namespace

void MusicPlayerSetSoundFontDir(const char *dir)
{
    g_free(sound_font_dir);
    sound_font_dir = g_strdup(dir);
}

MusicPlayer *MusicPlayerCreate(GdkWindow *window)
{
    (void)window;
    MusicPlayer *player = g_new0(MusicPlayer, 1);
    if (!(player->settings = new_fluid_settings()) ||
        !(player->synth = new_fluid_synth(player->settings))) {
        MusicPlayerMessage("Failed to create the performance object");
        goto fail;
    }
    if (!MusicPlayerLoadSoundFont(player)) {
        MusicPlayerMessage("Failed to initialize performance object");
        goto fail;
    }
    if (!MusicPlayerChooseDriver(player)) {
        MusicPlayerMessage("AddPort failed");
        goto fail;
    }
    MusicPlayerStopDriver(player);
    player->loader = g_new0(MusicLoader, 1);
    return player;
fail:
    MusicPlayerDestroy(player);
    return nullptr;
}

void MusicPlayerDestroy(MusicPlayer *player)
{
    if (!player)
        return;
    MusicPlayerUnload(player);
    MusicPlayerStopDriver(player);
    if (player->loader)
        g_free(player->loader->directory);
    g_free(player->loader);
    if (player->synth)
        delete_fluid_synth(player->synth);
    if (player->settings)
        delete_fluid_settings(player->settings);
    g_free(player);
}

int LoadMIDI(MusicPlayer *player, const char *path)
{
    if (!player || !path || !player->synth || !player->loader)
        return -1;
    MusicPlayerUnload(player);
    gchar *directory, *name;
    MusicPlayerSplitPath(path, &directory, &name);
    const char *failure = nullptr;
    if (!MusicLoaderSetSearchDirectory(player->loader, directory))
        failure = "LoadMIDI: SetSearchDirectory failed";
    else if (!(failure = MusicLoaderGetSegment(player, name)) &&
             fluid_player_set_loop(player->segment, 1) != FLUID_OK)
        failure = "LoadMIDI: SetRepeats failed";
    g_free(directory);
    g_free(name);
    if (failure) {
        MusicPlayerMessage(failure);
        return -1;
    }
    return 0;
}

void MusicPlayerPlay(MusicPlayer *player)
{
    if (!player || !player->synth || !player->segment)
        return;
    if (!MusicPlayerStartDriver(player) || fluid_player_play(player->segment) != FLUID_OK) {
        MusicPlayerHalt(player);
        MusicPlayerMessage("PlaySegment failed");
        return;
    }
    for (int step = 0; step < kPlayWaitSteps; step++) {
        int status = fluid_player_get_status(player->segment);
        if (status == FLUID_PLAYER_PLAYING)
            return;
        if (status != FLUID_PLAYER_READY)
            break;
        g_usleep(kPlayWaitStepUs);
    }
    MusicPlayerHalt(player);
}

bool DMUtilIsPlaying(MusicPlayer *player)
{
    if (!player || !player->synth || !player->segment)
        return false;
    return fluid_player_get_status(player->segment) == FLUID_PLAYER_PLAYING &&
           !MusicPlayerSegmentHasEnded(player);
}

void MusicPlayerStop(MusicPlayer *player)
{
    if (!player || !player->synth || !player->segment)
        return;
    if (MusicPlayerHalt(player) != FLUID_OK)
        MusicPlayerMessage("StopSegment failed");
}

void MusicPlayerUnload(MusicPlayer *player)
{
    if (!player || !player->synth || !player->segment)
        return;
    MusicPlayerHalt(player);
    delete_fluid_player(player->segment);
    player->segment = nullptr;
}
