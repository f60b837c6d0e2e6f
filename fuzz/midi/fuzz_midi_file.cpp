/* Fuzz target: the MIDI file check and the tidy copy it hands to the synthesiser. */

#include "client/music/midi_file.h"

#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    guint8 *tidy = nullptr;
    gsize tidy_size = 0;
    MidiFileVerdict verdict = MidiFileTidy(data, size, &tidy, &tidy_size);
    if (verdict != MidiFilePlayable) {
        if (tidy)
            abort();
        return 0;
    }
    /* The copy holds nothing the file did not, and is its own tidy copy. */
    if (!tidy || tidy_size > size)
        abort();
    guint8 *again = nullptr;
    gsize again_size = 0;
    if (MidiFileTidy(tidy, tidy_size, &again, &again_size) != MidiFilePlayable ||
        again_size != tidy_size || memcmp(again, tidy, tidy_size) != 0)
        abort();
    g_free(again);
    g_free(tidy);
    return 0;
}
