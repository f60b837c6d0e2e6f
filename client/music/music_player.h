#pragma once

/* The MIDI player of a connection: one synthesiser with the General MIDI SoundFont, a check
 * and loader of standard MIDI files, and at most one loaded segment played once. Every failure
 * is shown at once in a message box with the caption "DirectMusic". */

#include <gdk/gdk.h>

typedef struct MusicPlayer MusicPlayer;

/* Makes a player for the window (which may be none); none when synthesis or output cannot be
 * set up. Release with MusicPlayerDestroy. */
MusicPlayer *MusicPlayerCreate(GdkWindow *window);
void MusicPlayerDestroy(MusicPlayer *player);

/* Unloads the current segment, then loads the standard MIDI file at `path` as the segment.
 * Returns 0, or -1 on failure. */
int LoadMIDI(MusicPlayer *player, const char *path);

/* Plays the loaded segment once from the start and waits until it plays (at most 2 s). */
void MusicPlayerPlay(MusicPlayer *player);

/* True while the loaded segment plays. */
bool DMUtilIsPlaying(MusicPlayer *player);

/* True when the audio output of the playing segment has failed by itself (its sound server
 * went away, for instance). */
bool MusicPlayerOutputLost(MusicPlayer *player);

/* Stops the segment at once and silences every sounding note. */
void MusicPlayerStop(MusicPlayer *player);

/* Stops and forgets the loaded segment. */
void MusicPlayerUnload(MusicPlayer *player);

/* Folder searched for the SoundFont by players created afterwards; nullptr restores
 * /usr/share/sounds/sf2. Only tests change it, to make a system without a SoundFont. */
void MusicPlayerSetSoundFontDir(const char *dir);
