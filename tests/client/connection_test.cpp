/*
 * Checks the client connection from the outside and, through its private header, from the inside:
 * opening and refusing null, the order and release of queued events, name comparison, and how a
 * path's extension decides the object's kind. Tests that open connections of their own check for
 * the sound server first; the others take a connection without music from the fixture. Object ids
 * count from 1 and index the connection's slots, so the expected ids depend on the order of the
 * play calls in a test.
 */
#include "tests/client/client_fixture.h"

#include "client/sound_client_private.h"
#include "platform/message_box.h"

#include <string.h>

#include <string>

namespace {

// Built before main runs, which is sound across source files because ClientPlayValues reads
// nothing but its arguments and constants.
const SoundPlayValues quiet_play = ClientPlayValues(1);

TEST(SoundClientOpen, AnyAddressConnectsWithTheStartFormat)
{
    ASSERT_TRUE(HarnessSoundServerUp()) << "no sound server: run under scripts/with-services";
    for (const char *address : {"127.0.0.1:9433", "", "no.such.host:1"}) {
        SoundConnection *connection = SoundClientOpen(address, 0, 0, nullptr);
        ASSERT_NE(connection, nullptr) << "address \"" << address << "\"";
        SoundOutputStatus status;
        // A fill that matches none of the expected values, so a field the call leaves alone fails
        // its check, the reserved ones expected to be zero included.
        memset(&status, 0x5A, sizeof status);
        ASSERT_EQ(SoundClientGetOutputStatus(connection, &status), 0);
        EXPECT_EQ(status.timing_flag, 1);
        EXPECT_EQ(status.timing[0], 30000);
        EXPECT_EQ(status.timing[1], 30000);
        EXPECT_EQ(status.timing[2], 45000);
        EXPECT_EQ(status.timing[3], 45000);
        EXPECT_EQ(status.sample_rate, 11025);
        EXPECT_EQ(status.sample_size, 8);
        EXPECT_EQ(status.channels, 1);
        // Follows from the three lines above: 11025 samples of one byte on one channel.
        EXPECT_EQ(status.bytes_per_second, 11025);
        EXPECT_EQ(status.block_mode, 1);
        EXPECT_EQ(status.block_count, 2);
        EXPECT_EQ(status.block_size, 512);
        EXPECT_EQ(status.reserved_flag, 0);
        EXPECT_EQ(status.reserved, 0);
        EXPECT_EQ(ClientDrainEvents(connection).size(), 0u) << "a new connection has no events";
        SoundClientClose(connection);
    }
}

TEST(SoundClientOpen, NullArgumentsGiveTheFailureValue)
{
    SoundClientClose(nullptr);
    SoundOutputStatus status = {};
    SoundEvent event = {};
    SoundObjectAttributes attributes = {};
    int count = 5;
    EXPECT_EQ(SoundClientSetMode(nullptr, "Default"), -1);
    EXPECT_EQ(SoundClientGetOutputStatus(nullptr, &status), -1);
    EXPECT_EQ(SoundClientListModes(nullptr, &count), nullptr);
    EXPECT_EQ(SoundClientGetObjectAttributes(nullptr, "a.wav", &attributes), -1);
    // Play fails with 0 rather than -1, since valid ids start at 1; for the event call below, 0 is
    // also what ends a drain, so a null connection looks like an empty queue.
    EXPECT_EQ(SoundClientPlay(nullptr, "a.voc", &quiet_play), 0);
    EXPECT_EQ(SoundClientNextEvent(nullptr, &event), 0);
    SoundClientSetValues(nullptr, 1, &quiet_play);
    SoundClientStop(nullptr, 1);
    SoundClientFreeModes(nullptr, 3);
}

TEST(SoundClientOpen, WithoutMusicTheConnectionStillPlaysSampledSound)
{
    ASSERT_TRUE(HarnessSoundServerUp()) << "no sound server: run under scripts/with-services";
    std::vector<std::string> messages;
    std::string dir = HarnessTempDir();
    PlatformMessageBoxSetHook(HarnessRecordMessage, &messages);
    MusicPlayerSetSoundFontDir(dir.c_str()); /* no SoundFont there */
    SoundConnection *connection = SoundClientOpen("127.0.0.1:9433", 0, 0, nullptr);
    // Can be undone at once: the SoundFont is looked for during the open, and the null music
    // pointer below records the outcome.
    MusicPlayerSetSoundFontDir(nullptr);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->music, nullptr);
    ASSERT_EQ(messages.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(messages[0].rfind("DirectMusic: ", 0), 0u) << messages[0];

    std::string midi = dir + "/tune.mid";
    std::string wav = dir + "/tone.wav";
    ASSERT_TRUE(HarnessWriteFile(midi, ClientTestMidi(69, 100)));
    ASSERT_TRUE(HarnessWriteFile(wav, ClientTestWav(11025, 8, 1, {{0.05, 440, 0.5}})));
    // The refused tune takes no slot, which is why the wave file after it still gets id 1.
    EXPECT_EQ(SoundClientPlay(connection, midi.c_str(), &quiet_play), 0);
    EXPECT_EQ(SoundClientPlay(connection, wav.c_str(), &quiet_play), 1);
    SoundClientClose(connection);
    // The hook points at the local messages vector, so it must go before this function returns.
    PlatformMessageBoxSetHook(nullptr, nullptr);
    HarnessRemoveTree(dir);
}

class SoundClientQueue : public ClientTestWithoutMusic {};

TEST_F(SoundClientQueue, EventsComeOutFirstInFirstOutAsWholeCopies)
{
    SoundAudioModeEvent mode = {};
    mode.preset = 1;
    strcpy(mode.mode_name, "Anything");
    mode.sample_rate = 1234;
    SoundOpaqueEvent opaque;
    for (int i = 0; i < 24; i++)
        opaque.bytes[i] = static_cast<uint8_t>(i + 1);
    int32_t id = 7;
    SoundClientQueueEvent(connection, SoundEventAudioMode, &mode);
    SoundClientQueueEvent(connection, 6, &opaque);
    SoundClientQueueEvent(connection, 4, &id); /* a type without a sub-record: not queued */
    SoundClientQueueEvent(connection, SoundEventObjectStopped, &id);

    std::vector<SoundEvent> events = ClientDrainEvents(connection);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, SoundEventAudioMode);
    EXPECT_EQ(memcmp(&events[0].audio_mode, &mode, sizeof mode), 0);
    EXPECT_EQ(events[1].type, 6);
    EXPECT_EQ(memcmp(events[1].opaque.bytes, opaque.bytes, 24), 0);
    EXPECT_EQ(events[2].type, SoundEventObjectStopped);
    EXPECT_EQ(events[2].object_stopped.id, 7);
    EXPECT_EQ(connection->event_count, 0);
    EXPECT_EQ(connection->events, nullptr) << "an emptied queue frees its array";
}

TEST_F(SoundClientQueue, CloseDiscardsUndeliveredEvents)
{
    /* Each object queues a values event now and a stop event while closing; LeakSanitizer
     * sees whether close released them. */
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(SoundClientPlay(connection, "/tmp/object.voc", &quiet_play), i + 1);
    // One values event for each object. The files need not exist: an unknown extension is accepted
    // without them.
    EXPECT_EQ(connection->event_count, 3);
    SoundClientClose(connection);
    // TearDown closes the connection again, and null makes that second close harmless.
    connection = nullptr;
}

TEST_F(SoundClientQueue, StopOfAnEmptyOrUnknownSlotQueuesNothing)
{
    ASSERT_EQ(SoundClientPlay(connection, "/tmp/a.voc", &quiet_play), 1);
    ASSERT_EQ(SoundClientPlay(connection, "/tmp/b.voc", &quiet_play), 2);
    SoundClientStop(connection, 1);
    ClientDrainEvents(connection);
    // In turn: a slot already emptied, the two values just below the first id, the one just past
    // the two slots in use, and one far outside. Object 2 keeps playing throughout.
    for (int id : {1, 0, -1, 3, 1000})
        SoundClientStop(connection, id);
    EXPECT_EQ(ClientDrainEvents(connection).size(), 0u);
}

TEST(SoundClientNameDiffers, ComparesWholeTextsIgnoringCase)
{
    // The expected result is exactly 0 or 1. A prefix differs whichever side is shorter, and a
    // null name differs even from another null.
    struct Case {
        const char *a, *b;
        int differs;
    } cases[] = {
        {"PlayMono8000", "playmono8000", 0},
        {"abc", "ABC", 0},
        {"", "", 0},
        {"abc", "abcd", 1},
        {"abc", "ab", 1},
        {"a", nullptr, 1},
        {nullptr, "a", 1},
        {nullptr, nullptr, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SoundClientNameDiffers(c.a, c.b), c.differs)
            << (c.a ? c.a : "(none)") << " / " << (c.b ? c.b : "(none)");
}

/* ---- Object kinds and attributes ---- */

TEST(SoundClientClassify, ByTheFileNamesExtension)
{
    // The text after the last dot of the file name decides, whatever its case. A dot with an
    // unknown or empty ending gives SoundFormatNone, while a file name with no dot gives -1, even
    // when a folder in the path has one.
    struct Case {
        const char *path;
        int kind;
    } cases[] = {
        {"/home/me/Sound.WAV", SoundFormatDsp},
        {"c:\\sounds\\ding.wav", SoundFormatDsp},
        {"tune.MIDI", SoundFormatMidi},
        {"/a/tune.mid", SoundFormatMidi},
        {"/a/tune.Mid", SoundFormatMidi},
        {"/a/voice.voc", SoundFormatNone},
        {"/a/archive.wav.gz", SoundFormatNone},
        {"/a/name.", SoundFormatNone},
        {"/sounds.d/noextension", -1},
        {"c:\\sounds.d\\noextension", -1},
        /* A path with '/' is not searched for '\\': the file name is "x.d\\file". */
        {"/a/x.d\\file", SoundFormatNone},
        {"plain", -1},
        {"/a/.wav", SoundFormatDsp},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SoundClientClassify(c.path), c.kind) << c.path;
}

class SoundClientObjects : public ClientTestWithoutMusic {};

TEST_F(SoundClientObjects, AttributesAreClearedWithoutLookingAtTheFile)
{
    std::string wav = WriteFile("tone.wav", ClientTestWav(22050, 16, 2, {{0.05, 440, 0.5}}));
    // A real file, a missing one and a name without extension must give the same answer, which
    // shows that neither the file nor its kind matters.
    for (const std::string &path : {wav, dir + "/missing.mid", std::string("no extension")}) {
        SoundObjectAttributes attributes;
        memset(&attributes, 0xA5, sizeof attributes);
        ASSERT_EQ(SoundClientGetObjectAttributes(connection, path.c_str(), &attributes), 0);
        SoundObjectAttributes zero = {};
        EXPECT_EQ(memcmp(&attributes, &zero, sizeof zero), 0) << path;
    }
    SoundObjectAttributes attributes = {};
    EXPECT_EQ(SoundClientGetObjectAttributes(connection, nullptr, &attributes), -1);
    EXPECT_EQ(SoundClientGetObjectAttributes(connection, wav.c_str(), nullptr), -1);
}

TEST_F(SoundClientObjects, AnUnknownKindIsSilentAndNeverEndsByItself)
{
    HarnessRecorder *recorder = HarnessRecordStart();
    ASSERT_NE(recorder, nullptr);
    int id = SoundClientPlay(connection, (dir + "/voice.voc").c_str(), &quiet_play);
    std::vector<SoundEvent> events = ClientPollFor(connection, 400);
    // Stopped before the checks, because a failing ASSERT returns from the test and would leave
    // the recorder running.
    HarnessRecording recording = HarnessRecordStop(recorder);
    EXPECT_EQ(id, 1);
    // Just the values event from starting; a stop event here would mean that the object had ended
    // by itself.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, SoundEventValues);
    EXPECT_LT(HarnessAnalyse(recording.left, recording.rate).peak, 0.01);
    SoundClientStop(connection, id);
    events = ClientDrainEvents(connection);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, SoundEventObjectStopped);
    EXPECT_EQ(events[0].object_stopped.id, 1);
}

} // namespace
