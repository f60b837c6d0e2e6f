#pragma once

/* Check of a standard MIDI file held in memory, run before the synthesiser's own parser sees
 * the bytes, and the tidy copy of it that the synthesiser is given. */

#include <glib.h>

enum MidiFileVerdict {
    MidiFilePlayable = 0,
    MidiFileNotStandard = 1, /* no whole "MThd" header, no whole track, or a malformed event */
    MidiFileUnplayable = 2,  /* standard, but beyond what the synthesiser plays */
};

/* The most tracks the synthesiser's player takes in one file. */
constexpr int kMidiFileMaxTracks = 127;

/* Checks `data` and, when it is playable, hands out in `*out` (free with g_free) a copy made
 * of a 6-byte header that counts the whole tracks and of those tracks alone; `*out` stays null
 * when there is no memory for the copy.
 *
 * The header must be a whole "MThd" chunk of at least 6 bytes with format 0, 1 or 2, a
 * non-zero track count and a non-zero division. The chunks after it are read until the file
 * ends, a chunk no longer fits in it or has an id with a byte above 0x7F (bytes after the last
 * track), or the declared number of tracks has been found. Chunks other than "MTrk" are
 * skipped. Every event of a track must lie within the track and use a known status byte.
 * SMPTE division, more than kMidiFileMaxTracks tracks and meta events of fixed length given
 * another length (end of track 0, tempo 3, SMPTE offset 5, time signature 4, key signature
 * 2) make a standard file unplayable. */
MidiFileVerdict MidiFileTidy(const guint8 *data, gsize size, guint8 **out, gsize *out_size);
