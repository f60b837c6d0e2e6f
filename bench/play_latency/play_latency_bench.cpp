/* Time from starting a sound to its first sample at the sound server's null sink monitor:
 * the client's calls against `paplay` of the same file (command start to first sample),
 * alternating, median of repeated runs. The monitor's own latency is in both figures alike.
 * Measured with the output idle before the start, as it is when nothing plays; while another
 * (silent) sound keeps it running; with Stop of another, quieter file and Play right after it;
 * and with Play right after that other file has played to its end. The quieter file stays
 * below the level that counts as the new sound being heard. Exits 1 when a row with a goal
 * (every row but the busy one) takes longer than paplay. */

#include "client/sound_client.h"
#include "platform/message_box.h"
#include "tests/harness/harness.h"
#include "tests/harness/wave_bytes.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <pulse/simple.h>

#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

const int runs = 11;
const double goal = 1.0; /* at most paplay's time, where the row has a goal */
/* Peaks (of full scale) of a 1.5 ms block: above `quiet` is sound, above `loud` it is the
 * measured tone (amplitude 16000) and not the other file (amplitude 2000). */
const double quiet = 0.01;
const double loud = 0.25;
const int tone_amplitude = 16000;
const int other_amplitude = 2000;
constexpr int kBlockFrames = 64; /* 1.5 ms blocks of the monitor */

struct Monitor {
    pa_simple *stream = nullptr;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> armed{false};
    std::atomic<int> level{0};    /* the peak that counts as heard once armed */
    std::atomic<gint64> heard{0}; /* monotonic time of the first such block after arming */
    std::atomic<gint64> last_sound{0};
};

void MonitorLoop(Monitor *monitor)
{
    int16_t frames[kBlockFrames * 2];
    int error = 0;
    while (!monitor->stop) {
        if (pa_simple_read(monitor->stream, frames, sizeof frames, &error) < 0)
            return;
        gint64 now = g_get_monotonic_time();
        int peak = 0;
        for (int16_t sample : frames)
            peak = std::max(peak, abs(int(sample)));
        if (peak <= quiet * 32768)
            continue;
        monitor->last_sound = now;
        if (monitor->armed && monitor->heard == 0 && peak > monitor->level)
            monitor->heard = now;
    }
}

bool MonitorStart(Monitor *monitor)
{
    monitor->stream = HarnessMonitorOpen(kBlockFrames);
    if (!monitor->stream)
        return false;
    monitor->thread = std::thread(MonitorLoop, monitor);
    return true;
}

void MonitorStop(Monitor *monitor)
{
    monitor->stop = true;
    monitor->thread.join();
    pa_simple_free(monitor->stream);
}

/* Waits until the sink has been quiet for 200 ms. The waits here run GLib's default main
 * context, as the application's main loop does between its calls: the output device pauses
 * itself from there once idle. */
void MonitorWaitQuiet(Monitor *monitor)
{
    while (g_get_monotonic_time() - monitor->last_sound < 200000)
        HarnessRunFor(10);
}

/* From now on the first block above `level` (of full scale) counts as heard. */
void MonitorArm(Monitor *monitor, double level)
{
    monitor->heard = 0;
    monitor->level = int(level * 32768);
    monitor->armed = true;
}

/* Milliseconds from `start` to the first loud block, or -1 after 5 s. */
double MonitorWait(Monitor *monitor, gint64 start)
{
    while (monitor->heard == 0 && g_get_monotonic_time() - start < 5000000)
        g_usleep(500);
    monitor->armed = false;
    gint64 heard = monitor->heard;
    return heard ? (heard - start) / 1000.0 : -1;
}

/* One second, 16-bit stereo 44.1 kHz: a 440 Hz tone loud from its first sample, and a quiet
 * last tenth, so that whatever the output still holds of one run when it goes idle is silence
 * and cannot be taken for the start of the next. `amplitude` 0 gives a second of silence. */
Bytes ToneWav(int amplitude)
{
    const int rate = 44100, frames = 44100;
    std::vector<double> samples(frames);
    for (int i = 0; i < frames * 9 / 10; i++)
        samples[i] = amplitude / 32767.0 * cos(2 * M_PI * 440 * i / rate);
    return ToneWave(2, rate, 16, samples);
}

/* Plays `path` once at full volume; the id, or 0. */
int PlayOnce(SoundConnection *connection, const char *path)
{
    SoundPlayValues values = {};
    values.flags = SoundValuePosition | SoundValueRepeats | SoundValueVolume | SoundValueSampleRate;
    values.repeats = 1;
    values.volume_left = values.volume_right = 1.0;
    return SoundClientPlay(connection, path, &values);
}

/* Lets sound `id` play to its end, as the application's poll would find it (polled every
 * 10 ms here, the application polls every 200 ms). */
void PlayToEnd(SoundConnection *connection, int id)
{
    bool stopped = !id;
    for (int tick = 0; !stopped && tick < 300; tick++) {
        SoundEvent event;
        while (SoundClientNextEvent(connection, &event) > 0)
            stopped |= event.type == SoundEventObjectStopped && event.object_stopped.id == id;
        HarnessRunFor(10);
    }
    SoundClientStop(connection, id);
}

/* Empties the event queue; a stop queues an event with an id the next sound may reuse. */
void DropEvents(SoundConnection *connection)
{
    SoundEvent event;
    while (SoundClientNextEvent(connection, &event) > 0) {
    }
}

struct Files {
    const char *tone;  /* the measured sound */
    const char *other; /* the quieter file played before it */
};

/* From now (stopping sound `playing` first, when given) to the tone's first block above
 * `level`; the tone then plays to its end. */
double TimeTone(Monitor *monitor, SoundConnection *connection, const char *tone, double level,
                int playing = 0)
{
    MonitorArm(monitor, level);
    gint64 start = g_get_monotonic_time();
    if (playing)
        SoundClientStop(connection, playing);
    int id = PlayOnce(connection, tone);
    double latency = id ? MonitorWait(monitor, start) : -1;
    if (playing)
        DropEvents(connection);
    PlayToEnd(connection, id);
    return latency;
}

/* Play on a quiet output: from SoundClientPlay to the tone's first sample. */
double IdleLatency(Monitor *monitor, SoundConnection *connection, const Files &files)
{
    MonitorWaitQuiet(monitor);
    return TimeTone(monitor, connection, files.tone, quiet);
}

/* The other file plays; from SoundClientStop of it, with SoundClientPlay of the tone right
 * after (as the application's Play does when a sound still plays), to the tone's first
 * sample. */
double StopThenPlayLatency(Monitor *monitor, SoundConnection *connection, const Files &files)
{
    MonitorWaitQuiet(monitor);
    MonitorArm(monitor, quiet);
    gint64 begin = g_get_monotonic_time();
    int other = PlayOnce(connection, files.other);
    if (!other || MonitorWait(monitor, begin) < 0)
        return -1;
    HarnessRunFor(200);
    return TimeTone(monitor, connection, files.tone, loud, other);
}

/* The other file plays to its end; from SoundClientPlay of the tone as soon as that end is
 * reported to the tone's first sample. */
double AfterEndLatency(Monitor *monitor, SoundConnection *connection, const Files &files)
{
    MonitorWaitQuiet(monitor);
    int other = PlayOnce(connection, files.other);
    if (!other)
        return -1;
    PlayToEnd(connection, other);
    return TimeTone(monitor, connection, files.tone, loud);
}

double PaplayLatency(Monitor *monitor, const char *path)
{
    gchar *argv[] = {(gchar *)"paplay", (gchar *)path, nullptr};
    GPid pid = 0;
    MonitorWaitQuiet(monitor);
    MonitorArm(monitor, quiet);
    gint64 start = g_get_monotonic_time();
    if (!g_spawn_async(nullptr, argv, nullptr,
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                       nullptr, &pid, nullptr))
        return -1;
    double latency = MonitorWait(monitor, start);
    if (latency < 0)
        kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    g_spawn_close_pid(pid);
    return latency;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void IgnoreMessage(const char *caption, const char *text, void *)
{
    fprintf(stderr, "message: %s: %s\n", caption, text);
}

/* Plays `path` (silence) in a loop, so that the output device keeps running; the id or 0. */
int PlayBusy(SoundConnection *connection, const char *path)
{
    SoundPlayValues values = {};
    values.flags = SoundValueRepeats | SoundValueVolume;
    values.repeats = -1;
    values.volume_left = values.volume_right = 1.0;
    return path ? SoundClientPlay(connection, path, &values) : 0;
}

typedef double (*ClientMeasure)(Monitor *, SoundConnection *, const Files &);

struct Row {
    const char *name;
    const char *mode; /* "" keeps the mode a new connection starts with */
    bool busy;        /* a silent sound loops all the time, so the output never goes idle */
    ClientMeasure measure;
    bool has_goal;
};

/* Measures one row against paplay of the tone, alternating, and prints it; false when a run
 * heard nothing. `*met` is cleared when the row misses its goal. */
bool MeasureRow(Monitor *monitor, const Row &row, const Files &files, const char *silence,
                bool *met)
{
    SoundConnection *connection = SoundClientOpen("127.0.0.1:9433", 0, 0, nullptr);
    if (!connection || (*row.mode && SoundClientSetMode(connection, row.mode) != 0) ||
        (row.busy && !PlayBusy(connection, silence))) {
        fprintf(stderr, "play_latency: cannot open the client in mode \"%s\"\n", row.mode);
        SoundClientClose(connection);
        return false;
    }
    std::vector<double> ours, peer;
    bool heard = true;
    for (int run = 0; run < runs && heard; run++) {
        ours.push_back(row.measure(monitor, connection, files));
        peer.push_back(PaplayLatency(monitor, files.tone));
        heard = ours.back() >= 0 && peer.back() >= 0;
    }
    SoundClientClose(connection);
    if (!heard) {
        fprintf(stderr, "play_latency: a run heard nothing (%s)\n", row.name);
        return false;
    }
    double ratio = Median(ours) / Median(peer);
    const char *verdict = !row.has_goal ? "-" : ratio <= goal ? "met" : "MISSED";
    *met = *met && (!row.has_goal || ratio <= goal);
    printf("| %-45s | %5d | %10.1f | %10.1f | %5.2f | %-6s |\n", row.name, runs, Median(ours),
           Median(peer), ratio, verdict);
    return true;
}

const Row rows[] = {
    {"start (PlayMono11025)", "", false, IdleLatency, true},
    {"Play16Stereo44100", "Play16Stereo44100", false, IdleLatency, true},
    {"Play16Stereo44100, busy", "Play16Stereo44100", true, IdleLatency, false},
    {"Stop then Play, start (PlayMono11025)", "", false, StopThenPlayLatency, true},
    {"Stop then Play, Play16Stereo44100", "Play16Stereo44100", false, StopThenPlayLatency, true},
    {"right after the end, start (PlayMono11025)", "", false, AfterEndLatency, true},
    {"right after the end, Play16Stereo44100", "Play16Stereo44100", false, AfterEndLatency, true},
};

} // namespace

int main()
{
    PlatformMessageBoxSetHook(IgnoreMessage, nullptr);
    gchar *dir = g_dir_make_tmp("play_latency-XXXXXX", nullptr);
    const char *names[] = {"tone.wav", "other.wav", "silence.wav"};
    const int amplitudes[] = {tone_amplitude, other_amplitude, 0};
    std::string paths[3];
    bool written = dir != nullptr;
    for (int i = 0; i < 3 && written; i++) {
        paths[i] = std::string(dir) + "/" + names[i];
        written = HarnessWriteFile(paths[i], ToneWav(amplitudes[i]));
    }
    Monitor monitor;
    if (!written || !MonitorStart(&monitor)) {
        fprintf(stderr, "play_latency: no temporary file or no sound server monitor\n");
        return 1;
    }
    printf("play_latency: the client vs paplay, 1 s 16-bit stereo 44.1 kHz WAV, "
           "start to first sample at the null sink's monitor (ms, median)\n\n");
    printf("| %-45s | %5s | %10s | %10s | %5s | %-6s |\n", "case, audio mode", "runs", "client",
           "paplay", "ratio", "goal");
    printf("|-----------------------------------------------|-------|------------|------------|"
           "-------|--------|\n");
    Files files = {paths[0].c_str(), paths[1].c_str()};
    bool ok = true, met = true;
    for (const Row &row : rows)
        ok = ok && MeasureRow(&monitor, row, files, paths[2].c_str(), &met);
    if (ok)
        printf("\ngoal: ratio <= %.1f where the row has one: %s\n", goal, met ? "met" : "MISSED");
    MonitorStop(&monitor);
    for (const std::string &path : paths)
        g_unlink(path.c_str());
    g_rmdir(dir);
    g_free(dir);
    return ok && met ? 0 : 1;
}
