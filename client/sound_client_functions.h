#pragma once

/* Every function of sound_client.h in one list, for code that has to name each of them (the
 * program's loader of the client module). One entry:
 *     X(load, type, name, parameters, arguments, failure)
 * `failure` is what the function returns for a null connection (empty for void), `load` which
 * loader call gives the module: SoundClientModuleLoad loads it when it is not loaded yet,
 * SoundClientModuleLoaded only gives the loaded one (a connection exists only after an open). */

#include "client/sound_client.h"

#define SOUND_CLIENT_FUNCTIONS(X)                                                                  \
    X(SoundClientModuleLoad, SoundConnection *, SoundClientOpen,                                   \
      (const char *address, int reserved, int cooperation, GdkWindow *window),                     \
      (address, reserved, cooperation, window), nullptr)                                           \
    X(SoundClientModuleLoaded, void, SoundClientClose, (SoundConnection * connection),             \
      (connection), )                                                                              \
    X(SoundClientModuleLoaded, int, SoundClientSetMode,                                            \
      (SoundConnection * connection, const char *name), (connection, name), -1)                    \
    X(SoundClientModuleLoaded, int, SoundClientGetOutputStatus,                                    \
      (SoundConnection * connection, SoundOutputStatus * status), (connection, status), -1)        \
    X(SoundClientModuleLoaded, AudioModeInfo **, SoundClientListModes,                             \
      (SoundConnection * connection, int *count), (connection, count), nullptr)                    \
    X(SoundClientModuleLoaded, void, SoundClientFreeModes, (AudioModeInfo * *modes, int count),    \
      (modes, count), )                                                                            \
    X(SoundClientModuleLoaded, int, SoundClientGetObjectAttributes,                                \
      (SoundConnection * connection, const char *path, SoundObjectAttributes *attributes),         \
      (connection, path, attributes), -1)                                                          \
    X(SoundClientModuleLoaded, int, SoundClientPlay,                                               \
      (SoundConnection * connection, const char *path, const SoundPlayValues *values),             \
      (connection, path, values), 0)                                                               \
    X(SoundClientModuleLoaded, void, SoundClientSetValues,                                         \
      (SoundConnection * connection, int id, const SoundPlayValues *values),                       \
      (connection, id, values), )                                                                  \
    X(SoundClientModuleLoaded, void, SoundClientStop, (SoundConnection * connection, int id),      \
      (connection, id), )                                                                          \
    X(SoundClientModuleLoaded, int, SoundClientNextEvent,                                          \
      (SoundConnection * connection, SoundEvent * event), (connection, event), 0)
