#pragma once

/* FluidSynth's log, which it writes to standard error by default, goes to GLib's log under the
 * domain "FluidSynth" instead. A message that comes again (its numbers aside) while it is one
 * of the last few kinds seen is written once, its count when the log is flushed or the kind
 * is forgotten; at most a few lines a second are written. Debug messages are dropped. */

/* Routes the log (for the whole process; repeated calls are harmless). */
void MusicLogRoute();

/* Writes the counts of the messages that came again, and forgets them. */
void MusicLogFlush();
