#include "client/music/music_player.h"

#include "client/music/midi_file.h"
#include "client/music/music_log.h"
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

/* One run of the synthesiser's audio output. Its driver's thread renders the synthesiser
 * until the run is halted and silence after that, so once halted and out of the render the
 * run no longer touches the synthesiser, and its driver can be deleted on a thread of its
 * own. The record is freed by the last of the player and that thread to let it go. */
struct MusicOutput {
    fluid_audio_driver_t *driver;
    fluid_synth_t *synth;
    gint halted; /* these four are read and written with g_atomic_int_* only */
    gint rendering;
    gint thread_ended; /* the driver's thread has ended */
    gint refs;
    int block_events; /* events handed to the synthesiser in this block (driver's thread only) */
    GMutex lock;
    GCond deleted_cond;
    bool deleted; /* under lock */
};

/* The performance is the settings with the synthesiser; the segment is a FluidSynth player
 * holding one file. The audio output exists only while a segment plays. */
struct MusicPlayer {
    fluid_settings_t *settings;
    fluid_synth_t *synth;
    MusicOutput *output;
    MusicLoader *loader;
    fluid_player_t *segment;
    gint64 events_done_at; /* when every event of the segment was first seen played, or 0 */
    GThread *unloading;    /* deletes the last segment; the synthesiser waits for it */
};

namespace {

constexpr const char *kDefaultSoundFontDir = "/usr/share/sounds/sf2";
constexpr const char *kSoundFontNames[] = {"default-GM.sf2", "FluidR3_GM.sf2", "TimGM6mb.sf2"};
constexpr gulong kPlayWaitStepUs = 100 * 1000;
constexpr int kPlayWaitSteps = 20;
constexpr off_t kMidiFileMaxSize = 16 * 1024 * 1024;
/* A note still held when every event has played rings this long at most. */
constexpr gint64 kHeldNoteReleaseUs = 1000 * 1000;
/* How long a stop waits for the sound server to close the output before leaving that to a
 * thread of its own. */
constexpr gint64 kOutputCloseWaitUs = 250 * 1000;
/* Events one rendered block hands to the synthesiser at most; far more than music has at one
 * instant (a block is a few milliseconds). */
constexpr int kBlockEventLimit = 1024;

gchar *sound_font_dir = nullptr;

void MusicPlayerMessage(const char *text)
{
    PlatformMessageBox(nullptr, text, "DirectMusic", PlatformMessageError);
}

bool MusicPlayerLoadSoundFont(MusicPlayer *player)
{
    const char *dir = sound_font_dir ? sound_font_dir : kDefaultSoundFontDir;
    for (const char *name : kSoundFontNames) {
        g_autofree gchar *path = g_build_filename(dir, name, nullptr);
        if (g_file_test(path, G_FILE_TEST_IS_REGULAR) &&
            fluid_synth_sfload(player->synth, path, 1) != FLUID_FAILED)
            return true;
    }
    return false;
}

/* Notes, on the driver's thread, when that thread ends: a driver whose thread ended while
 * its run was not halted lost its output (the sound server went away, for instance). */
struct MusicOutputThreadWatch {
    MusicOutput *output = nullptr;
    ~MusicOutputThreadWatch()
    {
        if (output)
            g_atomic_int_set(&output->thread_ended, 1);
    }
};

thread_local MusicOutputThreadWatch output_thread_watch;

int MusicOutputRender(void *data, int length, int nfx, float **fx, int nout, float **out)
{
    auto *output = static_cast<MusicOutput *>(data);
    output_thread_watch.output = output;
    g_atomic_int_set(&output->rendering, 1);
    output->block_events = 0;
    int result = FLUID_OK;
    if (!g_atomic_int_get(&output->halted))
        result = fluid_synth_process(output->synth, length, nfx, fx, nout, out);
    else
        for (int i = 0; i < nout; i++)
            memset(out[i], 0, sizeof(float) * gsize(length));
    g_atomic_int_set(&output->rendering, 0);
    return result;
}

/* The segment's events come through here, so a halted run drops the rest of its block at
 * once: a file of many notes at one instant would otherwise keep the render in progress, and
 * the stop that waits for it, busy for a long time. A block past kBlockEventLimit events drops
 * the rest too, so such a file cannot hold the driver's thread, which may run at real-time
 * priority, for seconds. An event the synthesiser refuses (a note-off for a note whose voice
 * has already ended, for one) drops nothing else. */
int MusicOutputDispatch(void *data, fluid_midi_event_t *event)
{
    auto *output = static_cast<MusicOutput *>(data);
    if (g_atomic_int_get(&output->halted) || output->block_events >= kBlockEventLimit)
        return FLUID_OK;
    output->block_events++;
    fluid_synth_handle_midi_event(output->synth, event);
    return FLUID_OK;
}

void MusicOutputUnref(MusicOutput *output)
{
    if (!g_atomic_int_dec_and_test(&output->refs))
        return;
    g_mutex_clear(&output->lock);
    g_cond_clear(&output->deleted_cond);
    g_free(output);
}

gpointer MusicOutputDeleteDriver(gpointer data)
{
    auto *output = static_cast<MusicOutput *>(data);
    delete_fluid_audio_driver(output->driver);
    g_mutex_lock(&output->lock);
    output->deleted = true;
    g_cond_signal(&output->deleted_cond);
    g_mutex_unlock(&output->lock);
    MusicOutputUnref(output);
    return nullptr;
}

/* Deletes the halted run's driver on a thread of its own and waits a moment for it: a sound
 * server that does not answer holds that thread, never the caller. */
void MusicOutputClose(MusicOutput *output)
{
    g_atomic_int_set(&output->refs, 2);
    GThread *thread =
        g_thread_try_new("brelvo-music-close", MusicOutputDeleteDriver, output, nullptr);
    if (!thread) {
        MusicOutputDeleteDriver(output);
        MusicOutputUnref(output);
        return;
    }
    g_thread_unref(thread);
    gint64 deadline = g_get_monotonic_time() + kOutputCloseWaitUs;
    g_mutex_lock(&output->lock);
    while (!output->deleted && g_cond_wait_until(&output->deleted_cond, &output->lock, deadline))
        ;
    g_mutex_unlock(&output->lock);
    MusicOutputUnref(output);
}

bool MusicPlayerStartDriver(MusicPlayer *player)
{
    if (player->output)
        return true;
    MusicOutput *output = g_new0(MusicOutput, 1);
    output->synth = player->synth;
    g_mutex_init(&output->lock);
    g_cond_init(&output->deleted_cond);
    g_atomic_int_set(&output->refs, 1);
    output->driver = new_fluid_audio_driver2(player->settings, MusicOutputRender, output);
    if (!output->driver) {
        MusicOutputUnref(output);
        return false;
    }
    player->output = output;
    return true;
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

/* Takes the synthesiser from the output and closes the output. The render in progress, if
 * any, is waited for; it renders one short block. */
void MusicPlayerStopDriver(MusicPlayer *player)
{
    MusicOutput *output = player->output;
    if (!output)
        return;
    player->output = nullptr;
    g_atomic_int_set(&output->halted, 1);
    while (g_atomic_int_get(&output->rendering))
        g_usleep(200);
    MusicOutputClose(output);
}

/* Halts the segment, closes the audio output and cuts every voice; the cut takes effect when
 * the synthesiser renders next. */
int MusicPlayerHalt(MusicPlayer *player)
{
    int result = fluid_player_stop(player->segment);
    MusicPlayerStopDriver(player);
    fluid_synth_all_sounds_off(player->synth, -1);
    MusicLogFlush();
    return result;
}

/* Applies the cut of every voice at once, so nothing of it is left for the next segment's
 * start. No output renders the synthesiser and no segment is loaded (rendering would play its
 * rest), so two short blocks rendered here do it. */
void MusicPlayerSilence(MusicPlayer *player)
{
    float scratch[2][64];
    float *channels[2] = {scratch[0], scratch[1]};
    for (int block = 0; block < 2; block++) {
        fluid_synth_all_sounds_off(player->synth, -1);
        memset(scratch, 0, sizeof scratch);
        fluid_synth_process(player->synth, 64, 0, nullptr, 2, channels);
    }
}

gpointer MusicPlayerDeleteSegment(gpointer data)
{
    delete_fluid_player(static_cast<fluid_player_t *>(data));
    return nullptr;
}

/* Deleting a segment frees every event of it, which takes a while for a big file, so it is
 * done on a thread of its own; nothing touches the synthesiser until it is done. */
void MusicPlayerDropSegment(MusicPlayer *player)
{
    fluid_player_t *segment = player->segment;
    player->segment = nullptr;
    player->unloading =
        g_thread_try_new("brelvo-music-unload", MusicPlayerDeleteSegment, segment, nullptr);
    if (!player->unloading)
        MusicPlayerDeleteSegment(segment);
}

/* Waits for the last segment's deletion, then applies the cut of its voices. */
void MusicPlayerSettle(MusicPlayer *player)
{
    if (player->unloading)
        g_thread_join(player->unloading);
    player->unloading = nullptr;
    MusicPlayerSilence(player);
}

/* FluidSynth's player reports the end two seconds after the last voice has faded out, and
 * never while a note is held; the segment has ended once every event is played and either no
 * voice sounds or a short release time has passed. The total is 0 until the player has read
 * the file on the rendering thread. */
bool MusicPlayerSegmentHasEnded(MusicPlayer *player)
{
    int total = fluid_player_get_total_ticks(player->segment);
    if (total <= 0 || fluid_player_get_current_tick(player->segment) < total) {
        player->events_done_at = 0;
        return false;
    }
    if (fluid_synth_get_active_voice_count(player->synth) == 0)
        return true;
    gint64 now = g_get_monotonic_time();
    if (!player->events_done_at)
        player->events_done_at = now;
    return now - player->events_done_at >= kHeldNoteReleaseUs;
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
        data = static_cast<guint8 *>(g_try_malloc(*size ? *size : 1));
        if (data && !MusicLoaderReadAll(fd, data, *size)) {
            g_free(data);
            data = nullptr;
        }
    }
    close(fd);
    return data;
}

/* Finds `name` in the search folder, checks that it is a standard MIDI file and makes a
 * player holding its tidy copy. The player is stored as the segment as soon as it exists.
 * Returns 0, or the message of the step that failed: a file the synthesiser would refuse
 * fails where the file is handed to it. */
const char *MusicLoaderGetSegment(MusicPlayer *player, const char *name)
{
    g_autofree gchar *path = g_build_filename(player->loader->directory, name, nullptr);
    gsize size = 0, tidy_size = 0;
    g_autofree guint8 *data = MusicLoaderReadFile(path, &size);
    g_autofree guint8 *tidy = nullptr;
    MidiFileVerdict verdict =
        data ? MidiFileTidy(data, size, &tidy, &tidy_size) : MidiFileNotStandard;
    /* A playable file whose copy found no memory fails as one that could not be read. */
    if (verdict == MidiFilePlayable && !tidy)
        verdict = MidiFileNotStandard;
    const char *failure = nullptr;
    if (verdict == MidiFileNotStandard || !(player->segment = new_fluid_player(player->synth)))
        failure = "LoadMIDI: Get object failed";
    else if (verdict == MidiFileUnplayable ||
             fluid_player_add_mem(player->segment, tidy, tidy_size) != FLUID_OK)
        failure = "LoadMIDI: SetParam (MIDI file) failed";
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
    MusicLogRoute();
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
    if (player->synth)
        MusicPlayerSettle(player);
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
    MusicPlayerSettle(player);
    g_autofree gchar *directory = nullptr;
    g_autofree gchar *name = nullptr;
    MusicPlayerSplitPath(path, &directory, &name);
    const char *failure = nullptr;
    if (!MusicLoaderSetSearchDirectory(player->loader, directory))
        failure = "LoadMIDI: SetSearchDirectory failed";
    else if (!(failure = MusicLoaderGetSegment(player, name)) &&
             fluid_player_set_loop(player->segment, 1) != FLUID_OK)
        failure = "LoadMIDI: SetRepeats failed";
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
    player->events_done_at = 0;
    bool started = MusicPlayerStartDriver(player);
    if (started)
        fluid_player_set_playback_callback(player->segment, MusicOutputDispatch, player->output);
    if (!started || fluid_player_play(player->segment) != FLUID_OK) {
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

bool MusicPlayerOutputLost(MusicPlayer *player)
{
    return player && player->output && g_atomic_int_get(&player->output->thread_ended);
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
    MusicPlayerDropSegment(player);
}
