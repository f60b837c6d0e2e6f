#pragma once

/* The mixer of a connection: held open for the connection's lifetime, with the source lines
 * that carry wave audio, MIDI, CD audio, line input, the microphone and the PC speaker. */

typedef struct _snd_mixer snd_mixer_t;

struct MixerLineMap {
    snd_mixer_t *mixer;
    int wave;       /* source index of the line whose name contains "Wave", or -1 */
    int midi;       /* ... "MIDI" */
    int cd_audio;   /* ... "CD Audio" */
    int line_in;    /* ... "Line-In" */
    int microphone; /* ... "Microphone" */
    int pc_speaker; /* ... "PC Speaker" */
};

/* Opens the simple mixer of card "default" and maps its playback elements; none when there is
 * no usable mixer. Release with MixerLineMapClose. */
MixerLineMap *MixerLineMapOpen();
/* The same for a named card ("default", "hw:0", ...). */
MixerLineMap *MixerLineMapOpenCard(const char *card);
void MixerLineMapClose(MixerLineMap *map);

/* Whether `text` contains `word`, ignoring ASCII letter case; false when either is none or
 * `text` is empty. */
bool MixerNameContains(const char *text, const char *word);

/* Records source line `index` named `name` in the field of the first word the name contains;
 * a later line with the same word replaces an earlier one. */
void MixerLineMapAddLine(MixerLineMap *map, int index, const char *name);
