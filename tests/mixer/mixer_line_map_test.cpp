#include "client/mixer/mixer_line_map.h"
#include "tests/harness/harness.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

TEST(MixerNameContains, IgnoresAsciiCaseAndRefusesNone)
{
    const struct {
        const char *text, *word;
        bool expected;
    } cases[] = {
        {"Wave Out", "Wave", true},
        {"WAVE", "Wave", true},
        {"wave", "WAVE", true},
        {"SW Synth MIDI", "MIDI", true},
        {"Line In", "Line-In", false},
        {"Line-In", "Line-In", true},
        {"Wav", "Wave", false},
        {"", "Wave", false},
        {nullptr, "Wave", false},
        {"Wave", nullptr, false},
        {"PC Speake", "PC Speaker", false},
        {"Front PC SPEAKER", "PC Speaker", true},
        {"\xc3\x84 Microphone", "microphone", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MixerNameContains(c.text, c.word), c.expected)
            << (c.text ? c.text : "(none)") << " / " << (c.word ? c.word : "(none)");
}

/* wave, midi, cd_audio, line_in, microphone, pc_speaker */
using Fields = std::array<int, 6>;

Fields MapLines(const std::vector<const char *> &names)
{
    MixerLineMap map = {};
    map.wave = map.midi = map.cd_audio = map.line_in = map.microphone = map.pc_speaker = -1;
    for (size_t i = 0; i < names.size(); i++)
        MixerLineMapAddLine(&map, int(i), names[i]);
    return {map.wave, map.midi, map.cd_audio, map.line_in, map.microphone, map.pc_speaker};
}

std::string Show(const Fields &fields)
{
    std::string text;
    for (int value : fields)
        text += std::to_string(value) + " ";
    return text;
}

TEST(MixerLineMap, LinesAreMatchedByTheFirstWordTheyContain)
{
    const struct {
        std::vector<const char *> names;
        Fields expected;
    } cases[] = {
        {{"Wave Out"}, {0, -1, -1, -1, -1, -1}},
        {{"Microphone Boost"}, {-1, -1, -1, -1, 0, -1}},
        {{"Line In"}, {-1, -1, -1, -1, -1, -1}},
        {{"WAVE"}, {0, -1, -1, -1, -1, -1}},
        {{"Wave", "Master", "Wave Out"}, {2, -1, -1, -1, -1, -1}},
        {{"Master", "MIDI", "CD Audio", "Line-In", "Microphone", "PC Speaker"},
         {-1, 1, 2, 3, 4, 5}},
        {{"Wave MIDI Microphone"}, {0, -1, -1, -1, -1, -1}},
        {{"MIDI Microphone", "Microphone"}, {-1, 0, -1, -1, 1, -1}},
        {{"cd audio", "pc speaker", "line-in"}, {-1, -1, 0, 2, -1, 1}},
        {{"Master", nullptr, "Capture"}, {-1, -1, -1, -1, -1, -1}},
    };
    for (const auto &c : cases) {
        Fields actual = MapLines(c.names);
        std::string names;
        for (const char *name : c.names)
            names += std::string("[") + (name ? name : "(none)") + "]";
        EXPECT_EQ(actual, c.expected) << names << ": got " << Show(actual);
    }
    MixerLineMapAddLine(nullptr, 0, "Wave");
}

TEST(MixerLineMap, NoSuchCardGivesNone)
{
    EXPECT_EQ(MixerLineMapOpenCard("brelvo-no-such-card"), nullptr);
    EXPECT_EQ(MixerLineMapOpenCard(nullptr), nullptr);
    MixerLineMapClose(nullptr);
}

/* The test machine has no sound card; the default card is whatever ALSA routes it to (the
 * sound server's plugin here), or nothing. */
TEST(MixerLineMap, DefaultCardOpensAndCloses)
{
    MixerLineMap *map = MixerLineMapOpen();
    if (map) {
        EXPECT_NE(map->mixer, nullptr);
        for (int index :
             {map->wave, map->midi, map->cd_audio, map->line_in, map->microphone, map->pc_speaker})
            EXPECT_GE(index, -1);
    }
    MixerLineMapClose(map);
}

} // namespace
