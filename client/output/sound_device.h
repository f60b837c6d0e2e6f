#pragma once

/* The sampled-sound output device: static buffers that hold a whole sound, played once or
 * looping, over OpenAL Soft on the default device. */

#include "client/wav/status_codes.h"
#include "client/wav/wave_file.h"

#include <AL/alc.h>

#include <cstdint>

/* Cooperative levels: accepted and not used, the OpenAL device is opened alike for each. */
enum {
    DSSCL_NORMAL = 0x00000001,
    DSSCL_PRIORITY = 0x00000002,
    DSSCL_EXCLUSIVE = 0x00000003,
    DSSCL_WRITEPRIMARY = 0x00000004,
};

/* Buffer creation flags (accepted and ignored). */
enum {
    DSBCAPS_PRIMARYBUFFER = 0x00000001,
    DSBCAPS_STATIC = 0x00000002,
    DSBCAPS_LOCSOFTWARE = 0x00000008,
    DSBCAPS_CTRLFREQUENCY = 0x00000020,
    DSBCAPS_CTRLPAN = 0x00000040,
    DSBCAPS_CTRLVOLUME = 0x00000080,
    DSBCAPS_GLOBALFOCUS = 0x00008000,
};

/* Play flags and buffer status bits. */
enum {
    DSBPLAY_LOOPING = 0x00000001,
    DSBSTATUS_PLAYING = 0x00000001,
    DSBSTATUS_BUFFERLOST = 0x00000002,
    DSBSTATUS_LOOPING = 0x00000004,
};

struct GUID {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr GUID DS3DALG_DEFAULT = GUID_NULL;

typedef struct SoundBufferSet SoundBufferSet;
typedef struct SoundDeviceWorker SoundDeviceWorker;

/* The output device of a connection. A zero-filled record (g_new0) is a device not yet
 * created; SoundDeviceRelease closes it, after which the owner frees it with g_free.
 * While no source plays the device is paused, once what it has already mixed has been
 * heard: that wait is a timeout on GLib's default main context, so an idle device pauses
 * only where that context runs (the application's main loop). Pausing, resuming and closing
 * wait on the sound server and run on the device's worker thread; a caller waits for each a
 * moment at most, so a sound server that does not answer cannot hold it. */
struct SoundDevice {
    ALCdevice *device; /* null when not created */
    ALCcontext *context;
    int paused;            /* the device is paused because no source plays */
    SoundBufferSet **sets; /* live buffer sets of this device (not owned) */
    int set_count;
    int rate;              /* the mixing rate asked for, 0 for the device's own */
    unsigned int drain_id; /* the pending pause's GLib source, 0 when none */
    int drain_ms;          /* how long the device takes to play out what it has mixed */
    SoundDeviceWorker *worker;
};

/* One playable buffer of a set: an OpenAL source on the set's shared OpenAL buffer. */
struct SoundBuffer {
    unsigned int source;
};

struct SoundBufferSet {
    SoundBuffer *buffers; /* count entries; all play the one OpenAL buffer */
    uint32_t buffer_size; /* bytes: the size of the file's 'data' chunk */
    WaveFile *wave;       /* owned, kept open for refills */
    int count;            /* at least 1 */
    unsigned int al_buffer;
    SoundDevice *device; /* not owned; null once the device was released */
};

/* Opens the default device with a mixing rate of `sample_rate`. `window` (the native window
 * handle) and `level` are accepted as they are. A refused mixing format is no failure. */
HRESULT SoundDeviceCreate(SoundDevice *device, void *window, uint32_t level, int channels,
                          int sample_rate, int sample_size);
/* Best effort: asks the device to mix at `sample_rate`; channels and bits are the device's. */
HRESULT SoundDeviceSetPrimaryFormat(SoundDevice *device, int channels, int sample_rate,
                                    int sample_size);
/* Closes the device; sets still alive lose their OpenAL objects and cannot play any more. */
void SoundDeviceRelease(SoundDevice *device);
/* Called before a new sound: a device that no source plays any more but that still plays out
 * what it had mixed is paused and reset at once, so the next sound does not wait behind that.
 * The end of the sound that ended, where not heard yet (at most the output latency), is
 * dropped. */
void SoundDeviceFlushIdle(SoundDevice *device);
/* 0 once the device has lost its sound server (it went away); 1 otherwise, also for a device
 * not created. */
int SoundDeviceIsConnected(SoundDevice *device);

/* Creates a set of `count` buffers holding the sound at `path`, read with `gains` (four
 * floats, or null for 1.0 each). The new set goes to `*set_out`; release it with
 * SoundBufferSetDestroy. Returns S_OK, or DS_NO_VIRTUALIZATION, or a failure. */
HRESULT SoundDeviceCreateBufferSet(SoundDevice *device, SoundBufferSet **set_out, const char *path,
                                   uint32_t flags, GUID algorithm, int count, const float *gains,
                                   int sample_rate);

/* Releases every buffer, the array and the WaveFile, then the set itself. */
void SoundBufferSetDestroy(SoundBufferSet *set);

/* Reads the whole sound into the set's shared memory (stops the set's buffers first). */
HRESULT SoundBufferSetFill(SoundBufferSet *set, SoundBuffer *buffer);
/* OpenAL never takes a buffer's data away, so nothing is ever lost: 1 (with `*restored` 0)
 * for a set and buffer, CO_E_NOTINITIALIZED for null. */
HRESULT SoundBufferSetRestore(SoundBufferSet *set, SoundBuffer *buffer, int *restored);
/* The first buffer not playing (its index in `*index`), else a pseudo-random one (index -1). */
SoundBuffer *SoundBufferSetPickFree(SoundBufferSet *set, int *index);
HRESULT SoundBufferSetPlay(SoundBufferSet *set, uint32_t priority, uint32_t flags);
HRESULT SoundBufferSetStop(SoundBufferSet *set);
HRESULT SoundBufferSetRewind(SoundBufferSet *set);
/* 1 when any buffer plays, else 0. */
int SoundBufferSetIsPlaying(SoundBufferSet *set);
/* Gains (four floats; null leaves them) and rate take effect at the next fill. */
HRESULT SoundBufferSetSetGains(SoundBufferSet *set, const float *gains);
HRESULT SoundBufferSetSetRate(SoundBufferSet *set, int sample_rate);
/* data_size of the set's WaveFile, 0 without one. */
uint32_t SoundBufferSetDataSize(SoundBufferSet *set);
