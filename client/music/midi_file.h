#pragma once

/* Structural check of a standard MIDI file held in memory, run before the synthesiser's own
 * parser sees the bytes. */

#include <glib.h>

/* True when `data` is a standard MIDI file: an "MThd" header chunk of at least 6 bytes with
 * format 0, 1 or 2, at least one track and a non-zero division, followed by chunks that all
 * lie within the data, among them at least as many "MTrk" chunks as the header declares;
 * every event of every track lies within its track and uses a known status byte. */
bool MidiFileIsStandard(const guint8 *data, gsize size);
