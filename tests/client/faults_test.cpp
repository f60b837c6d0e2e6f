/* The client under faults from outside: message boxes that run a nested main loop in which the
 * poll fires, files that stop loading, held notes, long paths, a sound server that is killed
 * or stopped, and a MIDI file that floods the synthesiser. */

#include "tests/client/client_fixture.h"

#include "client/music/music_player.h"
#include "client/music/pulse_probe.h"
#include "client/sound_client_private.h"
#include "platform/message_box.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

double Seconds(gint64 since)
{
    return double(g_get_monotonic_time() - since) / 1e6;
}

/* The main window's 200 ms poll: it drains the connection's events whenever the main loop
 * runs, the nested loops of message boxes included (each box stays open 400 ms). */
struct NestedBox {
    SoundConnection *connection = nullptr;
    std::vector<std::string> texts;
    // Counts timer calls, not events, so a test can tell a poll that found nothing from one that
    // did not run.
    int polls = 0;
    std::vector<SoundEvent> events;
};

// Events taken here are gone from the queue, so a test that counts events must add box.events to
// those it drained itself. Returning G_SOURCE_CONTINUE keeps the timer alive until it is removed
// by its id.
gboolean NestedBoxPoll(gpointer data)
{
    auto *box = static_cast<NestedBox *>(data);
    SoundEvent event;
    while (SoundClientNextEvent(box->connection, &event) > 0)
        box->events.push_back(event);
    box->polls++;
    return G_SOURCE_CONTINUE;
}

void NestedBoxShow(const char *caption, const char *text, void *data)
{
    static_cast<NestedBox *>(data)->texts.push_back(std::string(caption) + ": " + text);
}

// Highest byte first, as MIDI chunk lengths need; 480 gives 00 00 01 e0.
void Append32(Bytes &bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<unsigned char>(value >> shift));
}

/* A format 0 file of one track at 480 ticks a beat and 120 beats a minute. */
Bytes MidiWithTrack(const Bytes &events)
{
    // The header is fixed: length 6, format 0, one track, and 0x01e0 for 480 ticks. Callers pass
    // the whole track, with delta times and the end-of-track event, since only its length is
    // worked out here.
    Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0, 'M', 'T', 'r', 'k'};
    Append32(file, uint32_t(events.size()));
    file.insert(file.end(), events.begin(), events.end());
    return file;
}

class SoundClientFaults : public ClientTest {
  protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        box.connection = connection;
    }
    void TearDown() override
    {
        // The timer goes first: its callback polls box.connection, which the base class is about
        // to close. A poll of 0 means that no timer was started.
        if (poll)
            g_source_remove(poll);
        ClientTest::TearDown();
    }
    // From here on box texts arrive in box.texts. A box stays open for 400 ms and the timer fires
    // each 200 ms, so at least one poll falls inside a box.
    void UseNestedBoxes()
    {
        PlatformMessageBoxSetLoopHook(NestedBoxShow, &box, 400);
        poll = g_timeout_add(200, NestedBoxPoll, &box);
    }
    bool Empty(SoundConnection *c)
    {
        // playing_count is the extent of the slot array, not the number of sounding objects: a
        // stopped object leaves a null slot behind, so each one has to be looked at.
        for (int slot = 0; slot < c->playing_count; slot++)
            if (c->playing[slot])
                return false;
        return true;
    }

    NestedBox box;
    guint poll = 0;
};

TEST_F(SoundClientFaults, FailingMidiStartWithThePollInsideTheBox)
{
    std::string good = WriteFile("good.mid", ClientTestMidi(69, 3000));
    std::string text = WriteFile("text.mid", {'n', 'o', 't', ' ', 'm', 'i', 'd', 'i'});
    // A set-tempo event whose length byte is 0 where the format asks for three bytes. The rest of
    // the track is well formed, so this file fails at a later step than the plain text does.
    std::string tempo = WriteFile("tempo.mid", MidiWithTrack({0x00, 0xff, 0x51, 0x00, 0x00, 0x90,
                                                              60, 100, 0x00, 0xff, 0x2f, 0x00}));
    const struct {
        std::string path;
        const char *message;
    } cases[] = {
        {text, "DirectMusic: LoadMIDI: Get object failed"},
        {"song.mid", "DirectMusic: LoadMIDI: SetSearchDirectory failed"},
        {tempo, "DirectMusic: LoadMIDI: SetParam (MIDI file) failed"},
    };
    UseNestedBoxes();
    SoundPlayValues once = ClientPlayValues(1);
    // The failures run once with no other object and once with a tune in slot 1, to show that a
    // failed start neither leaves an object behind nor disturbs a playing one.
    for (bool other_playing : {false, true}) {
        SoundPlayValues forever = ClientPlayValues(-1);
        int other = other_playing ? SoundClientPlay(connection, good.c_str(), &forever) : 0;
        ASSERT_EQ(other, other_playing ? 1 : 0);
        ClientDrainEvents(connection);
        for (const auto &c : cases) {
            // Reset for each case, so that the counts below belong to this one start.
            box.texts.clear();
            box.events.clear();
            box.polls = 0;
            EXPECT_EQ(SoundClientPlay(connection, c.path.c_str(), &once), 0) << c.path;
            EXPECT_EQ(box.texts, std::vector<std::string>(1, c.message)) << c.path;
            EXPECT_GE(box.polls, 1) << "the poll did not run inside the box";
            EXPECT_TRUE(box.events.empty()) << c.path << ": an event came inside the box";
            // With other at 0 no slot may be filled; with other at 1 only slot 0 may be.
            for (int slot = 0; slot < connection->playing_count; slot++)
                EXPECT_EQ(connection->playing[slot] != nullptr, slot + 1 == other) << c.path;
            // The failed start would have taken id other + 1, so no event may carry that id.
            for (const SoundEvent &event : ClientDrainEvents(connection))
                EXPECT_NE(event.object_stopped.id, other + 1) << c.path << ": event " << event.type;
        }
        // In the first round other is 0, an id that stops nothing; in the second this frees slot 1
        // for the end of the test.
        SoundClientStop(connection, other);
        ClientDrainEvents(connection);
    }
}

TEST_F(SoundClientFaults, RepeatWhoseFileStopsLoadingStopsOnce)
{
    // 150 ms of note and 50 ms of silence keep one round short, so the first repeat comes well
    // within the four seconds allowed below.
    std::string midi = WriteFile("tune.mid", ClientTestMidi(69, 150, 50));
    UseNestedBoxes();
    SoundPlayValues forever = ClientPlayValues(-1);
    int id = SoundClientPlay(connection, midi.c_str(), &forever);
    ASSERT_EQ(id, 1);
    ASSERT_TRUE(HarnessRunUntil(
        [&] {
            ClientDrainEvents(connection);
            return connection->playing[0] && connection->playing[0]->played >= 1;
        },
        4000))
        << "the tune was not repeated";
    // Overwritten only once a repeat has been seen, so the first start loads a good file and a
    // later reload is what fails.
    WriteFile("tune.mid", {'g', 'o', 'n', 'e'});

    std::vector<SoundEvent> events;
    EXPECT_TRUE(ClientWaitForStop(connection, id, 4000, &events));
    // One more second of polling would catch a second stop for the same object.
    std::vector<SoundEvent> later = ClientPollFor(connection, 1000);
    events.insert(events.end(), later.begin(), later.end());
    // The box's own poll may take the stop event while the box is open. Only the three sources
    // together give the true count.
    events.insert(events.end(), box.events.begin(), box.events.end());
    int stops = 0;
    for (const SoundEvent &event : events)
        stops += event.type == SoundEventObjectStopped && event.object_stopped.id == id;
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(box.texts, std::vector<std::string>(1, "DirectMusic: LoadMIDI: Get object failed"));
    EXPECT_TRUE(Empty(connection));
}

TEST_F(SoundClientFaults, HeldNoteEndsWithinItsLengthPlusTwoSeconds)
{
    /* Drawbar organ, note on, end of track 0.5 s later: the note is never let go. */
    std::string held =
        WriteFile("held.mid",
                  MidiWithTrack({0x00, 0xc0, 16, 0x00, 0x90, 69, 100, 0x83, 0x60, 0xff, 0x2f, 0}));
    // Leftover sound from an earlier test would otherwise be taken for the start of the note.
    ClientWaitQuiet();
    HarnessRecorder *recorder = HarnessRecordStart();
    ASSERT_NE(recorder, nullptr);
    gint64 start = g_get_monotonic_time();
    SoundPlayValues once = ClientPlayValues(1);
    int id = SoundClientPlay(connection, held.c_str(), &once);
    // Waits far longer than the 2.5 s allowed below, so that a late end is measured as a time
    // rather than seen as a timeout.
    bool stopped = ClientWaitForStop(connection, id, 8000);
    double took = Seconds(start);
    HarnessRecording during = HarnessRecordStop(recorder);
    HarnessRecording after = HarnessRecordFor(400);

    ASSERT_EQ(id, 1) << (messages.empty() ? "" : messages[0]);
    EXPECT_TRUE(stopped) << "a held note never ends";
    EXPECT_LT(took, 0.5 + 2.0);
    long onset = HarnessFirstSound(during.left);
    ASSERT_GE(onset, 0) << "the note was not heard";
    std::vector<float> note = HarnessSlice(during.left, onset, during.rate * 4 / 10);
    // Note 69 sounds at 440 Hz. Comparing it with the level at note 72, about 523 Hz, tells the
    // tone from broadband noise without relying on the absolute volume.
    EXPECT_GT(HarnessToneLevel(note, during.rate, 440),
              3 * HarnessToneLevel(note, during.rate, ClientNoteFrequency(72)));
    EXPECT_LT(
        HarnessAnalyse(HarnessSlice(after.left, after.rate / 10, after.rate), after.rate).peak,
        0.005)
        << "the note still sounds after the end";
}

/* A path of PATH_MAX - 1 bytes: folders of 200 characters and a file name filling the rest. */
std::string LongPath(const std::string &dir, const std::string &extension)
{
    std::string path = dir;
    // Stops adding folders while there is still room for a file name. With PATH_MAX at 4096 and a
    // dir of 30 characters, 19 folders give 3849 bytes, and the name gets 4095 - 3849 - 1 - 4 =
    // 241 characters.
    while (path.size() + 2 * (1 + 200) < PATH_MAX - 1) {
        path += "/" + std::string(200, 'd');
        // The result is not checked: the second call for the same dir finds the folders already
        // there and builds the same path through them.
        g_mkdir(path.c_str(), 0700);
    }
    size_t name = PATH_MAX - 1 - path.size() - 1 - extension.size();
    return path + "/" + std::string(name, 'n') + extension;
}

/* Written in place: a temporary name beside a path this long would not fit. */
bool WriteInPlace(const std::string &path, const Bytes &bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    bool written = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    // close comes first in the condition so that it runs even after a failed write; its own
    // failure counts too, as it can report a late write error.
    return close(fd) == 0 && written;
}

TEST_F(SoundClientFaults, PathsUpToPathMaxAreKeptWhole)
{
    std::string wav = LongPath(dir, ".wav");
    std::string midi = LongPath(dir, ".mid");
    ASSERT_EQ(wav.size(), size_t(PATH_MAX - 1));
    ASSERT_TRUE(WriteInPlace(wav, ClientTestWav(22050, 16, 1, {{0.3, 440, 0.3}})));
    ASSERT_TRUE(WriteInPlace(midi, ClientTestMidi(69, 300)));
    SoundPlayValues once = ClientPlayValues(1);
    int wav_id = SoundClientPlay(connection, wav.c_str(), &once);
    ASSERT_EQ(wav_id, 1);
    // Compares the stored path in full, so one cut short by a smaller buffer would show; the
    // positive length shows that the file behind it was opened.
    EXPECT_EQ(connection->playing[0]->path, wav);
    EXPECT_GT(connection->playing[0]->length, 0);
    int midi_id = SoundClientPlay(connection, midi.c_str(), &once);
    ASSERT_EQ(midi_id, 2) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(connection->playing[1]->path, midi);
    EXPECT_TRUE(DMUtilIsPlaying(connection->music));
}

/* A sound server of the test's own, which it may stop and kill: PulseAudio with a null sink
 * on a socket in a temporary folder. Connections opened while it lives use it. */
class OwnSoundServer {
  public:
    // Starts the server first and points PULSE_SERVER at its socket only after the spawn
    // succeeded, so a failed spawn leaves the environment alone. The spawn returns at once, hence
    // the wait of up to ten seconds for an answer.
    bool Start()
    {
        dir = HarnessTempDir();
        // argv holds a pointer into this string, so it has to live until the spawn.
        std::string socket =
            "module-native-protocol-unix auth-anonymous=1 socket=" + dir + "/native";
        const char *argv[] = {"pulseaudio",
                              "-n",
                              "--daemonize=no",
                              "--exit-idle-time=-1",
                              "--use-pid-file=no",
                              "--disallow-exit",
                              "-L",
                              socket.c_str(),
                              "-L",
                              "module-null-sink sink_name=own rate=44100 channels=2",
                              nullptr};
        /* Off the session bus, where the test command's server holds PulseAudio's name. */
        gchar **env = g_environ_setenv(g_get_environ(), "XDG_RUNTIME_DIR", dir.c_str(), TRUE);
        env = g_environ_unsetenv(env, "DBUS_SESSION_BUS_ADDRESS");
        env = g_environ_unsetenv(env, "DISPLAY");
        // Without DO_NOT_REAP_CHILD, GLib would reap the child itself, and Kill could not wait for
        // it by pid.
        GSpawnFlags flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                        G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
        bool spawned = g_spawn_async(nullptr, const_cast<gchar **>(argv), env, flags, nullptr,
                                     nullptr, &pid, nullptr);
        g_strfreev(env);
        if (!spawned)
            return false;
        // Copied into a string before g_setenv, which may invalidate the pointer that g_getenv
        // returned.
        saved = g_getenv("PULSE_SERVER") ? g_getenv("PULSE_SERVER") : "";
        g_setenv("PULSE_SERVER", ("unix:" + dir + "/native").c_str(), TRUE);
        return HarnessRunUntil([] { return MusicPulseServerAnswers(); }, 10000);
    }
    void Signal(int signal)
    {
        // A pid of 0 would make kill signal the test's whole process group.
        if (pid > 0)
            kill(pid, signal);
    }
    void Kill()
    {
        if (pid <= 0)
            return;
        // Wakes a server that a test halted with SIGSTOP before killing it. waitpid then blocks
        // until the process is gone, and pid 0 turns the destructor's second call into a no-op.
        kill(pid, SIGCONT);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        g_spawn_close_pid(pid);
        pid = 0;
    }
    ~OwnSoundServer()
    {
        // The server has to be gone before the folder with its socket is removed.
        Kill();
        if (!saved.empty())
            g_setenv("PULSE_SERVER", saved.c_str(), TRUE);
        if (!dir.empty())
            HarnessRemoveTree(dir);
    }

  private:
    GPid pid = 0;
    std::string dir;
    std::string saved;
};

TEST_F(SoundClientFaults, KilledServerIsReportedAsADisconnect)
{
    std::string wav = WriteFile("hum.wav", ClientTestWav(22050, 16, 1, {{0.5, 330, 0.2}}));
    std::string midi = WriteFile("long.mid", ClientTestMidi(69, 8000));
    for (const std::string &path : {wav, midi}) {
        OwnSoundServer server;
        ASSERT_TRUE(server.Start()) << "pulseaudio did not start";
        // Opened after Start, so it uses the test's own server; the fixture's connection was
        // opened before and is not touched by the kill.
        SoundConnection *own = SoundClientOpen("", 0, 0, nullptr);
        ASSERT_NE(own, nullptr);
        // Endless repeats rule out a natural end, so a stop event below could come only from
        // mistaking the lost server for one.
        SoundPlayValues forever = ClientPlayValues(-1);
        int id = SoundClientPlay(own, path.c_str(), &forever);
        EXPECT_EQ(id, 1) << path << (messages.empty() ? "" : ": " + messages[0]);
        std::vector<SoundEvent> events = ClientPollFor(own, 300);
        server.Kill();
        bool lost = HarnessRunUntil(
            [&] {
                std::vector<SoundEvent> more = ClientDrainEvents(own);
                events.insert(events.end(), more.begin(), more.end());
                // The disconnect must be the last event so far, and the 300 ms poll further down
                // checks that nothing follows it.
                return !events.empty() && events.back().type == SoundEventDisconnect;
            },
            5000);
        EXPECT_TRUE(lost) << path << ": the lost server was not reported";
        for (const SoundEvent &event : events)
            EXPECT_NE(event.type, SoundEventObjectStopped) << path;
        EXPECT_TRUE(ClientPollFor(own, 300).empty()) << path << ": more events after the loss";
        SoundClientClose(own);
    }
}

TEST_F(SoundClientFaults, StoppedServerHoldsNeitherStopNorClose)
{
    std::string wav = WriteFile("hum.wav", ClientTestWav(22050, 16, 1, {{0.5, 330, 0.2}}));
    std::string midi = WriteFile("long.mid", ClientTestMidi(69, 8000));
    OwnSoundServer server;
    ASSERT_TRUE(server.Start()) << "pulseaudio did not start";
    SoundConnection *own = SoundClientOpen("", 0, 0, nullptr);
    ASSERT_NE(own, nullptr);
    SoundPlayValues forever = ClientPlayValues(-1);
    ASSERT_EQ(SoundClientPlay(own, wav.c_str(), &forever), 1);
    ASSERT_EQ(SoundClientPlay(own, midi.c_str(), &forever), 2);
    ClientPollFor(own, 300);
    // A halted server keeps its socket open but answers nothing, so unlike after a kill, a call
    // that waits for a reply would hang here.
    server.Signal(SIGSTOP);
    ClientPollFor(own, 300);
    for (int id : {1, 2}) {
        gint64 start = g_get_monotonic_time();
        SoundClientStop(own, id);
        EXPECT_LT(Seconds(start), 1.0) << "Stop of object " << id;
    }
    std::vector<SoundEvent> events = ClientDrainEvents(own);
    EXPECT_EQ(events.size(), 2u) << "one stop event each";
    // Timed while the server is still halted; it is killed later, by the destructor of server.
    gint64 start = g_get_monotonic_time();
    SoundClientClose(own);
    EXPECT_LT(Seconds(start), 1.0) << "Close";
}

/* 16 MiB of notes all at tick 0: the synthesiser's voice queue overflows on every note. */
Bytes FloodMidi()
{
    Bytes events = {0x00, 0x90, 60, 100};
    // Running status: after the first 0x90 each note needs just delta, key and velocity, three
    // bytes, which makes about 5.6 million notes. The 64 bytes held back leave room for the header
    // and the end of track within 16 MiB.
    while (events.size() < 16 * 1024 * 1024 - 64)
        events.insert(events.end(),
                      {0x00, static_cast<unsigned char>(40 + events.size() % 48), 100});
    events.insert(events.end(), {0x00, 0xff, 0x2f, 0x00});
    return MidiWithTrack(events);
}

long FileSize(const std::string &path)
{
    struct stat info;
    // -1 for a missing file, so a test for more than 0 means that something was written.
    return stat(path.c_str(), &info) == 0 ? long(info.st_size) : -1;
}

TEST_F(SoundClientFaults, FloodingFileStopsAtOnceAndLogsLittle)
{
    std::string midi = WriteFile("flood.mid", FloodMidi());
    std::string log = dir + "/stderr.txt";
    // Flushed before the switch so that older output does not end up in the log and count as a
    // complaint.
    fflush(stderr);
    int saved = dup(2);
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The last check that can leave the test early until standard error is restored; returning in
    // between would leave descriptor 2 on the log.
    ASSERT_GE(fd, 0);
    dup2(fd, 2);
    close(fd);

    SoundPlayValues once = ClientPlayValues(1);
    int id = SoundClientPlay(connection, midi.c_str(), &once);
    /* The synthesiser reads the file on its own thread; its first complaint shows that the
     * notes are being played. */
    bool flooding = HarnessRunUntil(
        [&] {
            ClientDrainEvents(connection);
            return FileSize(log) > 0;
        },
        30000);
    // Lets the flood run for another second, so that the stop is timed under load and the log has
    // time to grow.
    ClientPollFor(connection, 1000);
    gint64 start = g_get_monotonic_time();
    SoundClientStop(connection, id);
    double took = Seconds(start);
    ClientPollFor(connection, 500);
    fflush(stderr);
    // Restored before the checks, so that their messages do not go to the log whose size is
    // measured.
    dup2(saved, 2);
    close(saved);

    ASSERT_EQ(id, 1) << (messages.empty() ? "" : messages[0]);
    EXPECT_TRUE(flooding) << "the synthesiser never complained";
    EXPECT_LT(took, 1.0);
    // 16 KiB against millions of notes: a line for each overflow would pass this limit almost at
    // once.
    EXPECT_LT(FileSize(log), 16 * 1024) << "standard error grew by " << FileSize(log);
}

} // namespace
