/* Time from exec to the first top-level window of the started process being mapped, for the
 * program and for a bare GTK 2 program, interleaved in one run; prints the table and the
 * ratios of the medians to the bare peer and to the same peer with one label (the floor for
 * any window that shows text). The figures with goals (exit 1 when one is missed) are the
 * ratio to the label peer and the ratio to the bare peer with the fonts' start-up, which any
 * window that shows text pays, counted against the label peer (the label peer's time over the
 * bare one's, taken off the program's).
 * Starts of the program with the probe module loaded follow, which report when the status
 * line first reads "Ready" (the first connection made); their map time shows what the probe
 * costs.
 * Usage: startup_bench program peer ready-probe-module */

#include "tests/harness/x_window.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int kRuns = 31;
constexpr double kGoalBare = 1.2;
constexpr double kGoalLabel = 1.1;

double NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

int IgnoreXError(Display *, XErrorEvent *)
{
    return 0;
}

/* Spawns `path` with `word` as its first argument; with `probe`, the program loads that GTK
 * module and gets the write end of `ready_pipe` for it. */
bool Spawn(pid_t *pid, const char *path, const char *word, const char *probe, int ready_pipe)
{
    std::vector<std::string> extra;
    if (probe) {
        extra.push_back(std::string("GTK_MODULES=") + probe);
        extra.push_back("BRELVO_BENCH_READY_FD=" + std::to_string(ready_pipe));
    }
    std::vector<char *> env;
    for (std::string &entry : extra)
        env.push_back(&entry[0]);
    for (char **entry = environ; *entry; entry++)
        env.push_back(*entry);
    env.push_back(nullptr);
    char *argv[] = {const_cast<char *>(path), const_cast<char *>(word), nullptr};
    return posix_spawn(pid, path, nullptr, nullptr, argv, env.data()) == 0;
}

/* Reads the probe's line: the monotonic time in microseconds at which "Ready" was drawn. */
double ReadyAt(int fd)
{
    char line[32] = {};
    ssize_t length = read(fd, line, sizeof line - 1);
    return length > 0 ? strtoll(line, nullptr, 10) / 1e3 : -1;
}

/* Waits (at most 2 s) for the X server to destroy `window`, which it does when it closes the
 * connection of a program that has ended, freeing all that program had made. The next start
 * then does not wait behind that clean-up, whichever program came before it. */
void WaitDestroyed(Display *display, Window window)
{
    double start = NowMs();
    while (NowMs() - start < 2000) {
        if (!XPending(display)) {
            pollfd fd = {ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 100);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == window)
            return;
    }
}

/* Removes the shared-memory segments that the ended process `pid` made and nobody has
 * attached: a program ended between making one and marking it for removal (cairo and GDK do
 * that around a round trip to the server, which is where the map often catches them) leaves
 * it behind, and the system's limit of segments is reached after some thousand starts. */
void RemoveOrphanedSegments(pid_t pid)
{
    shm_info info;
    int highest = shmctl(0, SHM_INFO, reinterpret_cast<shmid_ds *>(&info));
    for (int index = 0; index <= highest; index++) {
        shmid_ds segment;
        int id = shmctl(index, SHM_STAT, &segment);
        if (id >= 0 && segment.shm_cpid == pid && segment.shm_nattch == 0)
            shmctl(id, IPC_RMID, nullptr);
    }
}

struct Start {
    double map = -1;   /* ms from exec to the map of a top-level window the process owns */
    double ready = -1; /* ms from exec to "Ready" in the status line, with the probe only */
};

/* Starts `path` once and times it; a field stays -1 when its moment did not come in 10 s. */
Start TimeStart(Display *display, const char *path, const char *word = nullptr,
                const char *probe = nullptr)
{
    Start result;
    while (XPending(display)) {
        XEvent stale;
        XNextEvent(display, &stale);
    }
    int ready_pipe[2] = {-1, -1};
    if (probe && pipe2(ready_pipe, O_CLOEXEC) != 0)
        return result;
    /* Only the write end is handed to the program. */
    if (probe)
        fcntl(ready_pipe[1], F_SETFD, 0);
    pid_t pid = 0;
    double start = NowMs();
    bool spawned = Spawn(&pid, path, word, probe, ready_pipe[1]);
    if (probe)
        close(ready_pipe[1]);
    bool waiting_ready = probe != nullptr;
    Window mapped = 0;
    while (spawned && (result.map < 0 || waiting_ready) && NowMs() - start < 10000) {
        if (!XPending(display)) {
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {ready_pipe[0], POLLIN, 0}};
            poll(fds, waiting_ready ? 2 : 1, 100);
            if (waiting_ready && fds[1].revents) {
                double ready = ReadyAt(ready_pipe[0]);
                result.ready = ready < 0 ? -1 : ready - start;
                waiting_ready = false;
            }
            if (!XPending(display))
                continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && result.map < 0 &&
            HarnessXCardinal(display, event.xmap.window, "_NET_WM_PID") == pid) {
            result.map = NowMs() - start;
            mapped = event.xmap.window;
        }
    }
    if (probe)
        close(ready_pipe[0]);
    if (spawned) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        RemoveOrphanedSegments(pid);
    }
    if (mapped)
        WaitDestroyed(display, mapped);
    return result;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Row(const char *name, const std::vector<double> &times)
{
    printf("%-24s %10.1f %10.1f %10.1f\n", name, Median(times),
           *std::min_element(times.begin(), times.end()),
           *std::max_element(times.begin(), times.end()));
}

/* Prints a ratio and, for a goal above 0, whether it is met; true when it is (or has none). */
bool Ratio(const char *what, double ratio, double goal)
{
    printf("%-58s %.2f", what, ratio);
    if (goal <= 0) {
        printf("\n");
        return true;
    }
    printf(" (goal <= %.1f): %s\n", goal, ratio <= goal ? "met" : "MISSED");
    return ratio <= goal;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s program peer ready-probe-module\n", argv[0]);
        return 2;
    }
    /* GTK looks for a module given without a full path in its own directories. */
    char probe[PATH_MAX];
    if (!realpath(argv[3], probe)) {
        perror(argv[3]);
        return 2;
    }
    const char *program = argv[1], *peer = argv[2];
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "startup: no X display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreXError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    /* One unmeasured start of each warms the file cache. */
    TimeStart(display, program);
    TimeStart(display, peer);
    TimeStart(display, peer, "label");
    TimeStart(display, program, nullptr, probe);
    std::vector<double> ours, bare, label, probed_map, ready;
    for (int i = 0; i < kRuns; i++) {
        Start a = TimeStart(display, program);
        Start b = TimeStart(display, peer);
        Start c = TimeStart(display, peer, "label");
        if (a.map < 0 || b.map < 0 || c.map < 0) {
            fprintf(stderr, "startup: a window was not mapped within 10 s\n");
            return 2;
        }
        ours.push_back(a.map);
        bare.push_back(b.map);
        label.push_back(c.map);
    }
    /* The probed starts come after the others: a program that has connected leaves the sound
     * server tearing its streams down when it ends, which took about 0.9 ms from the start
     * that came next. */
    for (int i = 0; i < kRuns; i++) {
        Start d = TimeStart(display, program, nullptr, probe);
        if (d.map < 0 || d.ready < 0) {
            fprintf(stderr, "startup: the probed program did not read \"Ready\" within 10 s\n");
            return 2;
        }
        probed_map.push_back(d.map);
        ready.push_back(d.ready);
    }
    XCloseDisplay(display);

    printf("Start-up: exec to main window mapped, %d interleaved runs each (ms)\n", kRuns);
    printf("%-24s %10s %10s %10s\n", "program", "median", "min", "max");
    Row("brelvo", ours);
    Row("bare GTK 2", bare);
    Row("GTK 2 label", label);
    printf("With the probe module loaded, exec to map and to the status line reading "
           "\"Ready\":\n");
    Row("brelvo + probe, map", probed_map);
    Row("brelvo + probe, Ready", ready);
    double fonts = Median(label) - Median(bare);
    Ratio("ratio to bare GTK 2", Median(ours) / Median(bare), 0);
    bool met = Ratio("ratio to bare GTK 2, fonts' start-up counted against label",
                     (Median(ours) - fonts) / Median(bare), kGoalBare);
    met = Ratio("ratio to GTK 2 label", Median(ours) / Median(label), kGoalLabel) && met;
    return met ? 0 : 1;
}
