#pragma once

/* FluidSynth's log, which it writes to standard error by default, goes to GLib's log under the
 * domain "FluidSynth" instead. A message that repeats is written once; the number of repeats
 * follows when another message comes or when the log is flushed. Debug messages are dropped. */

/* Routes the log (for the whole process; repeated calls are harmless). */
void MusicLogRoute();

/* Writes the count of the last message's repeats, if any. */
void MusicLogFlush();
