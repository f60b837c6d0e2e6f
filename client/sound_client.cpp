/*
 * Manages the life of a sound connection and its queue of events. Opening creates the output
 * device before the music player and the mixer map; closing stops the playing objects first,
 * because each stop still queues an event, and empties the queue last. The busy counter ties the
 * operations together: SoundClientEnter raises it, SoundClientLeave lowers it, and a close
 * requested in between waits for that Leave. SoundClientNextEvent runs inside such a pair, polling
 * before it hands out the oldest event.
 */
#include "client/sound_client_private.h"

#include "platform/grow_array.h"
#include "platform/message_box.h"

#include <glib.h>

#include <string.h>

static int SoundClientCooperativeLevel(int cooperation)
{
    switch (cooperation) {
    case 1:
        return DSSCL_PRIORITY;
    case 2:
        return DSSCL_EXCLUSIVE;
    default:
        return DSSCL_NORMAL;
    }
}

int SoundClientOpenDevices(SoundConnection *connection)
{
    if (!connection)
        return -1;
    SoundDevice *device = g_new0(SoundDevice, 1);
    if (SoundDeviceCreate(
            device, connection->window, SoundClientCooperativeLevel(connection->cooperation),
            connection->channels, connection->sample_rate, connection->sample_size) < 0) {
        // Release runs on a device whose creation failed, so it has to accept a zeroed or partly
        // filled record.
        SoundDeviceRelease(device);
        g_free(device);
        // The connection has not been given the freed device, so a nested main loop run by this
        // box cannot reach it through the connection.
        PlatformMessageBox(connection->window, "Error initializing DirectSound.",
                           "DirectSound Error", PlatformMessageError);
        return -1;
    }
    connection->device = device;
    // The result is not checked: a null player is an allowed state, and opening still succeeds.
    connection->music = MusicPlayerCreate(connection->window);
    connection->lost = 0;
    return 0;
}

void SoundClientCloseDevices(SoundConnection *connection)
{
    if (!connection)
        return;
    // Slots count from 0 and ids from 1, so slot 0 is stopped as id 1. This has to precede the
    // release of the device that the objects play through.
    for (int slot = 0; slot < connection->playing_count; slot++)
        SoundClientStopObject(connection, slot + 1);
    g_free(connection->playing);
    connection->playing = nullptr;
    connection->playing_count = 0;
    MusicPlayerDestroy(connection->music);
    connection->music = nullptr;
    SoundDeviceRelease(connection->device);
    g_free(connection->device);
    // With the pointers and the count cleared, the same connection can go through
    // SoundClientOpenDevices again.
    connection->device = nullptr;
}

SoundConnection *SoundClientOpen(const char *address, int reserved, int cooperation,
                                 GdkWindow *window)
{
    (void)address;
    (void)reserved;
    // g_try_new0 gives null when memory runs out, where g_new0 would end the program.
    SoundConnection *connection = g_try_new0(SoundConnection, 1);
    if (!connection)
        return nullptr;
    connection->cooperation = cooperation;
    connection->window = window;
    // The starting format is 8-bit mono at 11025 Hz, or 11025 bytes per second. It must be set
    // before SoundClientOpenDevices, which creates the device from these fields.
    connection->sample_rate = 11025;
    connection->sample_size = 8;
    connection->channels = 1;
    if (SoundClientOpenDevices(connection) < 0) {
        // Only the record itself needs freeing: the failed call has already freed its device, and
        // the mixer map is not open yet.
        g_free(connection);
        return nullptr;
    }
    connection->mixer = MixerLineMapOpen();
    return connection;
}

static void SoundClientClearEvents(SoundConnection *connection)
{
    for (int i = 0; i < connection->event_count; i++)
        g_free(connection->events[i]);
    g_free(connection->events);
    connection->events = nullptr;
    connection->event_count = 0;
}

bool SoundClientEnter(SoundConnection *connection)
{
    // Entry does not nest: with busy at 1 a second Enter gives false, and that caller must not
    // call Leave.
    if (!connection || connection->busy)
        return false;
    connection->busy++;
    return true;
}

void SoundClientLeave(SoundConnection *connection)
{
    // The count drops before the close, since SoundClientClose would only postpone itself again if
    // it found the connection busy. The caller must not touch the connection afterwards.
    if (--connection->busy == 0 && connection->close_pending)
        SoundClientClose(connection);
}

void SoundClientClose(SoundConnection *connection)
{
    if (!connection)
        return;
    if (connection->busy) {
        connection->close_pending = 1;
        return;
    }
    // Never lowered again, as the record is freed below. Until then it makes Enter refuse, and a
    // nested close only sets the flag instead of freeing twice.
    connection->busy++;
    SoundClientCloseDevices(connection);
    MixerLineMapClose(connection->mixer);
    connection->mixer = nullptr;
    SoundClientClearEvents(connection);
    g_free(connection);
}

/* Copies the payload into the sub-record of its type; false for a type that has none. */
static bool SoundClientFillEvent(SoundEvent *event, int type, const void *payload)
{
    // Each case copies the full size of its sub-record, so the payload must hold that many bytes:
    // 24 for type 6, 4 for a stopped object's id.
    switch (type) {
    case SoundEventAudioMode:
        memcpy(&event->audio_mode, payload, sizeof event->audio_mode);
        break;
    case 6:
        memcpy(&event->opaque, payload, sizeof event->opaque);
        break;
    case SoundEventValues:
        memcpy(&event->values, payload, sizeof event->values);
        break;
    case SoundEventObjectStopped:
        memcpy(&event->object_stopped.id, payload, sizeof event->object_stopped.id);
        break;
    case SoundEventDisconnect:
        break;
    default:
        return false;
    }
    event->type = type;
    return true;
}

void SoundClientQueueEvent(SoundConnection *connection, int type, const void *payload)
{
    if (!connection || (!payload && type != SoundEventDisconnect))
        return;
    // Filling a zeroed local record first means a refused type allocates nothing, and the unused
    // sub-records of a queued event are zero.
    SoundEvent scratch = {};
    if (!SoundClientFillEvent(&scratch, type, payload))
        return;
    auto *event = static_cast<SoundEvent *>(g_memdup2(&scratch, sizeof scratch));
    /* When the queue cannot grow, this event is lost and the queued ones stay. */
    if (!GrowArrayAppend(&connection->events, &connection->event_count, event))
        g_free(event);
}

void SoundClientRemoveEvent(SoundConnection *connection, int index)
{
    if (!connection || index < 0 || index >= connection->event_count)
        return;
    g_free(connection->events[index]);
    // Closes the gap and keeps the order: removing index 0 of 3 moves 3 - 0 - 1 = 2 pointers, and
    // removing the last moves none.
    memmove(&connection->events[index], &connection->events[index + 1],
            sizeof(SoundEvent *) * (connection->event_count - index - 1));
    connection->event_count--;
    if (connection->event_count == 0) {
        g_free(connection->events);
        connection->events = nullptr;
    }
}

int SoundClientNextEvent(SoundConnection *connection, SoundEvent *event)
{
    // The event pointer is tested before Enter, so a null one cannot leave the connection marked
    // busy.
    if (!event || !SoundClientEnter(connection))
        return 0;
    // Polling first lets an object that has just ended be reported by this same call.
    SoundClientPoll(connection);
    // Kept in a local because Leave may free the connection before the return.
    int delivered = connection->event_count > 0;
    if (delivered) {
        *event = *connection->events[0];
        SoundClientRemoveEvent(connection, 0);
    }
    SoundClientLeave(connection);
    return delivered;
}

int SoundClientNameDiffers(const char *a, const char *b)
{
    if (!a || !b)
        return 1;
    return g_ascii_strcasecmp(a, b) != 0;
}
