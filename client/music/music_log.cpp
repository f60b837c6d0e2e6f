#include "client/music/music_log.h"

#include <fluidsynth.h>

#include <glib.h>

#include <cstring>
#include <initializer_list>

namespace {

/* FluidSynth's log is one per process and is written from its rendering threads too, so the
 * folding state is one per process behind a lock. */
struct MusicLogFold {
    GMutex lock;
    int level;
    char text[256];
    unsigned long repeats;
};

MusicLogFold fold = {{}, -1, "", 0};

GLogLevelFlags MusicLogLevel(int level)
{
    switch (level) {
    case FLUID_PANIC:
        return G_LOG_LEVEL_CRITICAL;
    case FLUID_ERR:
        return G_LOG_LEVEL_WARNING;
    case FLUID_WARN:
        return G_LOG_LEVEL_MESSAGE;
    default:
        return G_LOG_LEVEL_INFO;
    }
}

/* Called with the lock held. */
void MusicLogWriteRepeats()
{
    if (fold.repeats > 0)
        g_log("FluidSynth", MusicLogLevel(fold.level), "(the last message was repeated %lu times)",
              fold.repeats);
    fold.repeats = 0;
}

void MusicLogMessage(int level, const char *message, void *data)
{
    (void)data;
    const char *text = message ? message : "";
    g_mutex_lock(&fold.lock);
    if (level == fold.level && strncmp(text, fold.text, sizeof fold.text - 1) == 0) {
        fold.repeats++;
    } else {
        MusicLogWriteRepeats();
        fold.level = level;
        g_strlcpy(fold.text, text, sizeof fold.text);
        g_log("FluidSynth", MusicLogLevel(level), "%s", text);
    }
    g_mutex_unlock(&fold.lock);
}

} // namespace

void MusicLogRoute()
{
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO})
        fluid_set_log_function(level, MusicLogMessage, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
}

void MusicLogFlush()
{
    g_mutex_lock(&fold.lock);
    MusicLogWriteRepeats();
    g_mutex_unlock(&fold.lock);
}
