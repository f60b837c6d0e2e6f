/* Time from exec to the first top-level window of the started process being mapped, for the
 * program and for a bare GTK 2 program, interleaved in one run; prints the table and the
 * ratio of the medians, which is the figure with the goal (exit 1 when it is missed). The
 * peer with one label is shown beside them: the floor for any window that shows text.
 * Usage: startup_bench program peer */

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

extern char **environ;

namespace {

constexpr int kRuns = 15;
constexpr double kGoal = 1.3;

double NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

long WindowPid(Display *display, Window window)
{
    Atom atom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char *data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data && count == 1)
        pid = *reinterpret_cast<long *>(data);
    if (data)
        XFree(data);
    return pid;
}

int IgnoreXError(Display *, XErrorEvent *)
{
    return 0;
}

/* Milliseconds from spawning `path` to the map of a top-level window it owns; -1 on failure. */
double TimeToMap(Display *display, const char *path, const char *word = nullptr)
{
    while (XPending(display)) {
        XEvent stale;
        XNextEvent(display, &stale);
    }
    char *argv[] = {const_cast<char *>(path), const_cast<char *>(word), nullptr};
    pid_t pid = 0;
    double start = NowMs();
    if (posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0)
        return -1;
    double mapped = -1;
    while (mapped < 0 && NowMs() - start < 10000) {
        if (!XPending(display)) {
            pollfd fd = {ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 100);
            if (!XPending(display))
                continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && WindowPid(display, event.xmap.window) == pid)
            mapped = NowMs() - start;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return mapped;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Row(const char *name, const std::vector<double> &times)
{
    printf("%-14s %10.1f %10.1f %10.1f\n", name, Median(times),
           *std::min_element(times.begin(), times.end()),
           *std::max_element(times.begin(), times.end()));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s program peer\n", argv[0]);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "startup: no X display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreXError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    /* One unmeasured start of each warms the file cache. */
    TimeToMap(display, argv[1]);
    TimeToMap(display, argv[2]);
    TimeToMap(display, argv[2], "label");
    std::vector<double> program, peer, label;
    for (int i = 0; i < kRuns; i++) {
        double a = TimeToMap(display, argv[1]);
        double b = TimeToMap(display, argv[2]);
        double c = TimeToMap(display, argv[2], "label");
        if (a < 0 || b < 0 || c < 0) {
            fprintf(stderr, "startup: a window was not mapped within 10 s\n");
            return 2;
        }
        program.push_back(a);
        peer.push_back(b);
        label.push_back(c);
    }
    XCloseDisplay(display);

    double ratio = Median(program) / Median(peer);
    printf("Start-up: exec to main window mapped, %d interleaved runs each (ms)\n", kRuns);
    printf("%-14s %10s %10s %10s\n", "program", "median", "min", "max");
    Row("brelvo", program);
    Row("bare GTK 2", peer);
    Row("GTK 2 label", label);
    printf("ratio to bare GTK 2   %.2f (goal <= %.1f): %s\n", ratio, kGoal,
           ratio <= kGoal ? "met" : "MISSED");
    printf("ratio to GTK 2 label  %.2f (no goal)\n", Median(program) / Median(label));
    return ratio <= kGoal ? 0 : 1;
}
