/* Time from starting a sound to its first non-silent sample at the sound server's null sink
 * monitor: SoundClientPlay on an open connection against `paplay` of the same file (command
 * start to first sample), alternating, median of repeated runs. The monitor's own latency is
 * in both figures alike. Measured with the output idle before each start, as it is when
 * nothing plays, and once more while another (silent) sound keeps it running. */

#include "client/sound_client.h"
#include "platform/message_box.h"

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
const double threshold = 0.01;

struct Monitor {
    pa_simple *stream = nullptr;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> armed{false};
    std::atomic<gint64> heard{0}; /* monotonic time of the first loud block after arming */
    std::atomic<gint64> last_loud{0};
};

void MonitorLoop(Monitor *monitor)
{
    int16_t frames[64 * 2]; /* 1.5 ms blocks */
    int error = 0;
    while (!monitor->stop) {
        if (pa_simple_read(monitor->stream, frames, sizeof frames, &error) < 0)
            return;
        gint64 now = g_get_monotonic_time();
        int peak = 0;
        for (int16_t sample : frames)
            peak = std::max(peak, abs(int(sample)));
        if (peak <= threshold * 32768)
            continue;
        monitor->last_loud = now;
        if (monitor->armed && monitor->heard == 0)
            monitor->heard = now;
    }
}

bool MonitorStart(Monitor *monitor)
{
    const char *sink = g_getenv("BRELVO_TEST_SINK");
    std::string name = std::string(sink && *sink ? sink : "brelvo_null") + ".monitor";
    pa_sample_spec spec = {PA_SAMPLE_S16LE, 44100, 2};
    pa_buffer_attr attr = {};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = 64 * 4;
    int error = 0;
    monitor->stream = pa_simple_new(nullptr, "play_latency", PA_STREAM_RECORD, name.c_str(),
                                    "monitor", &spec, nullptr, &attr, &error);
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

/* Waits `us` microseconds while running GLib's default main context, as the application's
 * main loop does between its calls: the output device pauses itself from there once idle. */
void RunFor(gint64 us)
{
    gint64 end = g_get_monotonic_time() + us;
    while (g_get_monotonic_time() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(1000);
    }
}

/* Waits until the sink has been quiet for 200 ms, then arms the monitor. */
void MonitorArm(Monitor *monitor)
{
    while (g_get_monotonic_time() - monitor->last_loud < 200000)
        RunFor(10000);
    monitor->heard = 0;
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

void Put(std::string &bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; i++)
        bytes.push_back(char((value >> (8 * i)) & 0xFF));
}

/* One second, 16-bit stereo 44.1 kHz: a 440 Hz tone loud from its first sample, and a quiet
 * last tenth, so that whatever the output still holds of one run when it goes idle is silence
 * and cannot be taken for the start of the next. `amplitude` 0 gives a second of silence. */
std::string ToneWav(int amplitude)
{
    const int rate = 44100, frames = 44100;
    std::string bytes = "RIFF";
    Put(bytes, 36 + frames * 4, 4);
    bytes += "WAVEfmt ";
    Put(bytes, 16, 4);
    Put(bytes, 1, 2);
    Put(bytes, 2, 2);
    Put(bytes, rate, 4);
    Put(bytes, rate * 4, 4);
    Put(bytes, 4, 2);
    Put(bytes, 16, 2);
    bytes += "data";
    Put(bytes, frames * 4, 4);
    for (int i = 0; i < frames; i++) {
        int16_t value =
            i < frames * 9 / 10 ? int16_t(lround(amplitude * cos(2 * M_PI * 440 * i / rate))) : 0;
        Put(bytes, uint16_t(value), 2);
        Put(bytes, uint16_t(value), 2);
    }
    return bytes;
}

double ClientLatency(Monitor *monitor, SoundConnection *connection, const char *path)
{
    SoundPlayValues values = {};
    values.flags = SoundValuePosition | SoundValueRepeats | SoundValueVolume | SoundValueSampleRate;
    values.repeats = 1;
    values.volume_left = values.volume_right = 1.0;
    MonitorArm(monitor);
    gint64 start = g_get_monotonic_time();
    int id = SoundClientPlay(connection, path, &values);
    double latency = id ? MonitorWait(monitor, start) : -1;
    /* Played to its end, as the application's poll would find it. */
    bool stopped = !id;
    for (int tick = 0; !stopped && tick < 300; tick++) {
        SoundEvent event;
        while (SoundClientNextEvent(connection, &event) > 0)
            stopped |= event.type == SoundEventObjectStopped && event.object_stopped.id == id;
        RunFor(10000);
    }
    SoundClientStop(connection, id);
    return latency;
}

double PaplayLatency(Monitor *monitor, const char *path)
{
    gchar *argv[] = {(gchar *)"paplay", (gchar *)path, nullptr};
    GPid pid = 0;
    MonitorArm(monitor);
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

/* Measures one audio mode ("" keeps the mode a new connection starts with), with the output
 * idle between runs or, given `busy`, kept running by that silent sound; false when a run
 * heard nothing. */
bool MeasureMode(Monitor *monitor, const char *mode, const char *path, const char *busy)
{
    SoundConnection *connection = SoundClientOpen("127.0.0.1:9433", 0, 0, nullptr);
    if (!connection || (*mode && SoundClientSetMode(connection, mode) != 0) ||
        (busy && !PlayBusy(connection, busy))) {
        fprintf(stderr, "play_latency: cannot open the client in mode \"%s\"\n", mode);
        SoundClientClose(connection);
        return false;
    }
    std::vector<double> ours, peer;
    bool heard = true;
    for (int run = 0; run < runs && heard; run++) {
        ours.push_back(ClientLatency(monitor, connection, path));
        peer.push_back(PaplayLatency(monitor, path));
        heard = ours.back() >= 0 && peer.back() >= 0;
    }
    SoundClientClose(connection);
    if (!heard) {
        fprintf(stderr, "play_latency: a run heard nothing (mode \"%s\")\n", mode);
        return false;
    }
    double ours_median = Median(ours), peer_median = Median(peer);
    std::string name = *mode ? mode : "start (PlayMono11025)";
    if (busy)
        name += ", busy";
    printf("| %-31s | %5d | %10.1f | %10.1f | %5.2f |\n", name.c_str(), runs, ours_median,
           peer_median, ours_median / peer_median);
    return true;
}

} // namespace

int main()
{
    PlatformMessageBoxSetHook(IgnoreMessage, nullptr);
    gchar *dir = g_dir_make_tmp("play_latency-XXXXXX", nullptr);
    std::string path = std::string(dir) + "/tone.wav";
    std::string quiet = std::string(dir) + "/silence.wav";
    std::string wav = ToneWav(16000), silence = ToneWav(0);
    Monitor monitor;
    if (!g_file_set_contents(path.c_str(), wav.data(), gssize(wav.size()), nullptr) ||
        !g_file_set_contents(quiet.c_str(), silence.data(), gssize(silence.size()), nullptr) ||
        !MonitorStart(&monitor)) {
        fprintf(stderr, "play_latency: no temporary file or no sound server monitor\n");
        return 1;
    }
    printf("play_latency: SoundClientPlay vs paplay, 1 s 16-bit stereo 44.1 kHz WAV, "
           "start to first sample at the null sink's monitor (ms, median)\n\n");
    printf("| %-31s | %5s | %10s | %10s | %5s |\n", "audio mode", "runs", "client", "paplay",
           "ratio");
    printf("|---------------------------------|-------|------------|------------|-------|\n");
    bool ok = MeasureMode(&monitor, "", path.c_str(), nullptr) &&
              MeasureMode(&monitor, "Play16Stereo44100", path.c_str(), nullptr) &&
              MeasureMode(&monitor, "Play16Stereo44100", path.c_str(), quiet.c_str());
    MonitorStop(&monitor);
    g_unlink(path.c_str());
    g_unlink(quiet.c_str());
    g_rmdir(dir);
    g_free(dir);
    return ok ? 0 : 1;
}
