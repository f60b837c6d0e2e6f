/*
 * Finds which playback line of an ALSA card serves each known kind of source. Opening a card loads
 * its simple mixer, marks every field as absent and walks the elements, matching names against a
 * word table. The map owns the mixer handle until MixerLineMapClose.
 */
#include "client/mixer/mixer_line_map.h"

#include <alsa/asoundlib.h>
#include <glib.h>

#include <cstring>

namespace {

/* The words in matching order, with the field each one sets. */
struct MixerWord {
    const char *word;
    // A pointer to member lets one loop fill or reset whichever field an entry names.
    int MixerLineMap::*field;
};

constexpr MixerWord kMixerWords[] = {
    {"Wave", &MixerLineMap::wave},
    {"MIDI", &MixerLineMap::midi},
    {"CD Audio", &MixerLineMap::cd_audio},
    {"Line-In", &MixerLineMap::line_in},
    {"Microphone", &MixerLineMap::microphone},
    {"PC Speaker", &MixerLineMap::pc_speaker},
};

bool MixerElementIsPlayback(snd_mixer_elem_t *element)
{
    return snd_mixer_selem_has_playback_volume(element) ||
           snd_mixer_selem_has_playback_switch(element);
}

snd_mixer_t *MixerOpenSimple(const char *card)
{
    snd_mixer_t *mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) < 0)
        return nullptr;
    if (snd_mixer_attach(mixer, card) < 0 ||
        snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 || snd_mixer_load(mixer) < 0) {
        // A handle that opened but failed a later step is closed here, since the caller gets only
        // null.
        snd_mixer_close(mixer);
        return nullptr;
    }
    return mixer;
}

} // namespace

bool MixerNameContains(const char *text, const char *word)
{
    if (!text || !word || !*text)
        return false;
    gsize text_length = strlen(text), word_length = strlen(word);
    // Adding on the left avoids an unsigned subtraction that would wrap for a word longer than the
    // text: "Line" against "Line-In" tests 7 <= 4 and ends at once.
    for (gsize start = 0; start + word_length <= text_length; start++) {
        if (g_ascii_strncasecmp(text + start, word, word_length) == 0)
            return true;
    }
    return false;
}

void MixerLineMapAddLine(MixerLineMap *map, int index, const char *name)
{
    if (!map || !name)
        return;
    for (const MixerWord &entry : kMixerWords) {
        if (MixerNameContains(name, entry.word)) {
            map->*entry.field = index;
            // The first word in table order wins, so one line sets at most one field; a later line
            // with the same word replaces the index.
            return;
        }
    }
}

MixerLineMap *MixerLineMapOpenCard(const char *card)
{
    if (!card)
        return nullptr;
    snd_mixer_t *mixer = MixerOpenSimple(card);
    if (!mixer)
        return nullptr;
    MixerLineMap *map = g_new0(MixerLineMap, 1);
    map->mixer = mixer;
    // Zero is a valid line index, so the zeroed fields need -1 to mean absent.
    for (const MixerWord &entry : kMixerWords)
        map->*entry.field = -1;
    int index = 0;
    for (snd_mixer_elem_t *element = snd_mixer_first_elem(mixer); element;
         element = snd_mixer_elem_next(element)) {
        // Skipped elements do not advance the index, which therefore counts playback lines only.
        if (!MixerElementIsPlayback(element))
            continue;
        MixerLineMapAddLine(map, index, snd_mixer_selem_get_name(element));
        index++;
    }
    return map;
}

MixerLineMap *MixerLineMapOpen()
{
    return MixerLineMapOpenCard("default");
}

void MixerLineMapClose(MixerLineMap *map)
{
    if (!map)
        return;
    if (map->mixer)
        snd_mixer_close(map->mixer);
    map->mixer = nullptr;
    g_free(map);
}
