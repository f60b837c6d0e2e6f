/*
 * Exercises the client's output mode presets: how they are listed, how a name selects one, and
 * what the event queue, the reported status and the sound server's stream show after a switch. One
 * table of expected rows serves the list test, which compares it row by row, and the switch test,
 * which tries four of its entries. Each test has its own connection, which begins at 11025 Hz, 8
 * bits, mono. Events stay queued until they are read, so a test drains the queue before it counts
 * the events of its next step.
 */
#include "tests/client/client_fixture.h"
#include "tests/harness/harness.h"

#include <string.h>
#include <unistd.h>

#include <string>

namespace {

struct PresetRow {
    const char *name;
    int sample_rate, sample_size, channels;
};

// Keep the order: the list test compares row i with entry i, and the switch test picks entries by
// index. Entries 0 and 4 hold the same format, so a format alone does not identify a row.
const PresetRow presets[] = {
    {"Default", 11025, 8, 2},
    {"PlayMono8000", 8000, 8, 1},
    {"PlayStereo8000", 8000, 8, 2},
    {"PlayMono11025", 11025, 8, 1},
    {"PlayStereo11025", 11025, 8, 2},
    {"PlayMono22050", 22050, 8, 1},
    {"PlayStereo22050", 22050, 8, 2},
    {"PlayMono44100", 44100, 8, 1},
    {"PlayStereo44100", 44100, 8, 2},
    {"Play16Mono8000", 8000, 16, 1},
    {"Play16Stereo8000", 8000, 16, 2},
    {"Play16Mono11025", 11025, 16, 1},
    {"Play16Stereo11025", 11025, 16, 2},
    {"Play16Mono22050", 22050, 16, 1},
    {"Play16Stereo22050", 22050, 16, 2},
    {"Play16Mono44100", 44100, 16, 1},
    {"Play16Stereo44100", 44100, 16, 2},
};

class SoundClientModes : public ClientTestWithoutMusic {};

/* A switch with a music player, which the devices' re-creation makes anew. */
class SoundClientModeSwitch : public ClientTest {};

TEST_F(SoundClientModes, ListHoldsTheSeventeenPresetsInOrder)
{
    int count = -1;
    AudioModeInfo **modes = SoundClientListModes(connection, &count);
    ASSERT_NE(modes, nullptr);
    // Has to end the test on a mismatch, because the loop below uses this count to index the
    // seventeen-entry table.
    ASSERT_EQ(count, 17);
    for (int i = 0; i < count; i++) {
        ASSERT_NE(modes[i], nullptr);
        EXPECT_STREQ(modes[i]->name, presets[i].name) << "row " << i;
        EXPECT_EQ(modes[i]->sample_rate, presets[i].sample_rate) << presets[i].name;
        EXPECT_EQ(modes[i]->sample_size, presets[i].sample_size) << presets[i].name;
        EXPECT_EQ(modes[i]->channels, presets[i].channels) << presets[i].name;
    }

    /* The start format selects "PlayMono11025", not "Default". */
    SoundOutputStatus status = {};
    ASSERT_EQ(SoundClientGetOutputStatus(connection, &status), 0);
    // Gathers every match instead of stopping at the first, so the comparison also proves that the
    // start format fits a single row. A start at 11025 Hz, 8 bits, stereo would give two names,
    // "Default" and "PlayStereo11025".
    std::vector<std::string> matching;
    for (int i = 0; i < count; i++)
        if (modes[i]->sample_rate == status.sample_rate &&
            modes[i]->sample_size == status.sample_size && modes[i]->channels == status.channels)
            matching.push_back(modes[i]->name);
    EXPECT_EQ(matching, std::vector<std::string>{"PlayMono11025"});
    SoundClientFreeModes(modes, count);

    EXPECT_EQ(SoundClientListModes(connection, nullptr), nullptr);
}

TEST_F(SoundClientModes, PresetsSwitchAndReportTheirNames)
{
    /* Switching re-creates the devices and costs a SoundFont load: the ends of the table and
     * one mode of each sample size stand for the rest, which the list test covers. */
    for (const PresetRow &preset : {presets[0], presets[5], presets[11], presets[16]}) {
        ASSERT_EQ(SoundClientSetMode(connection, preset.name), 0) << preset.name;
        SoundOutputStatus status = {};
        SoundClientGetOutputStatus(connection, &status);
        EXPECT_EQ(status.sample_rate, preset.sample_rate) << preset.name;
        EXPECT_EQ(status.sample_size, preset.sample_size) << preset.name;
        EXPECT_EQ(status.channels, preset.channels) << preset.name;
        // Whole bytes per sample times channels times rate: entry 16 gives 16 / 8 * 2 * 44100 =
        // 176400, entry 5 gives 1 * 1 * 22050 = 22050.
        EXPECT_EQ(status.bytes_per_second,
                  preset.sample_size / 8 * preset.channels * preset.sample_rate)
            << preset.name;
        std::vector<SoundEvent> events = ClientDrainEvents(connection);
        // Nothing has been played, so no stop events come with the switch. Draining in each round
        // also keeps one preset's event out of the next round's count.
        ASSERT_EQ(events.size(), 1u) << preset.name;
        EXPECT_EQ(events[0].type, SoundEventAudioMode);
        EXPECT_STREQ(events[0].audio_mode.mode_name, preset.name);
    }
}

TEST_F(SoundClientModes, LookupIgnoresCaseButWantsTheWholeName)
{
    ASSERT_EQ(SoundClientSetMode(connection, "playmono8000"), 0);
    std::vector<SoundEvent> events = ClientDrainEvents(connection);
    ASSERT_EQ(events.size(), 1u);
    const SoundAudioModeEvent &mode = events[0].audio_mode;
    EXPECT_EQ(events[0].type, SoundEventAudioMode);
    // The preset number is the zero-based row in the list, so the second row reports 1.
    EXPECT_EQ(mode.preset, 1);
    EXPECT_STREQ(mode.mode_name, "PlayMono8000");
    EXPECT_EQ(mode.sample_rate, 8000);
    EXPECT_EQ(mode.sample_size, 8);
    EXPECT_EQ(mode.channels, 1);
    EXPECT_EQ(mode.reserved, 0);
    EXPECT_EQ(mode.block_mode, 1);
    EXPECT_EQ(mode.block_count, 2);
    EXPECT_EQ(mode.block_size, 512);

    // Near misses: the first name lacks the last character of a preset, the next two add a digit
    // and a blank, so a prefix match in either direction would be caught.
    for (const char *name :
         {"PlayMono800", "PlayMono80000", "PlayMono8000 ", "Defaults", "", "x"}) {
        EXPECT_EQ(SoundClientSetMode(connection, name), -1) << "\"" << name << "\"";
        SoundOutputStatus status = {};
        SoundClientGetOutputStatus(connection, &status);
        // 8000 is the rate set at the top of the test. It differs from the start rate of 11025, so
        // a fall back to the start format would show as well.
        EXPECT_EQ(status.sample_rate, 8000) << "an unknown name changes nothing: " << name;
    }
    EXPECT_EQ(SoundClientSetMode(connection, nullptr), -1);
    EXPECT_EQ(ClientDrainEvents(connection).size(), 0u);
}

TEST_F(SoundClientModeSwitch, StopsEveryObjectBeforeReportingTheMode)
{
    SoundPlayValues values = ClientPlayValues(-1);
    ASSERT_EQ(SoundClientPlay(connection, (dir + "/a.voc").c_str(), &values), 1);
    ASSERT_EQ(SoundClientPlay(connection, (dir + "/b.voc").c_str(), &values), 2);
    // Empties the queue so that the three events counted below come from the switch alone.
    ClientDrainEvents(connection);

    /* The mode already in force still re-creates the devices. */
    ASSERT_EQ(SoundClientSetMode(connection, "PlayMono11025"), 0);
    std::vector<SoundEvent> events = ClientDrainEvents(connection);
    // Two stops in id order, then the mode. A caller that handles events in order has dropped its
    // old ids before it learns of the new mode, which matters because the numbering then restarts.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, SoundEventObjectStopped);
    EXPECT_EQ(events[0].object_stopped.id, 1);
    EXPECT_EQ(events[1].type, SoundEventObjectStopped);
    EXPECT_EQ(events[1].object_stopped.id, 2);
    EXPECT_EQ(events[2].type, SoundEventAudioMode);
    EXPECT_STREQ(events[2].audio_mode.mode_name, "PlayMono11025");

    EXPECT_EQ(SoundClientPlay(connection, (dir + "/c.voc").c_str(), &values), 1)
        << "ids start again at 1";
}

TEST_F(SoundClientModes, SwitchReopensTheOutputAtTheNewRate)
{
    // The file's own rate equals that of the first mode only. With the 8000 and 44100 modes the
    // stream has to follow the mode, not the file.
    std::string wav = WriteFile("tone.wav", ClientTestWav(22050, 16, 1, {{0.3, 440, 0.3}}));
    SoundPlayValues values = ClientPlayValues(-1);
    EXPECT_EQ(HarnessOutputStreamRate(getpid()), 11025) << "the start format";
    for (const char *name : {"Play16Stereo22050", "PlayMono8000", "PlayStereo44100"}) {
        ASSERT_EQ(SoundClientSetMode(connection, name), 0);
        int id = SoundClientPlay(connection, wav.c_str(), &values);
        // The id is 1 in every round because each switch restarts the numbering.
        ASSERT_EQ(id, 1) << name;
        SoundOutputStatus status = {};
        SoundClientGetOutputStatus(connection, &status);
        EXPECT_EQ(HarnessOutputStreamRate(getpid()), status.sample_rate) << name;
        SoundClientStop(connection, id);
    }
}

} // namespace
