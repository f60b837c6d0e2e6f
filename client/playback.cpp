#include "client/sound_client_private.h"

#include "platform/grow_array.h"

#include <glib.h>

#include <math.h>
#include <string.h>

/* NaN counts as silence. */
static double SoundClientLimitVolume(double volume)
{
    if (!(volume > 0.0))
        return 0.0;
    return volume < 1.0 ? volume : 1.0;
}

static PlayingSound *SoundClientObject(SoundConnection *connection, int id)
{
    if (!connection || id < 1 || id > connection->playing_count)
        return nullptr;
    return connection->playing[id - 1];
}

/* The index of the first empty slot, growing the list by one slot when none is empty;
 * -1 when it cannot grow (the list is then left as it was). */
static int SoundClientFreeSlot(SoundConnection *connection)
{
    for (int slot = 0; slot < connection->playing_count; slot++)
        if (!connection->playing[slot])
            return slot;
    int slot = connection->playing_count;
    PlayingSound *empty = nullptr;
    if (!GrowArrayAppend(&connection->playing, &connection->playing_count, empty))
        return -1;
    return slot;
}

static void SoundObjectFill(PlayingSound *object, int kind, const char *path,
                            const SoundPlayValues *values)
{
    object->kind = kind;
    g_strlcpy(object->path, path, sizeof object->path);
    object->played = 0;
    object->repeats = (values->flags & SoundValueRepeats) ? values->repeats : 1;
    bool volume = values->flags & SoundValueVolume;
    object->gains[0] = volume ? SoundClientLimitVolume(values->volume_left) : 1.0;
    object->gains[1] = volume ? SoundClientLimitVolume(values->volume_right) : 1.0;
    object->gains[2] = 1.0;
    object->gains[3] = 1.0;
    object->sample_rate = (values->flags & SoundValueSampleRate) ? values->sample_rate : 0;
}

static bool SoundObjectStarted(SoundConnection *connection, const PlayingSound *object)
{
    switch (object->kind) {
    case SoundFormatDsp:
        return object->output != nullptr;
    case SoundFormatMidi:
        return DMUtilIsPlaying(connection->music);
    default:
        return true;
    }
}

static void SoundClientQueueValues(SoundConnection *connection, uint32_t flags, int id,
                                   int32_t position, const PlayingSound *object, double left,
                                   double right, int32_t sample_rate)
{
    SoundPlayValues report = {};
    report.flags = flags;
    report.id = id;
    report.position = position;
    report.length = object->length;
    report.played = object->played;
    report.repeats = object->repeats;
    report.volume_left = left;
    report.volume_right = right;
    report.sample_rate = sample_rate;
    SoundClientQueueEvent(connection, SoundEventValues, &report);
}

/* Makes and starts the object; none when it does not start. A start can run a nested main
 * loop (a message box), so the object is not in the playing list yet: nothing met in that
 * loop can see or free it. */
static PlayingSound *SoundObjectNew(SoundConnection *connection, int kind, const char *path,
                                    const SoundPlayValues *values)
{
    PlayingSound *object = g_try_new0(PlayingSound, 1);
    if (!object)
        return nullptr;
    SoundObjectFill(object, kind, path, values);
    if (object->gains[0] > 0.0 || object->gains[1] > 0.0) {
        /* A new sound does not wait behind the end of one that ended just now. A repeat,
         * which restarts from the poll, does not flush: the play before it is heard to its
         * end. */
        if (kind == SoundFormatDsp)
            SoundDeviceFlushIdle(connection->device);
        SoundObjectStart(connection, object);
        if (!SoundObjectStarted(connection, object)) {
            SoundObjectHalt(connection, object);
            g_free(object);
            return nullptr;
        }
    }
    return object;
}

static int SoundClientPlayObject(SoundConnection *connection, const char *path,
                                 const SoundPlayValues *values)
{
    /* A path that does not fit the object's record would name another file. */
    if (strlen(path) >= sizeof(PlayingSound::path))
        return 0;
    int kind = SoundClientClassify(path);
    if (kind < 0)
        return 0;
    PlayingSound *object = SoundObjectNew(connection, kind, path, values);
    if (!object)
        return 0;
    int slot = SoundClientFreeSlot(connection);
    if (slot < 0) {
        SoundObjectHalt(connection, object);
        g_free(object);
        return 0;
    }
    connection->playing[slot] = object;
    int32_t position = (values->flags & SoundValuePosition) ? values->position : 0;
    SoundClientQueueValues(connection, 0xFE, slot + 1, position, object, object->gains[0],
                           object->gains[1], object->sample_rate);
    return slot + 1;
}

int SoundClientPlay(SoundConnection *connection, const char *path, const SoundPlayValues *values)
{
    if (!path || !values || !*path || !SoundClientEnter(connection))
        return 0;
    int id = SoundClientPlayObject(connection, path, values);
    if (connection->close_pending)
        id = 0;
    SoundClientLeave(connection);
    return id;
}

static void SoundObjectStartWave(SoundConnection *connection, PlayingSound *object)
{
    if (object->output)
        SoundObjectHalt(connection, object);
    float gains[4];
    for (int i = 0; i < 4; i++)
        gains[i] = static_cast<float>(object->gains[i]);
    int rate = object->sample_rate > 0 ? object->sample_rate : 0;
    SoundBufferSet *set = nullptr;
    if (SoundDeviceCreateBufferSet(connection->device, &set, object->path, 0, GUID_NULL, 1, gains,
                                   rate) < 0 ||
        !set)
        return;
    object->output = set;
    bool looping = object->repeats < 0;
    SoundBufferSetSetGains(set, gains);
    if (object->sample_rate > 0)
        SoundBufferSetSetRate(set, object->sample_rate);
    if (SoundBufferSetPlay(set, 0, looping ? DSBPLAY_LOOPING : 0) < 0) {
        SoundBufferSetDestroy(set);
        object->output = nullptr;
        return;
    }
    object->length = SoundBufferSetDataSize(set);
}

static void SoundObjectStartMidi(SoundConnection *connection, PlayingSound *object)
{
    if (DMUtilIsPlaying(connection->music)) {
        MusicPlayerStop(connection->music);
        MusicPlayerUnload(connection->music);
    }
    if (connection->music && LoadMIDI(connection->music, object->path) == 0)
        MusicPlayerPlay(connection->music);
    object->length = 0;
}

void SoundObjectStart(SoundConnection *connection, PlayingSound *object)
{
    if (!connection || !object || !connection->device)
        return;
    if (object->kind == SoundFormatDsp)
        SoundObjectStartWave(connection, object);
    else if (object->kind == SoundFormatMidi)
        SoundObjectStartMidi(connection, object);
}

void SoundObjectHalt(SoundConnection *connection, PlayingSound *object)
{
    if (!connection || !object)
        return;
    if (object->kind == SoundFormatDsp && object->output) {
        SoundBufferSetStop(object->output);
        SoundBufferSetRewind(object->output);
        SoundBufferSetDestroy(object->output);
        object->output = nullptr;
    } else if (object->kind == SoundFormatMidi && connection->music) {
        MusicPlayerStop(connection->music);
        MusicPlayerUnload(connection->music);
    }
}

static void SoundObjectRestart(SoundConnection *connection, PlayingSound *object)
{
    SoundObjectHalt(connection, object);
    SoundObjectStart(connection, object);
}

/* Applies new limited volumes to a WAV object; false when it could not be rebuilt and was
 * stopped. A change of less than 0.1 on both sides is dropped unless it reaches full volume. */
static bool SoundObjectChangeVolume(SoundConnection *connection, int id, PlayingSound *object,
                                    const SoundPlayValues *values, double left, double right)
{
    if (left == object->gains[0] && right == object->gains[1])
        return true;
    if (values->volume_left <= 0.0 && values->volume_right <= 0.0) {
        object->gains[0] = 0.0;
        object->gains[1] = 0.0;
        SoundObjectHalt(connection, object);
        return true;
    }
    float step_left = fabsf(static_cast<float>(left) - static_cast<float>(object->gains[0]));
    float step_right = fabsf(static_cast<float>(right) - static_cast<float>(object->gains[1]));
    if (step_left < 0.1f && step_right < 0.1f && left < 1.0 && right < 1.0)
        return true;
    object->gains[0] = left;
    object->gains[1] = right;
    SoundObjectRestart(connection, object);
    if (!object->output) {
        SoundClientStopObject(connection, id);
        return false;
    }
    return true;
}

static void SoundClientChangeValues(SoundConnection *connection, int id,
                                    const SoundPlayValues *values)
{
    PlayingSound *object = SoundClientObject(connection, id);
    if (!object || !(values->flags & SoundValueVolume) || object->kind != SoundFormatDsp)
        return;
    double left = SoundClientLimitVolume(values->volume_left);
    double right = SoundClientLimitVolume(values->volume_right);
    if (!SoundObjectChangeVolume(connection, id, object, values, left, right))
        return;
    int32_t position = (values->flags & SoundValuePosition) ? values->position : 0;
    int32_t rate =
        (values->flags & SoundValueSampleRate) ? values->sample_rate : object->sample_rate;
    SoundClientQueueValues(connection, values->flags | 0x3A, id, position, object,
                           values->volume_left, values->volume_right, rate);
}

void SoundClientSetValues(SoundConnection *connection, int id, const SoundPlayValues *values)
{
    if (!values || !SoundClientEnter(connection))
        return;
    SoundClientChangeValues(connection, id, values);
    SoundClientLeave(connection);
}

/* The slot is emptied before the halt, which may show a message box. */
void SoundClientStopObject(SoundConnection *connection, int id)
{
    PlayingSound *object = SoundClientObject(connection, id);
    if (!object)
        return;
    connection->playing[id - 1] = nullptr;
    SoundObjectHalt(connection, object);
    g_free(object);
    int32_t stopped = id;
    SoundClientQueueEvent(connection, SoundEventObjectStopped, &stopped);
}

void SoundClientStop(SoundConnection *connection, int id)
{
    if (!SoundClientEnter(connection))
        return;
    SoundClientStopObject(connection, id);
    SoundClientLeave(connection);
}

/* True when the object has ended one play: a WAV object whose buffers stopped, or a MIDI
 * object while the music player is idle. */
static bool SoundObjectEnded(SoundConnection *connection, const PlayingSound *object)
{
    switch (object->kind) {
    case SoundFormatDsp:
        return object->output && !SoundBufferSetIsPlaying(object->output);
    case SoundFormatMidi:
        return connection->music && !DMUtilIsPlaying(connection->music);
    default:
        return false;
    }
}

static bool SoundObjectFinished(const PlayingSound *object)
{
    if (object->kind == SoundFormatMidi)
        return object->repeats > 0 && object->played >= object->repeats;
    return object->played >= object->repeats;
}

/* The sound server of the output device or of the music player went away. */
static bool SoundClientOutputLost(SoundConnection *connection)
{
    return !SoundDeviceIsConnected(connection->device) || MusicPlayerOutputLost(connection->music);
}

/* Counts the play that ended and repeats or stops the object. A MIDI object whose restart
 * does not play (its file became unloadable, say) is stopped rather than tried again. */
static void SoundClientObjectEnded(SoundConnection *connection, int slot, PlayingSound *object)
{
    object->played++;
    if (SoundObjectFinished(object)) {
        SoundClientStopObject(connection, slot + 1);
        return;
    }
    SoundObjectRestart(connection, object);
    if (object->kind == SoundFormatMidi && !SoundObjectStarted(connection, object))
        SoundClientStopObject(connection, slot + 1);
}

int SoundClientPoll(SoundConnection *connection)
{
    if (!connection || connection->lost)
        return 0;
    if (SoundClientOutputLost(connection)) {
        connection->lost = 1;
        SoundClientQueueEvent(connection, SoundEventDisconnect, nullptr);
        return 0;
    }
    int handled = 0;
    for (int slot = 0; slot < connection->playing_count; slot++) {
        PlayingSound *object = connection->playing[slot];
        if (!object || !SoundObjectEnded(connection, object))
            continue;
        SoundClientObjectEnded(connection, slot, object);
        handled++;
    }
    return handled;
}
