#pragma once

/* The records and operations shared by the files of the client; the application sees only
 * sound_client.h. */

#include "client/sound_client.h"

#include "client/mixer/mixer_line_map.h"
#include "client/music/music_player.h"
#include "client/output/sound_device.h"

#include <limits.h>

/* One started sound object, owned by its slot of the playing list. */
typedef struct PlayingSound {
    SoundBufferSet *output; /* WAV objects only, while they have buffers */
    int32_t kind;           /* a SoundFormat */
    char path[PATH_MAX];
    int32_t length; /* bytes of sample data of the last start (WAV) */
    int32_t played;
    int32_t repeats; /* negative: until stopped */
    double gains[4]; /* left, right, then two fixed at 1.0 */
    int32_t sample_rate;
} PlayingSound;

struct SoundConnection {
    int32_t cooperation;
    GdkWindow *window;
    SoundDevice *device;
    MusicPlayer *music; /* none: MIDI objects cannot be played */
    MixerLineMap *mixer;
    int32_t sample_rate;
    int32_t sample_size;
    int32_t channels;
    PlayingSound **playing; /* slot i holds the object with id i + 1; empty slots are null */
    int playing_count;
    SoundEvent **events; /* oldest first */
    int event_count;
    int busy;          /* raised while an operation runs; see SoundClientEnter */
    int close_pending; /* closed while busy: the outermost operation closes it */
    int lost;          /* the sound server went away; the disconnect event is queued */
};

/* Every operation that can run a nested main loop (through a message box) holds the
 * connection busy. An operation re-entered from such a loop finds it busy: Enter gives false
 * and the operation does nothing. A close asked for meanwhile is carried out by the Leave
 * of the outermost operation, after which the connection is gone. */
bool SoundClientEnter(SoundConnection *connection);
void SoundClientLeave(SoundConnection *connection);

/* Creates the output device for the connection's format and the music player. The output
 * device failing shows the DirectSound error box and gives -1. */
int SoundClientOpenDevices(SoundConnection *connection);
/* Stops every object (each queues its stop event), then releases the devices. */
void SoundClientCloseDevices(SoundConnection *connection);

/* Queues a copy of `payload` as an event of `type` (1, 6, 8 or 9; for 9 the payload is the
 * object id; 3 has no payload). */
void SoundClientQueueEvent(SoundConnection *connection, int type, const void *payload);
void SoundClientRemoveEvent(SoundConnection *connection, int index);

/* Stops and destroys the object `id` and queues its stop event (SoundClientStop without the
 * busy check, for the client's own operations). */
void SoundClientStopObject(SoundConnection *connection, int id);

/* Notices a lost sound server (once; it queues SoundEventDisconnect), then objects that ended
 * * and repeats or stops them; gives the number restarted or stopped. */
int SoundClientPoll(SoundConnection *connection);

/* 0 when the texts are equal ignoring ASCII letter case, 1 otherwise or when one is none. */
int SoundClientNameDiffers(const char *a, const char *b);

/* The kind of the object at `path` by its extension, or -1 when its file name has none. */
int SoundClientClassify(const char *path);

void SoundObjectStart(SoundConnection *connection, PlayingSound *object);
void SoundObjectHalt(SoundConnection *connection, PlayingSound *object);
