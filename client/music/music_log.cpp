#include "client/music/music_log.h"

#include <fluidsynth.h>

#include <glib.h>

#include <initializer_list>

namespace {

constexpr int kShapes = 8;
constexpr gsize kShapeText = 160;
/* At most this many lines a second, however many different messages come. */
constexpr int kLinesPerSecond = 20;

/* A message seen lately and how often it came again since it was written. */
struct MusicLogShape {
    int level;
    char text[kShapeText];
    unsigned long repeats;
};

/* FluidSynth's log is one per process and is written from its rendering threads too, so the
 * folding state is one per process behind a lock. Messages count as repeats when they differ
 * in their numbers alone ("... (chan=0,key=41)", "... (chan=0,key=44)"). */
struct MusicLogFold {
    GMutex lock;
    MusicLogShape shapes[kShapes];
    int count;
    gint64 second; /* start of the second that `lines` counts */
    int lines;
    unsigned long held_back; /* messages not written because of the rate */
};

MusicLogFold fold;

/* Equal when the texts differ in runs of digits alone; `b` is the stored text, cut at its
 * size. */
bool MusicLogSameShape(const char *a, const char *b)
{
    const char *start = b;
    while (*a && *b) {
        if (g_ascii_isdigit(*a) && g_ascii_isdigit(*b)) {
            while (g_ascii_isdigit(*a))
                a++;
            while (g_ascii_isdigit(*b))
                b++;
        } else if (*a++ != *b++) {
            return false;
        }
    }
    return *a == *b || gsize(b - start) >= kShapeText - 1;
}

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

/* The functions below are called with the lock held. */

void MusicLogWriteRepeats(MusicLogShape *shape)
{
    if (shape->repeats > 0)
        g_log("FluidSynth", MusicLogLevel(shape->level), "(\"%s\" came %lu more times)",
              shape->text, shape->repeats);
    shape->repeats = 0;
}

bool MusicLogRateAllows()
{
    gint64 now = g_get_monotonic_time();
    if (now - fold.second >= G_USEC_PER_SEC) {
        if (fold.held_back > 0)
            g_log("FluidSynth", G_LOG_LEVEL_MESSAGE, "(%lu more messages)", fold.held_back);
        fold.second = now;
        fold.lines = 0;
        fold.held_back = 0;
    }
    return fold.lines++ < kLinesPerSecond;
}

/* Keeps the new shape in place of the oldest one. */
void MusicLogRemember(int level, const char *text)
{
    if (fold.count == kShapes) {
        MusicLogWriteRepeats(&fold.shapes[0]);
        for (int i = 1; i < kShapes; i++)
            fold.shapes[i - 1] = fold.shapes[i];
        fold.count--;
    }
    MusicLogShape *shape = &fold.shapes[fold.count++];
    shape->level = level;
    g_strlcpy(shape->text, text, sizeof shape->text);
    shape->repeats = 0;
}

void MusicLogMessage(int level, const char *message, void *data)
{
    (void)data;
    const char *text = message ? message : "";
    g_mutex_lock(&fold.lock);
    int found = -1;
    for (int i = 0; i < fold.count && found < 0; i++)
        if (fold.shapes[i].level == level && MusicLogSameShape(text, fold.shapes[i].text))
            found = i;
    if (found >= 0) {
        fold.shapes[found].repeats++;
    } else if (MusicLogRateAllows()) {
        MusicLogRemember(level, text);
        g_log("FluidSynth", MusicLogLevel(level), "%s", text);
    } else {
        fold.held_back++;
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
    for (int i = 0; i < fold.count; i++)
        MusicLogWriteRepeats(&fold.shapes[i]);
    fold.count = 0;
    if (fold.held_back > 0)
        g_log("FluidSynth", G_LOG_LEVEL_MESSAGE, "(%lu more messages)", fold.held_back);
    fold.held_back = 0;
    g_mutex_unlock(&fold.lock);
}
