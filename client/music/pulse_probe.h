#pragma once

/* Whether a PulseAudio server (or PipeWire's Pulse server) answers within a short time.
 * Never starts a server of its own. */
bool MusicPulseServerAnswers();
