#pragma once

/* The sound server client: the one interface the application calls. The server side runs in
 * this process; nothing here touches a network. Every operation accepts null arguments and
 * then returns its failure value (0, -1 or null) without changing anything. An operation
 * called from a nested main loop (a message box) while another one runs does nothing and
 * returns its failure value; a close asked for then is done when the running one ends. */

#include <gdk/gdk.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SoundConnection SoundConnection;

/* Bits of SoundPlayValues.flags: which fields are valid. Bit 0x01 has no meaning. */
enum SoundValueFlag {
    SoundValueId = 0x02,
    SoundValuePosition = 0x04,
    SoundValueLength = 0x08,
    SoundValuePlayed = 0x10,
    SoundValueRepeats = 0x20,
    SoundValueVolume = 0x40,
    SoundValueSampleRate = 0x80,
};

enum SoundEventType {
    SoundEventAudioMode = 1,
    SoundEventDisconnect = 3,
    SoundEventValues = 8,
    SoundEventObjectStopped = 9,
    SoundEventShutdown = 11,
};

enum SoundFormat {
    SoundFormatNone = 0,
    SoundFormatDsp = 1,
    SoundFormatMidi = 2,
};

/* Values to start or change a sound object with; also what SoundEventValues reports. */
typedef struct SoundPlayValues {
    uint32_t flags;
    int32_t id;
    int32_t position;
    int32_t length;     /* bytes of sound data (0 for MIDI) */
    int32_t played;     /* completed plays */
    int32_t repeats;    /* plays wanted; negative: until stopped */
    double volume_left; /* 0.0 silent to 1.0 full */
    double volume_right;
    int32_t sample_rate; /* Hz; stored and reported, playback keeps the file's rate */
} SoundPlayValues;

typedef struct SoundAudioModeEvent {
    uint8_t preset; /* 1: the mode was chosen by preset name */
    char mode_name[256];
    int32_t sample_size;
    int32_t channels;
    int32_t sample_rate;
    int32_t reserved;    /* 0 */
    int32_t block_mode;  /* 1 */
    int32_t block_count; /* 2 */
    int32_t block_size;  /* 512 */
} SoundAudioModeEvent;

typedef struct SoundOpaqueEvent {
    uint8_t bytes[24];
} SoundOpaqueEvent;

typedef struct SoundObjectStoppedEvent {
    int32_t id;
} SoundObjectStoppedEvent;

/* One event. Only the sub-record of the event's own type carries meaning. */
typedef struct SoundEvent {
    int32_t type; /* a SoundEventType, or 6 for the opaque sub-record */
    SoundAudioModeEvent audio_mode;
    SoundOpaqueEvent opaque;
    SoundPlayValues values;
    SoundObjectStoppedEvent object_stopped;
} SoundEvent;

/* One entry of the audio-mode list. */
typedef struct AudioModeInfo {
    char name[256];
    int32_t sample_rate;
    int32_t channels;
    int32_t sample_size;
} AudioModeInfo;

typedef struct SoundOutputStatus {
    int32_t timing_flag; /* 1 */
    int32_t timing[4];   /* 30000, 30000, 45000, 45000 */
    int32_t sample_size;
    int32_t channels;
    int32_t sample_rate;
    int32_t bytes_per_second;
    uint8_t block_mode;    /* 1 */
    int32_t block_count;   /* 2 */
    int32_t block_size;    /* 512 */
    uint8_t reserved_flag; /* 0 */
    int32_t reserved;      /* 0 */
} SoundOutputStatus;

typedef struct SoundObjectAttributes {
    int32_t format; /* a SoundFormat */
    int32_t sample_size;
    int32_t channels;
    int32_t sample_rate;
    uint8_t reserved[64];
} SoundObjectAttributes;

/* Opens a connection; `address` and `reserved` are accepted and not used. `cooperation`:
 * 1 priority, 2 exclusive, else normal. `window` owns the client's message boxes. Release
 * with SoundClientClose. Null when the output device cannot be created. */
SoundConnection *SoundClientOpen(const char *address, int reserved, int cooperation,
                                 GdkWindow *window);
/* Stops everything, releases the devices and discards undelivered events. */
void SoundClientClose(SoundConnection *connection);

/* Switches to the preset named `name` (any letter case), re-creating the output devices and
 * stopping every object. 0, or -1 on failure. */
int SoundClientSetMode(SoundConnection *connection, const char *name);
int SoundClientGetOutputStatus(SoundConnection *connection, SoundOutputStatus *status);
/* A new array of `*count` new entries (an entry may be null); release with
 * SoundClientFreeModes. */
AudioModeInfo **SoundClientListModes(SoundConnection *connection, int *count);
void SoundClientFreeModes(AudioModeInfo **modes, int count);

/* Clears `attributes`; the file is not examined. 0, or -1 when an argument is null. */
int SoundClientGetObjectAttributes(SoundConnection *connection, const char *path,
                                   SoundObjectAttributes *attributes);

/* Starts the sound object at `path`; gives its id (1 or more), or 0 on failure. */
int SoundClientPlay(SoundConnection *connection, const char *path, const SoundPlayValues *values);
/* Only the volume of a WAV object can be changed; anything else is ignored. */
void SoundClientSetValues(SoundConnection *connection, int id, const SoundPlayValues *values);
/* Stops and destroys the object; queues SoundEventObjectStopped with its id. */
void SoundClientStop(SoundConnection *connection, int id);

/* Polls every playing object, then copies the oldest queued event into `event`.
 * 1 when an event was delivered, else 0. */
int SoundClientNextEvent(SoundConnection *connection, SoundEvent *event);

#ifdef __cplusplus
}
#endif
