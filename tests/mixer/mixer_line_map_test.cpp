/*
 * Checks how a mixer's lines are assigned to six kinds by words in their names, first on plain
 * strings and then through a real ALSA mixer. MapLines passes names on with their positions as
 * indices, so the expected fields can be read off a list. The last test needs a sound server:
 * PulseAlsaConfig redirects ALSA to it, and a remapped control gives its volumes the names of
 * sound card lines. The configuration object has to outlive the ALSA calls that depend on it.
 */
#include "client/mixer/mixer_line_map.h"
#include "tests/harness/harness.h"

#include <alsa/asoundlib.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// A word may stand anywhere in the text, but punctuation counts: "Line In" does not contain
// "Line-In". A missing text or word gives false, and the bytes above 0x7f in the last row must not
// disturb the match after them.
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

// A line goes to one kind at most, with wave tried before MIDI and MIDI before microphone: "Wave
// MIDI Microphone" is only a wave line. When two lines carry the same word the later one wins, so
// "Wave", "Master", "Wave Out" gives wave = 2.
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

// Opening a card that does not exist, or a null name, gives null, and closing that null has to do
// nothing.
TEST(MixerLineMap, NoSuchCardGivesNone)
{
    EXPECT_EQ(MixerLineMapOpenCard("brelvo-no-such-card"), nullptr);
    EXPECT_EQ(MixerLineMapOpenCard(nullptr), nullptr);
    MixerLineMapClose(nullptr);
}

/* The sound server's control under the names of a sound card's lines: "Master" becomes
 * "Wave Out" and "Capture" a playback line "Microphone Boost". */
const char kRenamedControl[] =
    "ctl.brelvo_lines {\n"
    "  type remap\n"
    "  child { type pulse }\n"
    "  remap {\n"
    "    \"name='Master Playback Volume'\" \"name='Wave Out Playback Volume'\"\n"
    "    \"name='Master Playback Switch'\" \"name='Wave Out Playback Switch'\"\n"
    "    \"name='Capture Volume'\" \"name='Microphone Boost Playback Volume'\"\n"
    "    \"name='Capture Switch'\" \"name='Microphone Boost Playback Switch'\"\n"
    "  }\n"
    "}\n";

/* Points ALSA's "default" pcm and control at the sound server's plugin, through a
 * configuration of the test's own that first reads the system's, for as long as it lives. */
class PulseAlsaConfig {
  public:
    PulseAlsaConfig() : dir_(HarnessTempDir())
    {
        // The angle brackets include the system's configuration first; the "!" then replaces its
        // definition of "default" instead of merging with it.
        std::string text = std::string("<") + snd_config_topdir() + "/alsa.conf>\n" +
                           "pcm.!default { type pulse }\nctl.!default { type pulse }\n" +
                           kRenamedControl;
        std::string path = dir_ + "/asound.conf";
        // ASSERT cannot be used in a constructor, so the outcome is kept for the test to ask
        // through written().
        written_ = !dir_.empty() && HarnessWriteFile(path, {text.begin(), text.end()});
        g_setenv("ALSA_CONFIG_PATH", path.c_str(), TRUE);
    }
    ~PulseAlsaConfig()
    {
        // The variable goes first, so that ALSA is not left pointed at a file that has been
        // removed.
        g_unsetenv("ALSA_CONFIG_PATH");
        HarnessRemoveTree(dir_);
    }
    bool written() const
    {
        return written_;
    }

  private:
    std::string dir_;
    bool written_ = false;
};

/* Why the default control cannot be opened, or "" when it can. */
std::string DefaultControlError()
{
    snd_ctl_t *control = nullptr;
    int error = snd_ctl_open(&control, "default", 0);
    if (error < 0)
        return snd_strerror(error);
    snd_ctl_close(control);
    return "";
}

std::vector<std::string> PlaybackElementNames(snd_mixer_t *mixer)
{
    std::vector<std::string> names;
    for (snd_mixer_elem_t *element = snd_mixer_first_elem(mixer); element;
         element = snd_mixer_elem_next(element)) {
        // Elements that can only capture are left out, so the capture volume shows up here only
        // when the remapping gives it a playback name.
        if (snd_mixer_selem_has_playback_volume(element) ||
            snd_mixer_selem_has_playback_switch(element))
            names.push_back(snd_mixer_selem_get_name(element));
    }
    return names;
}

/* The sound server's plugin shows its volume as one playback element, "Master", which carries
 * none of the six words; renamed as a card's lines, each is found by its index. */
TEST(MixerLineMap, DefaultMixerIsOpenedAndItsLinesMapped)
{
    PulseAlsaConfig config;
    ASSERT_TRUE(config.written());
    // Asked before the mixer is opened, so that a machine without the plugin skips the test while
    // a failure of MixerLineMapOpen itself still counts.
    std::string error = DefaultControlError();
    if (!error.empty())
        GTEST_SKIP() << "no mixer through ALSA's pulse control plugin (libasound2-plugins) "
                     << "with PULSE_SERVER="
                     << (g_getenv("PULSE_SERVER") ? g_getenv("PULSE_SERVER") : "(unset)") << ": "
                     << error;
    MixerLineMap *map = MixerLineMapOpen();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->mixer, nullptr);
    EXPECT_EQ(PlaybackElementNames(map->mixer), std::vector<std::string>{"Master"});
    Fields actual = {map->wave,    map->midi,       map->cd_audio,
                     map->line_in, map->microphone, map->pc_speaker};
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(actual, (Fields{-1, -1, -1, -1, -1, -1})) << Show(actual);
    MixerLineMapClose(map);

    map = MixerLineMapOpenCard("brelvo_lines");
    ASSERT_NE(map, nullptr);
    /* The simple mixer lists wave lines before microphone lines. */
    EXPECT_EQ(PlaybackElementNames(map->mixer),
              (std::vector<std::string>{"Wave Out", "Microphone Boost"}));
    actual = {map->wave, map->midi, map->cd_audio, map->line_in, map->microphone, map->pc_speaker};
    // "Wave Out" is first among the playback elements and "Microphone Boost" second, so wave is 0
    // and microphone 1.
    EXPECT_EQ(actual, (Fields{0, -1, -1, -1, 1, -1})) << Show(actual);
    MixerLineMapClose(map);
}

} // namespace
