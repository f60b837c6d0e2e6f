/*
 * Plays MIDI files built in memory through the music player and judges the result by what comes
 * out of a PulseAudio null sink. The fixture supplies a player, a folder for the files and a hook
 * that collects message boxes in `messages`. Playing opens an output stream, and stopping or
 * unloading closes it, so tests count streams as well as measuring sound. Files and paths that are
 * refused are told apart by the text of the message, which names the step that failed.
 */
#include "client/music/midi_file.h"
#include "client/music/music_player.h"
#include "platform/message_box.h"
#include "tests/harness/harness.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

/* The synthesiser's SoundFont library registers its types once per process with GLib, which
 * has no frame pointers: only full stacks reach the library frames the leak suppressions name. */
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

namespace {

using Bytes = std::vector<unsigned char>;
using Messages = std::vector<std::pair<std::string, std::string>>;

constexpr int kRate = 44100;
// Program numbers as MIDI sends them, from 0. General MIDI's printed list counts from 1, so the
// flute is 74 there and the organ 20.
constexpr int kProgramFlute = 73;
constexpr int kProgramOrgan = 19;

// `data` is the Messages object passed when the hook was set, which must live until the hook is
// taken away. The texts are copied.
void RecordMessage(const char *caption, const char *text, void *data)
{
    static_cast<Messages *>(data)->emplace_back(caption, text);
}

void Append32(Bytes &bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<unsigned char>(value >> shift));
}

// Gives 14 bytes, which other tests patch by offset: the length is at 4 to 7, the format at 8 and
// 9, the track count at 10 and 11 and the division at 12 and 13, each with the high byte first.
Bytes MidiHeader(int format, int tracks, int division)
{
    Bytes bytes = {'M', 'T', 'h', 'd'};
    Append32(bytes, 6);
    for (int value : {format, tracks, division}) {
        bytes.push_back(static_cast<unsigned char>(value >> 8));
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return bytes;
}

void AppendTrack(Bytes &file, const Bytes &events)
{
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    Append32(file, static_cast<uint32_t>(events.size()));
    file.insert(file.end(), events.begin(), events.end());
}

// Writes seven bits a byte, highest first, with the top bit set on all but the last byte. 576 is 4
// * 128 + 64 and becomes 84 40 in hexadecimal; 0 still takes one byte.
void AppendVarLen(Bytes &bytes, uint32_t value)
{
    Bytes reversed = {static_cast<unsigned char>(value & 0x7f)};
    while (value >>= 7)
        reversed.push_back(static_cast<unsigned char>(0x80 | (value & 0x7f)));
    bytes.insert(bytes.end(), reversed.rbegin(), reversed.rend());
}

/* One note on channel 0 at 120 beats a minute and 480 ticks a beat (1 ms = 0.96 ticks). */
Bytes NoteEvents(int program, int note, int ms)
{
    // Each event starts with its delay in ticks. No tempo is set, so the MIDI default of 120 beats
    // a minute holds, and the conversion below relies on it: 600 ms gives 576 ticks.
    Bytes events = {0x00, 0xc0, static_cast<unsigned char>(program)};
    events.insert(events.end(), {0x00, 0x90, static_cast<unsigned char>(note), 100});
    AppendVarLen(events, static_cast<uint32_t>(ms * 96 / 100));
    events.insert(events.end(), {0x80, static_cast<unsigned char>(note), 0});
    events.insert(events.end(), {0x00, 0xff, 0x2f, 0x00});
    return events;
}

Bytes NoteFile(int program, int note, int ms)
{
    Bytes file = MidiHeader(0, 1, 480);
    AppendTrack(file, NoteEvents(program, note, ms));
    return file;
}

// Note 69 is 440 Hz and twelve semitones double it, so note 72 is about 523 Hz.
double NoteFrequency(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

/* Counts the synthesiser's playback streams on the sound server; -1 when it cannot be asked. */
int SynthStreams()
{
    bool ok = false;
    int count = 0;
    // The name matches FluidSynth streams of any process, so the server has to be the test's own
    // for the count to mean this player.
    for (const HarnessSinkInput &input : HarnessSinkInputs(&ok))
        count += input.application == "FluidSynth";
    return ok ? count : -1;
}

/* Whether the synthesiser's streams are gone within 2 s: a close that the sound server does
 * not finish within 250 ms goes on in a thread of its own, which a loaded machine may delay. */
bool SynthStreamsClosed()
{
    // A server that cannot be asked gives -1, which is not 0, so it does not pass as closed.
    return HarnessRunUntil([] { return SynthStreams() == 0; }, 2000);
}

// Gives each test a player, a folder and a list of messages of its own. The message hook and the
// SoundFont folder are not tied to a player, so TearDown resets both, even after a test that
// changed neither.
class MusicPlayerTest : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(HarnessSoundServerUp()) << "needs the test command's PulseAudio null sink";
        // Set before the player is created, so that an error during creation is recorded too.
        PlatformMessageBoxSetHook(RecordMessage, &messages);
        dir = HarnessTempDir();
        player = MusicPlayerCreate(nullptr);
        ASSERT_NE(player, nullptr) << "no General MIDI SoundFont in /usr/share/sounds/sf2?";
        ASSERT_TRUE(messages.empty());
    }

    void TearDown() override
    {
        // The player goes while the hook is still in place and its files still exist. `player` is
        // null when SetUp stopped early, since TearDown runs then too.
        MusicPlayerDestroy(player);
        PlatformMessageBoxSetHook(nullptr, nullptr);
        MusicPlayerSetSoundFontDir(nullptr);
        HarnessRemoveTree(dir);
    }

    std::string Write(const std::string &name, const Bytes &bytes)
    {
        std::string path = dir + "/" + name;
        EXPECT_TRUE(HarnessWriteFile(path, bytes));
        return path;
    }

    /* Records until the sink carries sound (at most 3 s): the synthesiser's stream reaches
     * it late on a loaded machine. */
    static HarnessRecording RecordUntilLoud()
    {
        HarnessRecorder *recorder = HarnessRecordStart();
        HarnessRecordUntil(
            recorder,
            [](const HarnessRecording &heard) { return HarnessFirstSound(heard.left) >= 0; }, 3000);
        return HarnessRecordStop(recorder);
    }
    /* Goes on recording until what the synthesiser rendered has come through the sink. */
    static HarnessRecording StopWhenEndHeard(HarnessRecorder *recorder)
    {
        // The player may report the end before the last rendered sound has passed the sink; 100 ms
        // of quiet after sound marks the real end.
        HarnessRecordUntil(
            recorder, [](const HarnessRecording &heard) { return HarnessEndHeard(heard, 100); },
            3000);
        return HarnessRecordStop(recorder);
    }

    Messages messages;
    std::string dir;
    MusicPlayer *player = nullptr;
};

TEST_F(MusicPlayerTest, NoteSoundsAndEnds)
{
    const int note = 69;
    ASSERT_EQ(LoadMIDI(player, Write("a.mid", NoteFile(kProgramFlute, note, 600)).c_str()), 0);
    // Recording starts before playing, so that the onset falls inside it.
    HarnessRecorder *recorder = HarnessRecordStart();
    ASSERT_NE(recorder, nullptr);
    MusicPlayerPlay(player);
    EXPECT_TRUE(DMUtilIsPlaying(player));
    EXPECT_EQ(SynthStreams(), 1) << "the synthesiser's output runs while the segment plays";
    bool ended = HarnessRunUntil([this] { return !DMUtilIsPlaying(player); }, 4000);
    HarnessRecording recording = StopWhenEndHeard(recorder);
    EXPECT_TRUE(ended) << "a 600 ms note still plays after 4 s";

    long onset = HarnessFirstSound(recording.left, 0.01);
    ASSERT_GE(onset, 0) << "nothing heard on the null sink";
    std::vector<float> heard = HarnessSlice(recording.left, onset, kRate * 6 / 10);
    double tone = HarnessToneLevel(heard, recording.rate, NoteFrequency(note));
    // A pitch three semitones higher serves as the yardstick, so the comparison does not depend on
    // the volume.
    double off_tone = HarnessToneLevel(heard, recording.rate, NoteFrequency(note + 3));
    EXPECT_GT(tone, 4 * off_tone) << "the note's frequency does not dominate";

    MusicPlayerUnload(player);
    EXPECT_TRUE(SynthStreamsClosed()) << "the output stays open after unloading";
    EXPECT_TRUE(messages.empty());
}

TEST_F(MusicPlayerTest, IdlePlayerHoldsNoOutput)
{
    EXPECT_TRUE(SynthStreamsClosed()) << "creating the player leaves an output stream open";
    ASSERT_EQ(LoadMIDI(player, Write("a.mid", NoteFile(kProgramFlute, 69, 300)).c_str()), 0);
    EXPECT_TRUE(SynthStreamsClosed()) << "loading alone opens an output stream";
}

TEST_F(MusicPlayerTest, StopSilencesAtOnce)
{
    ASSERT_EQ(LoadMIDI(player, Write("long.mid", NoteFile(kProgramOrgan, 60, 5000)).c_str()), 0);
    MusicPlayerPlay(player);
    // A stop before the note is heard would be followed by silence in any case, so the sound has
    // to come first. An organ note holds its level, so the later silence cannot be the note fading
    // out.
    HarnessRecording before = RecordUntilLoud();
    EXPECT_GT(HarnessAnalyse(before.left, before.rate).peak, 0.01) << "the organ note is not heard";

    MusicPlayerStop(player);
    EXPECT_FALSE(DMUtilIsPlaying(player));
    HarnessRecording after = HarnessRecordFor(500);
    // Leaves out the first 100 ms, which may hold sound that was already on its way to the sink.
    std::vector<float> tail = HarnessSlice(after.left, kRate / 10, kRate);
    // An empty tail would pass the peak check below, so more than a quarter of a second has to be
    // there; about 400 ms are expected.
    ASSERT_GT(tail.size(), size_t(kRate / 4));
    EXPECT_LT(HarnessAnalyse(tail, after.rate).peak, 0.005) << "sound goes on 100 ms after Stop";
    EXPECT_TRUE(SynthStreamsClosed());
    EXPECT_TRUE(messages.empty());
}

/* A held pedal keeps voices sounding after their note-off; none of them may survive a stop
 * and sound again when the next segment starts the output. */
TEST_F(MusicPlayerTest, NoVoiceOutlivesStop)
{
    const int note = 69;
    // Controller 64 at 127 holds the sustain pedal down and nothing releases it. The note lasts
    // 4800 ticks, which is 5 s, so that the stop comes while it sounds.
    Bytes held = {0x00, 0xc0, kProgramFlute, 0x00, 0xb0, 64, 127, 0x00, 0x90, note, 100};
    AppendVarLen(held, 4800);
    held.insert(held.end(), {0x80, note, 0, 0x00, 0xff, 0x2f, 0x00});
    // A segment without notes: a text event, then 960 ticks until the end of the track. That
    // second keeps the output running for longer than the 500 ms recorded below.
    Bytes rest = {0x00, 0xff, 0x01, 0x01, 'r'};
    AppendVarLen(rest, 960);
    rest.insert(rest.end(), {0xff, 0x2f, 0x00});
    Bytes rest_file = MidiHeader(0, 1, 480);
    AppendTrack(rest_file, rest);
    Bytes held_file = MidiHeader(0, 1, 480);
    AppendTrack(held_file, held);

    ASSERT_EQ(LoadMIDI(player, Write("held.mid", held_file).c_str()), 0);
    MusicPlayerPlay(player);
    HarnessRecording before = RecordUntilLoud();
    ASSERT_GT(HarnessAnalyse(before.left, before.rate).peak, 0.01) << "the held note is not heard";
    MusicPlayerStop(player);
    ASSERT_EQ(LoadMIDI(player, Write("rest.mid", rest_file).c_str()), 0);
    MusicPlayerPlay(player);
    ASSERT_TRUE(DMUtilIsPlaying(player));
    HarnessRecording after = HarnessRecordFor(500);
    EXPECT_LT(HarnessAnalyse(after.left, after.rate).peak, 0.005)
        << "a voice of the stopped segment sounds again";
    EXPECT_TRUE(messages.empty());
}

TEST_F(MusicPlayerTest, SecondLoadUnloadsTheFirst)
{
    const int first = 69, second = 76;
    ASSERT_EQ(LoadMIDI(player, Write("a.mid", NoteFile(kProgramFlute, first, 5000)).c_str()), 0);
    MusicPlayerPlay(player);
    ASSERT_TRUE(DMUtilIsPlaying(player));

    // Nothing stops the first segment here, so loading has to do it.
    ASSERT_EQ(LoadMIDI(player, Write("b.mid", NoteFile(kProgramFlute, second, 5000)).c_str()), 0);
    EXPECT_FALSE(DMUtilIsPlaying(player)) << "loading leaves the first segment playing";
    HarnessRecording between = HarnessRecordFor(400);
    EXPECT_LT(HarnessAnalyse(HarnessSlice(between.left, kRate / 10, kRate), kRate).peak, 0.005);

    HarnessRecorder *recorder = HarnessRecordStart();
    ASSERT_NE(recorder, nullptr);
    MusicPlayerPlay(player);
    EXPECT_TRUE(DMUtilIsPlaying(player));
    /* A quarter of a second of the note, however late its stream reaches the sink. */
    HarnessRecordUntil(
        recorder,
        [](const HarnessRecording &heard) {
            long first = HarnessFirstSound(heard.left);
            return first >= 0 && long(heard.left.size()) - first >= kRate / 4;
        },
        4000);
    HarnessRecording recording = HarnessRecordStop(recorder);
    long onset = HarnessFirstSound(recording.left);
    ASSERT_GE(onset, 0) << "the second file is not heard";
    std::vector<float> note = HarnessSlice(recording.left, onset, kRate / 4);
    double old_tone = HarnessToneLevel(note, recording.rate, NoteFrequency(first));
    double new_tone = HarnessToneLevel(note, recording.rate, NoteFrequency(second));
    EXPECT_GT(new_tone, 4 * old_tone) << "old " << old_tone << ", new " << new_tone;
    MusicPlayerStop(player);
    MusicPlayerUnload(player);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MusicPlayerTest, RefusedPathsShowTheirStep)
{
    std::string text_file = Write("notes.mid", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    std::string fifo = dir + "/fifo.mid";
    // Nothing writes to the FIFO, so a plain open for reading would block the test; the load has
    // to refuse it instead.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Two steps can refuse a path. When the part before the last slash is not a folder, or there
    // is no such part, SetSearchDirectory fails. When the folder is good but the rest does not
    // name a valid MIDI file, Get object fails; an empty name after the slash gets that far too.
    const struct {
        std::string path;
        const char *message;
    } cases[] = {
        {text_file, "LoadMIDI: Get object failed"},
        {dir + "/missing.mid", "LoadMIDI: Get object failed"},
        {dir + "/", "LoadMIDI: Get object failed"},
        {fifo, "LoadMIDI: Get object failed"},
        {dir + "/missing-dir/a.mid", "LoadMIDI: SetSearchDirectory failed"},
        {text_file + "/a.mid", "LoadMIDI: SetSearchDirectory failed"},
        {"a.mid", "LoadMIDI: SetSearchDirectory failed"},
    };
    for (const auto &c : cases) {
        messages.clear();
        EXPECT_EQ(LoadMIDI(player, c.path.c_str()), -1) << c.path;
        ASSERT_EQ(messages.size(), 1u) << c.path;
        EXPECT_EQ(messages[0].first, "DirectMusic") << c.path;
        EXPECT_EQ(messages[0].second, c.message) << c.path;
        messages.clear();
        MusicPlayerPlay(player);
        EXPECT_FALSE(DMUtilIsPlaying(player)) << c.path;
        // The text after << is evaluated only when the check fails, so messages[0] is not read
        // from an empty list.
        EXPECT_TRUE(messages.empty()) << c.path << ": " << messages[0].second;
    }
}

TEST_F(MusicPlayerTest, BackslashPathsSplitAtTheLastBackslash)
{
    std::string folder = dir + "/x";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The file is there under this name, so a split at the backslash would find it and the load
    // would succeed.
    Write("x/a.mid", NoteFile(kProgramFlute, 69, 100));
    std::string path = folder + "\\a.mid";
    /* The path has '/' too, so the last '/' decides: folder `dir`, file "x\a.mid" (absent). */
    EXPECT_EQ(LoadMIDI(player, path.c_str()), -1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].second, "LoadMIDI: Get object failed");
}

Bytes Cut(Bytes bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

Bytes WithTrackLength(Bytes file, uint32_t length)
{
    // Bytes 18 to 21 hold the first track's length, after the 14 bytes of the header and the 4 of
    // the track's id. Only the number changes; the events stay as they are.
    for (int i = 0; i < 4; i++)
        file[18 + i] = static_cast<unsigned char>(length >> (24 - 8 * i));
    return file;
}

Bytes OneTrack(const Bytes &events, int declared_tracks = 1)
{
    Bytes file = MidiHeader(0, declared_tracks, 480);
    AppendTrack(file, events);
    return file;
}

Bytes Random(unsigned seed, size_t size, const Bytes &prefix = {})
{
    // The C++ standard fixes the sequence of mt19937, so a seed gives the same bytes on every
    // machine. `size` includes the prefix.
    std::mt19937 random(seed);
    Bytes bytes = prefix;
    while (bytes.size() < size)
        bytes.push_back(static_cast<unsigned char>(random()));
    return bytes;
}

TEST_F(MusicPlayerTest, MalformedFilesAreRefusedBeforeTheSynthesiser)
{
    const Bytes good = NoteFile(kProgramFlute, 69, 200);
    // Some rows break the events inside a track: data lengths that run past its end, data bytes
    // with no status before them, or a delay of five bytes where the format allows four.
    const struct {
        const char *name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"truncated header", Cut(good, 10)},
        {"header length below 6",
         [&] {
             Bytes b = good;
             // This is the low byte of the header length: 4 is too short for the three fields,
             // which need 6.
             b[7] = 4;
             return b;
         }()},
        {"header length beyond file",
         [&] {
             Bytes b = good;
             b[4] = 0x7f;
             return b;
         }()},
        {"zero tracks",
         [&] {
             Bytes b = MidiHeader(0, 0, 480);
             return b;
         }()},
        {"zero tracks with a track chunk",
         [&] {
             Bytes b = MidiHeader(1, 0, 480);
             AppendTrack(b, NoteEvents(kProgramFlute, 69, 200));
             return b;
         }()},
        {"format 3",
         [&] {
             Bytes b = good;
             b[9] = 3;
             return b;
         }()},
        {"division 0",
         [&] {
             Bytes b = good;
             b[12] = b[13] = 0;
             return b;
         }()},
        {"track length beyond file", WithTrackLength(good, 0x7ffffff0)},
        {"track cut short", Cut(good, good.size() - 3)},
        {"only an alien chunk",
         [] {
             Bytes b = MidiHeader(0, 1, 480);
             b.insert(b.end(), {'X', 'Y', 'Z', 'W', 0, 0, 0, 1, 0});
             return b;
         }()},
        {"garbage where the track should be",
         [] {
             Bytes b = MidiHeader(0, 1, 480);
             // Bytes above 0x7f are refused in the id here although a whole track follows.
             // QuirkyFilesPlayTheirWholeTracks has such an id after whole tracks, where the file
             // still loads.
             b.insert(b.end(), {0x80, 0x81, 'r', 'k', 0, 0, 0, 1, 0});
             AppendTrack(b, NoteEvents(kProgramFlute, 69, 200));
             return b;
         }()},
        {"meta length beyond track", OneTrack({0x00, 0xff, 0x01, 0x7f, 'x'})},
        {"sysex length beyond track", OneTrack({0x00, 0xf0, 0x8f, 0xff, 0xff, 0x7f, 0xf7})},
        {"running status without status", OneTrack({0x00, 0x40, 0x40})},
        {"note cut short", OneTrack({0x00, 0x90, 0x40})},
        {"delta of five bytes", OneTrack({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x40, 0x40})},
        {"system common status", OneTrack({0x00, 0xf2, 0x00, 0x00})},
        {"random bytes", Random(1, 300)},
        {"random after a header", Random(2, 300, MidiHeader(1, 2, 96))},
    };
    for (const auto &c : cases) {
        messages.clear();
        std::string path = Write("bad.mid", c.bytes);
        EXPECT_EQ(LoadMIDI(player, path.c_str()), -1) << c.name;
        ASSERT_EQ(messages.size(), 1u) << c.name;
        // This text, and not the one about SetParam, shows that the file was refused before it was
        // handed to the synthesiser.
        EXPECT_EQ(messages[0].second, "LoadMIDI: Get object failed") << c.name;
    }
}

/* Well-formed files with odd contents reach the synthesiser and must not hurt it. */
TEST_F(MusicPlayerTest, OddButWellFormedFilesPlayWithoutHarm)
{
    // The status 0x90 is sent once and holds for the three events after the first; a note-on with
    // velocity 0 acts as a note-off.
    Bytes running = {0x00, 0x90, 60, 100, 0x10, 64, 100, 0x10, 60, 0, 0x00, 64, 0};
    Bytes unknown_chunk = MidiHeader(1, 1, 480);
    unknown_chunk.insert(unknown_chunk.end(), {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 1, 2});
    AppendTrack(unknown_chunk, NoteEvents(kProgramFlute, 69, 100));
    // The last row sets a tempo of one microsecond a beat, so its ticks take next to no time, and
    // then strikes a note that it does not end.
    const struct {
        const char *name;
        Bytes bytes;
    } cases[] = {
        {"running status", OneTrack(running)},
        {"no end-of-track event", OneTrack({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0})},
        {"empty track", OneTrack({})},
        {"unknown chunk before the track", unknown_chunk},
        {"random events", OneTrack({0x00, 0xb0, 0x07, 0x7f, 0x00, 0xe0, 0x7f, 0x7f, 0x00, 0xff,
                                    0x51, 0x03, 0x00, 0x00, 0x01, 0x00, 0x90, 0x7f, 0x7f})},
    };
    for (const auto &c : cases) {
        messages.clear();
        std::string path = Write("odd.mid", c.bytes);
        ASSERT_EQ(LoadMIDI(player, path.c_str()), 0) << c.name;
        MusicPlayerPlay(player);
        HarnessRunUntil([this] { return !DMUtilIsPlaying(player); }, 500);
        MusicPlayerStop(player);
        MusicPlayerUnload(player);
        EXPECT_TRUE(messages.empty()) << c.name << ": " << messages[0].second;
    }
}

Bytes Tracks(int count, const Bytes &events)
{
    Bytes file = MidiHeader(1, count, 480);
    for (int i = 0; i < count; i++)
        AppendTrack(file, events);
    return file;
}

/* Standard files with what the synthesiser's own parser refuses fail where the file is
 * handed to it, before anything plays. */
TEST_F(MusicPlayerTest, FilesTheSynthesiserRefusesFailAtTheirStep)
{
    const Bytes note = NoteEvents(kProgramFlute, 69, 200);
    // The high byte 0xe7 is -25 and the low byte is 40: 25 frames a second of 40 ticks each, so
    // ticks count milliseconds and not parts of a beat.
    Bytes smpte = MidiHeader(0, 1, 0xe728);
    AppendTrack(smpte, note);
    // The three meta events have lengths the format does not allow: it fixes 3 bytes for a tempo,
    // 0 for the end of the track and 4 for a time signature.
    const struct {
        const char *name;
        Bytes bytes;
    } cases[] = {
        {"SMPTE division", smpte},
        {"tempo of length 0", OneTrack({0x00, 0xff, 0x51, 0x00, 0x00, 0x90, 60, 100})},
        {"end of track of length 1", OneTrack({0x00, 0x90, 60, 100, 0x60, 0xff, 0x2f, 0x01, 0})},
        {"time signature of length 3", OneTrack({0x00, 0xff, 0x58, 0x03, 4, 2, 24})},
        {"128 tracks", Tracks(128, note)},
        {"256 tracks", Tracks(256, note)},
    };
    for (const auto &c : cases) {
        messages.clear();
        EXPECT_EQ(LoadMIDI(player, Write("refused.mid", c.bytes).c_str()), -1) << c.name;
        EXPECT_EQ(messages, Messages(1, {"DirectMusic", "LoadMIDI: SetParam (MIDI file) failed"}))
            << c.name;
    }
    // Exactly kMidiFileMaxTracks tracks still load, which ties that constant to what the
    // synthesiser accepts.
    ASSERT_EQ(LoadMIDI(player, Write("most.mid", Tracks(kMidiFileMaxTracks, note)).c_str()), 0);
}

/* Quirks of real files that the synthesiser's loader gets past: each plays its whole tracks.
 * The note sits in the track after the quirk where there is one. */
TEST_F(MusicPlayerTest, QuirkyFilesPlayTheirWholeTracks)
{
    const int note = 72;
    const Bytes sound = NoteEvents(kProgramFlute, note, 400);
    const Bytes quiet = {0x00, 0xff, 0x01, 0x01, 'q', 0x00, 0xff, 0x2f, 0x00};
    auto with = [&](Bytes header, std::vector<Bytes> parts) {
        for (const Bytes &part : parts)
            header.insert(header.end(), part.begin(), part.end());
        return header;
    };
    auto track = [](const Bytes &events) {
        Bytes chunk;
        AppendTrack(chunk, events);
        return chunk;
    };
    // Declares 8 bytes: format 0, one track and division 0x01e0, which is 480, then two extra
    // bytes that have to be skipped to find the track.
    Bytes long_header = {'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0x01, 0xe0, 0xaa, 0xbb};
    Bytes stray_off = {0x00, 0x80, 40, 0};
    stray_off.insert(stray_off.end(), sound.begin(), sound.end());
    // The track cut short declares 0x1000 = 4096 bytes and has one. It follows a whole track, so
    // the file still loads, whereas the malformed files above include one whose only track is cut,
    // and that one is refused.
    const struct {
        const char *name;
        Bytes bytes;
    } cases[] = {
        {"bytes after the last track", with(MidiHeader(0, 1, 480), {track(sound), Random(3, 64)})},
        {"an alien chunk between tracks",
         with(MidiHeader(1, 2, 480),
              {track(quiet), {'X', 'F', 'I', 'H', 0, 0, 0, 3, 1, 2, 3}, track(sound)})},
        {"a header of 8 bytes", with(long_header, {track(sound)})},
        {"a note-off for a silent note before the note",
         with(MidiHeader(0, 1, 480), {track(stray_off)})},
        {"more tracks declared than present", with(MidiHeader(1, 4, 480), {track(sound)})},
        {"a last track cut short",
         with(MidiHeader(1, 2, 480), {track(sound), {'M', 'T', 'r', 'k', 0, 0, 0x10, 0, 0x00}})},
        {"a chunk id above 0x7f after the tracks",
         with(MidiHeader(1, 3, 480),
              {track(quiet), track(sound), {0xff, 0xfe, 0xfd, 0xfc, 0, 0, 0, 0}, track(quiet)})},
    };
    for (const auto &c : cases) {
        messages.clear();
        ASSERT_EQ(LoadMIDI(player, Write("quirk.mid", c.bytes).c_str()), 0) << c.name;
        HarnessRecorder *recorder = HarnessRecordStart();
        ASSERT_NE(recorder, nullptr);
        MusicPlayerPlay(player);
        EXPECT_TRUE(DMUtilIsPlaying(player)) << c.name;
        HarnessRunUntil([this] { return !DMUtilIsPlaying(player); }, 4000);
        HarnessRecording recording = StopWhenEndHeard(recorder);
        MusicPlayerUnload(player);
        ASSERT_GT(HarnessAnalyse(recording.left, recording.rate).peak, 0.01)
            << c.name << ": nothing heard";
        double tone = HarnessToneLevel(recording.left, recording.rate, NoteFrequency(note));
        double off_tone = HarnessToneLevel(recording.left, recording.rate, NoteFrequency(note + 3));
        EXPECT_GT(tone, 4 * off_tone) << c.name << ": the note's frequency does not dominate";
        EXPECT_TRUE(messages.empty()) << c.name;
    }
}

TEST(MusicPlayerCreate, WithoutASoundFontGivesNoneAndSaysSo)
{
    std::string dir = HarnessTempDir();
    Messages messages;
    PlatformMessageBoxSetHook(RecordMessage, &messages);
    MusicPlayerSetSoundFontDir(dir.c_str());
    MusicPlayer *empty_dir = MusicPlayerCreate(nullptr);
    // A RIFF header with nothing in it, so the folder now has a file of that name which does not
    // load as a SoundFont.
    ASSERT_TRUE(HarnessWriteFile(dir + "/default-GM.sf2", {'R', 'I', 'F', 'F', 0, 0, 0, 0}));
    MusicPlayer *broken_font = MusicPlayerCreate(nullptr);
    // The hook points at the local `messages`, so it has to be taken away before the function
    // ends; the folder setting would carry over to later tests.
    MusicPlayerSetSoundFontDir(nullptr);
    PlatformMessageBoxSetHook(nullptr, nullptr);
    HarnessRemoveTree(dir);

    EXPECT_EQ(empty_dir, nullptr);
    EXPECT_EQ(broken_font, nullptr);
    Messages expected(2, {"DirectMusic", "Failed to initialize performance object"});
    EXPECT_EQ(messages, expected);
}

TEST(MusicPlayerCreate, WithoutAudioOutputGivesNoneAndSaysSo)
{
    // Copied, because g_setenv may invalidate the pointer that g_getenv returned, and the value is
    // needed again below.
    std::string server = g_getenv("PULSE_SERVER") ? g_getenv("PULSE_SERVER") : "";
    ASSERT_FALSE(server.empty()) << "needs the test command's PulseAudio";
    int card = -1;
    if (snd_card_next(&card) == 0 && card >= 0)
        GTEST_SKIP() << "this machine has a sound card, so output cannot be made to fail";
    Messages messages;
    PlatformMessageBoxSetHook(RecordMessage, &messages);
    g_setenv("PULSE_SERVER", "unix:/nonexistent/brelvo-no-server", TRUE);
    MusicPlayer *player = MusicPlayerCreate(nullptr);
    // Put back at once, since other tests in this process reach their server through the same
    // variable.
    g_setenv("PULSE_SERVER", server.c_str(), TRUE);
    PlatformMessageBoxSetHook(nullptr, nullptr);

    EXPECT_EQ(player, nullptr);
    MusicPlayerDestroy(player);
    EXPECT_EQ(messages, Messages(1, {"DirectMusic", "AddPort failed"}));
}

TEST(MusicPlayerNone, EveryOperationIsQuiet)
{
    Messages messages;
    PlatformMessageBoxSetHook(RecordMessage, &messages);
    EXPECT_FALSE(DMUtilIsPlaying(nullptr));
    EXPECT_EQ(LoadMIDI(nullptr, "/tmp/a.mid"), -1);
    MusicPlayerPlay(nullptr);
    MusicPlayerStop(nullptr);
    MusicPlayerUnload(nullptr);
    MusicPlayerDestroy(nullptr);
    PlatformMessageBoxSetHook(nullptr, nullptr);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MusicPlayerTest, WithoutASegmentNothingHappens)
{
    // A null path returns -1 without a message, unlike the paths in RefusedPathsShowTheirStep.
    EXPECT_EQ(LoadMIDI(player, nullptr), -1);
    MusicPlayerPlay(player);
    EXPECT_FALSE(DMUtilIsPlaying(player));
    MusicPlayerStop(player);
    MusicPlayerUnload(player);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(SynthStreamsClosed());
}

} // namespace
