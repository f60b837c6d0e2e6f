/*
 * Drives GTK widgets with input events, reads back their windows, manages temporary folders, and
 * records and measures sound. Input helpers find the GDK window, send the event and then settle
 * the X queue, so a test can check the outcome at once. Waiting is built on one polling loop that
 * runs the default main context, which keeps callbacks and redraws going. Sound is captured from
 * the monitor of the test sink by a separate thread, and the analysis functions work on the float
 * samples it gathers. A started recording must be stopped to release its thread and stream.
 */
#include "tests/harness/harness.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <mutex>
#include <set>
#include <thread>

// Stays false until the test's main sets it, so tests can check for a display before they touch a
// widget.
bool harness_have_display = false;

bool HarnessHaveDisplay()
{
    return harness_have_display;
}

// Polls without blocking, because a blocking iteration could sleep past the deadline when no event
// comes. The condition is tested before the first iteration, so one that already holds returns at
// once, and once more at the deadline. A slow callback can still make the call last longer than
// `timeout_ms`.
bool HarnessRunUntil(const std::function<bool()> &done, int timeout_ms)
{
    // Widened before the multiplication, as an int would overflow above 2147483 ms.
    gint64 end = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
    while (!done()) {
        if (g_get_monotonic_time() >= end)
            return done();
        // Sleeps only when nothing was dispatched, so a busy queue is worked off at full speed.
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(1000);
    }
    return true;
}

void HarnessRunFor(int ms)
{
    // A condition that never holds makes the loop use up the whole time.
    HarnessRunUntil([] { return false; }, ms);
}

/* Waits until the X server has handled every request sent so far, so the events they cause
 * are queued, then dispatches everything pending. Loaded machines make fixed waits unsafe. */
static void HarnessSettle(int ms)
{
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    // Timeouts and idle handlers set off by those events get this much longer to run.
    HarnessRunFor(ms);
}

// Finds the GDK window for an event and shifts `x`, `y` into its coordinates. A widget without a
// window of its own draws in its parent's, where its allocation gives its place: a point 5 in a
// widget allocated at 30 becomes 35. Null when the widget is null or not realised, as there is no
// window yet.
static GdkWindow *HarnessEventWindow(GtkWidget *widget, int *x, int *y)
{
    if (!widget || !gtk_widget_get_realized(widget))
        return nullptr;
    GdkWindow *window = widget->window;
    if (!gtk_widget_get_has_window(widget)) {
        *x += widget->allocation.x;
        *y += widget->allocation.y;
    }
    return window;
}

static bool HarnessKey(GtkWidget *widget, guint keyval, GdkModifierType mods, GdkEventType type)
{
    int x = 1, y = 1;
    GdkWindow *window = HarnessEventWindow(widget, &x, &y);
    if (!window)
        return false;
    gboolean sent = gdk_test_simulate_key(window, x, y, keyval, mods, type);
    HarnessSettle(20);
    return sent;
}

bool HarnessKeyPress(GtkWidget *widget, guint keyval, GdkModifierType mods)
{
    return HarnessKey(widget, keyval, mods, GDK_KEY_PRESS);
}

bool HarnessKeyRelease(GtkWidget *widget, guint keyval, GdkModifierType mods)
{
    return HarnessKey(widget, keyval, mods, GDK_KEY_RELEASE);
}

bool HarnessKeyTap(GtkWidget *widget, guint keyval, GdkModifierType mods)
{
    // The release is sent only if the press was, so a failed press reports false without a stray
    // release.
    return HarnessKeyPress(widget, keyval, mods) && HarnessKeyRelease(widget, keyval, mods);
}

static bool HarnessButton(GtkWidget *widget, int x, int y, guint button, GdkModifierType mods,
                          GdkEventType type)
{
    GdkWindow *window = HarnessEventWindow(widget, &x, &y);
    if (!window)
        return false;
    gboolean sent = gdk_test_simulate_button(window, x, y, button, mods, type);
    HarnessSettle(20);
    return sent;
}

bool HarnessButtonPress(GtkWidget *widget, int x, int y, guint button, GdkModifierType mods)
{
    return HarnessButton(widget, x, y, button, mods, GDK_BUTTON_PRESS);
}

bool HarnessButtonRelease(GtkWidget *widget, int x, int y, guint button, GdkModifierType mods)
{
    return HarnessButton(widget, x, y, button, mods, GDK_BUTTON_RELEASE);
}

bool HarnessClick(GtkWidget *widget, int x, int y, guint button, GdkModifierType mods)
{
    return HarnessButtonPress(widget, x, y, button, mods) &&
           HarnessButtonRelease(widget, x, y, button, mods);
}

bool HarnessClickCentre(GtkWidget *widget)
{
    // Checked here because the allocation is read before HarnessButton makes its own check.
    if (!widget)
        return false;
    return HarnessClick(widget, widget->allocation.width / 2, widget->allocation.height / 2);
}

void HarnessPointerToScreen(int x, int y)
{
    Display *display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    // With the root window as destination and no source window, `x` and `y` are absolute screen
    // coordinates.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    HarnessSettle(50);
}

void HarnessPointerTo(GtkWidget *widget, int x, int y)
{
    if (!widget || !widget->window)
        return;
    int ox = 0, oy = 0;
    // Screen position is window origin plus, for a widget without its own window, its allocation:
    // origin 100, allocation 10 and point 5 give 115.
    gdk_window_get_origin(widget->window, &ox, &oy);
    if (!gtk_widget_get_has_window(widget)) {
        ox += widget->allocation.x;
        oy += widget->allocation.y;
    }
    HarnessPointerToScreen(ox + x, oy + y);
}

/* Asks the server, since GDK marks a top-level window shown as soon as it asks for the map. */
static bool HarnessViewable(GdkWindow *window)
{
    // IsViewable also requires every ancestor to be mapped, so a window inside a window manager's
    // frame counts only once the frame is mapped too.
    XWindowAttributes attributes;
    return window &&
           XGetWindowAttributes(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &attributes) &&
           attributes.map_state == IsViewable;
}

bool HarnessWaitShown(GtkWidget *widget, int timeout_ms)
{
    GtkWidget *toplevel = widget ? gtk_widget_get_toplevel(widget) : nullptr;
    // The lambda reads toplevel->window anew on each round, since it is null until the widget is
    // realised.
    if (!toplevel ||
        !HarnessRunUntil([&] { return HarnessViewable(toplevel->window); }, timeout_ms))
        return false;
    /* Lets GTK handle the map and configure events the server has sent. */
    HarnessSettle(10);
    return true;
}

// Waits for the window to be shown before asking for focus. The timeout applies to each of the two
// waits, so the call can take about twice `timeout_ms`.
bool HarnessFocusWindow(GtkWidget *widget, int timeout_ms)
{
    GtkWidget *toplevel = widget ? gtk_widget_get_toplevel(widget) : nullptr;
    if (!GTK_IS_WINDOW(toplevel) || !HarnessWaitShown(toplevel, timeout_ms))
        return false;
    GtkWindow *window = GTK_WINDOW(toplevel);
    // A current server time is used because window managers may refuse focus to a request that
    // looks older than the user's last action.
    gtk_window_present_with_time(window, gdk_x11_get_server_time(toplevel->window));
    return HarnessRunUntil([&] { return gtk_window_has_toplevel_focus(window); }, timeout_ms);
}

bool HarnessWMIconSize(GdkWindow *window, unsigned *width, unsigned *height, bool *has_mask)
{
    *width = *height = 0;
    if (has_mask)
        *has_mask = false;
    if (!window)
        return false;
    gdk_flush();
    XWMHints *hints = XGetWMHints(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window));
    if (!hints)
        return false;
    bool found = hints->flags & IconPixmapHint;
    // Set independently of the result: a window with a mask but no icon pixmap gives true here and
    // false as return value.
    if (has_mask)
        *has_mask = hints->flags & IconMaskHint;
    Window root;
    int x, y;
    unsigned border, depth;
    if (found)
        found = XGetGeometry(GDK_WINDOW_XDISPLAY(window), hints->icon_pixmap, &root, &x, &y, width,
                             height, &border, &depth);
    // Freed only now, as XGetGeometry above still needs the pixmap id from the hints.
    XFree(hints);
    return found;
}

void HarnessRecordMessage(const char *caption, const char *text, void *data)
{
    static_cast<std::vector<std::string> *>(data)->push_back(std::string(caption) + ": " + text);
}

std::string HarnessText(GtkWidget *widget)
{
    const char *text = nullptr;
    if (widget && GTK_IS_LABEL(widget))
        text = gtk_label_get_text(GTK_LABEL(widget));
    else if (widget && GTK_IS_ENTRY(widget))
        text = gtk_entry_get_text(GTK_ENTRY(widget));
    return text ? text : "";
}

std::string HarnessArtifactPath(const std::string &name)
{
    const char *dir = g_getenv("BRELVO_ARTIFACTS");
    // An empty variable counts as unset, so files never land in the root folder by accident of an
    // empty base.
    std::string base = dir && *dir ? dir : "/tmp";
    g_mkdir_with_parents(base.c_str(), 0755);
    return base + "/" + name;
}

bool HarnessScreenshot(GtkWidget *widget, const std::string &name)
{
    if (!widget || !widget->window)
        return false;
    // A child widget is pictured through the window that contains it, so its surroundings appear
    // in the image as well.
    GdkWindow *window = gtk_widget_get_toplevel(widget) == widget
                            ? widget->window
                            : gtk_widget_get_parent_window(widget);
    // Pending redraws are painted first and the loop then runs briefly, so the pixels read below
    // are up to date.
    gdk_window_process_all_updates();
    HarnessRunFor(50);
    int width = 0, height = 0;
    gdk_drawable_get_size(window, &width, &height);
    GdkPixbuf *pixbuf =
        gdk_pixbuf_get_from_drawable(nullptr, window, nullptr, 0, 0, 0, 0, width, height);
    if (!pixbuf)
        return false;
    gboolean saved =
        gdk_pixbuf_save(pixbuf, HarnessArtifactPath(name).c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    return saved;
}

std::vector<guchar> HarnessWindowPixels(GtkWidget *widget)
{
    std::vector<guchar> pixels;
    if (!widget || !widget->window)
        return pixels;
    gdk_window_process_all_updates();
    HarnessRunFor(50);
    int width = 0, height = 0;
    gdk_drawable_get_size(widget->window, &width, &height);
    GdkPixbuf *pixbuf =
        gdk_pixbuf_get_from_drawable(nullptr, widget->window, nullptr, 0, 0, 0, 0, width, height);
    if (!pixbuf)
        return pixels;
    const guchar *data = gdk_pixbuf_get_pixels(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    // Rows in a pixbuf may be padded, and the padding has no defined content. Only the real bytes
    // are copied, so equal pictures compare equal: 10 pixels of 3 channels take 30 bytes of a
    // 32-byte stride.
    int row = gdk_pixbuf_get_n_channels(pixbuf) * width;
    for (int y = 0; y < height; y++)
        pixels.insert(pixels.end(), data + y * stride, data + y * stride + row);
    g_object_unref(pixbuf);
    return pixels;
}

int HarnessToplevelCount()
{
    GList *windows = gtk_window_list_toplevels();
    int count = int(g_list_length(windows));
    // Only the list belongs to the caller; the windows in it are not referenced and must not be
    // released.
    g_list_free(windows);
    return count;
}

/* The directories HarnessTempDir made and has not removed yet: the only ones removed. */
static std::mutex harness_temp_dirs_lock;
// Guarded by harness_temp_dirs_lock. Paths are compared as exact strings, so the same folder
// written with a trailing slash is not recognised.
static std::set<std::string> harness_temp_dirs;

std::string HarnessTempDir()
{
    char *dir = g_dir_make_tmp("brelvo-test-XXXXXX", nullptr);
    std::string path = dir ? dir : "";
    g_free(dir);
    // A failed creation returns "" and is not registered, so passing that to HarnessRemoveTree
    // does nothing.
    if (!path.empty()) {
        std::lock_guard<std::mutex> hold(harness_temp_dirs_lock);
        harness_temp_dirs.insert(path);
    }
    return path;
}

/* Removes one entry, children before their folder; a link is removed, never followed. A
 * failure leaves that entry and the walk goes on. */
static int HarnessRemoveEntry(const char *path, const struct stat *, int, struct FTW *)
{
    remove(path);
    return 0;
}

void HarnessRemoveTree(const std::string &path)
{
    {
        std::lock_guard<std::mutex> hold(harness_temp_dirs_lock);
        // Erasing the entry claims the folder: a second call with the same path returns here. The
        // lock is released before the slow walk.
        if (harness_temp_dirs.erase(path) == 0)
            return;
    }
    // FTW_DEPTH visits a folder after its contents, since remove() fails on one that is not empty,
    // and FTW_PHYS reports links rather than following them.
    nftw(path.c_str(), HarnessRemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool HarnessWriteFile(const std::string &path, const std::vector<unsigned char> &bytes)
{
    return g_file_set_contents(path.c_str(), reinterpret_cast<const char *>(bytes.data()),
                               gssize(bytes.size()), nullptr);
}

/* ---- Sound ---- */

static std::string HarnessMonitorName()
{
    const char *sink = g_getenv("BRELVO_TEST_SINK");
    // PulseAudio names a sink's monitor source after the sink, so the default becomes
    // "brelvo_null.monitor".
    return std::string(sink && *sink ? sink : "brelvo_null") + ".monitor";
}

pa_simple *HarnessMonitorOpen(int block_frames)
{
    pa_sample_spec spec = {PA_SAMPLE_S16LE, 44100, 2};
    pa_buffer_attr attr = {};
    // The value -1 leaves the maximum buffer length to the server.
    attr.maxlength = uint32_t(-1);
    // A frame is two channels of two bytes, so 441 frames ask for fragments of 1764 bytes, or 10
    // ms.
    attr.fragsize = uint32_t(block_frames) * 4;
    int error = 0;
    std::string monitor = HarnessMonitorName();
    return pa_simple_new(nullptr, "brelvo-tests", PA_STREAM_RECORD, monitor.c_str(), "monitor",
                         &spec, nullptr, &attr, &error);
}

bool HarnessSoundServerUp()
{
    // Opens a real recording stream as the probe, so it also fails when the server runs but lacks
    // the monitor.
    pa_simple *stream = HarnessMonitorOpen();
    if (!stream)
        return false;
    pa_simple_free(stream);
    return true;
}

// State shared between HarnessSinkInputs and its callback. `done` ends the waiting on success and
// failure alike; `ok` is set only when the list arrived complete.
struct HarnessSinkQuery {
    std::vector<HarnessSinkInput> inputs;
    bool done = false;
    bool ok = false;
};

static void HarnessSinkInputFound(pa_context *, const pa_sink_input_info *info, int eol, void *data)
{
    auto *query = static_cast<HarnessSinkQuery *>(data);
    // The library calls back once per stream with 0, then once with a positive value at the end or
    // a negative one on error. `info` is usable only in the first case.
    if (eol) {
        query->done = true;
        query->ok = eol > 0;
        return;
    }
    HarnessSinkInput input;
    input.rate = int(info->sample_spec.rate);
    const char *pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    const char *name = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_NAME);
    // The process id travels as text in the property list; the strings belong to the library, so
    // they are copied.
    input.pid = pid ? atol(pid) : 0;
    input.application = name ? name : "";
    query->inputs.push_back(input);
}

// Runs a private PulseAudio loop, so GTK's main loop stands still for up to 5 seconds while this
// waits. The connection state is polled, and the list is requested once, when the context becomes
// ready.
std::vector<HarnessSinkInput> HarnessSinkInputs(bool *ok)
{
    HarnessSinkQuery query;
    pa_mainloop *loop = pa_mainloop_new();
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "brelvo-tests");
    gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    pa_operation *operation = nullptr;
    // NOAUTOSPAWN keeps the library from starting a sound server when none is running.
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        while (!query.done && g_get_monotonic_time() < end) {
            pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            if (state == PA_CONTEXT_READY && !operation)
                operation =
                    pa_context_get_sink_input_info_list(context, HarnessSinkInputFound, &query);
            pa_mainloop_iterate(loop, 0, nullptr);
            g_usleep(1000);
        }
    }
    if (operation)
        pa_operation_unref(operation);
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    // Must come after the context is released, since the context works through this loop's API.
    pa_mainloop_free(loop);
    if (ok)
        *ok = query.ok;
    // A list cut short by an error or the deadline is dropped rather than returned in part.
    return query.ok ? query.inputs : std::vector<HarnessSinkInput>();
}

int HarnessOutputStreamRate(long pid)
{
    for (const HarnessSinkInput &input : HarnessSinkInputs()) {
        // Lowered so that any spelling such as "FluidSynth" matches. The synthesiser may play from
        // the same process, so the pid alone does not tell the streams apart.
        gchar *name = g_ascii_strdown(input.application.c_str(), -1);
        bool synth = strstr(name, "fluidsynth") != nullptr;
        g_free(name);
        if (input.pid == pid && !synth)
            return input.rate;
    }
    return 0;
}

// `lock` guards `recording`, which the thread extends while a test may copy it. `stream` is used
// by the thread until it has been joined, and `stop` is atomic as it is read without the lock.
struct HarnessRecorder {
    pa_simple *stream = nullptr;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::mutex lock;
    HarnessRecording recording;
};

static void HarnessRecordLoop(HarnessRecorder *recorder)
{
    // Holds 10 ms of stereo, which bounds how much sound is read after a stop request.
    int16_t frames[441 * 2];
    int error = 0;
    while (!recorder->stop) {
        // The blocking read happens outside the lock, so HarnessRecordSoFar never waits for sound
        // to arrive. A failed read ends the thread, and what was recorded remains available.
        if (pa_simple_read(recorder->stream, frames, sizeof frames, &error) < 0)
            break;
        std::lock_guard<std::mutex> guard(recorder->lock);
        for (int i = 0; i < 441; i++) {
            // Samples are interleaved left and right. Dividing by 32768 maps -32768 to -1 and
            // 16384 to 0.5.
            recorder->recording.left.push_back(frames[2 * i] / 32768.0f);
            recorder->recording.right.push_back(frames[2 * i + 1] / 32768.0f);
        }
    }
}

HarnessRecorder *HarnessRecordStart(int block_frames)
{
    pa_simple *stream = HarnessMonitorOpen(block_frames);
    if (!stream) {
        fprintf(stderr, "harness: cannot record %s (is the test sound server running?)\n",
                HarnessMonitorName().c_str());
        return nullptr;
    }
    auto *recorder = new HarnessRecorder;
    recorder->stream = stream;
    // Started last, because the loop uses the stream at once. The recorder now belongs to the
    // caller, who gives it back through HarnessRecordStop.
    recorder->thread = std::thread(HarnessRecordLoop, recorder);
    return recorder;
}

HarnessRecording HarnessRecordStop(HarnessRecorder *recorder)
{
    if (!recorder)
        return {};
    recorder->stop = true;
    // The join must precede both freeing the stream and moving the recording out; after it no
    // other thread touches them, so no lock is taken.
    recorder->thread.join();
    pa_simple_free(recorder->stream);
    HarnessRecording recording = std::move(recorder->recording);
    delete recorder;
    return recording;
}

HarnessRecording HarnessRecordSoFar(HarnessRecorder *recorder)
{
    if (!recorder)
        return {};
    std::lock_guard<std::mutex> guard(recorder->lock);
    return recorder->recording;
}

HarnessRecording HarnessRecordFor(int ms)
{
    // If recording cannot start, the loop still runs for `ms` and the result is empty.
    HarnessRecorder *recorder = HarnessRecordStart();
    HarnessRunFor(ms);
    return HarnessRecordStop(recorder);
}

/* In-place radix-2 FFT; `data.size()` is a power of two. */
static void HarnessFft(std::vector<std::complex<double>> &data)
{
    size_t n = data.size();
    // Reorders the input by bit-reversed index, with `j` counting in reversed binary. For 8
    // values, 1 swaps with 4 and 3 with 6; `i < j` keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    // Merges transforms of half the length into whole ones, doubling until the entire array is
    // covered.
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> step = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; k++, w *= step) {
                std::complex<double> a = data[i + k], b = data[i + k + len / 2] * w;
                data[i + k] = a + b;
                data[i + k + len / 2] = a - b;
            }
        }
    }
}

// Takes the largest power of two that fits, at most 65536, from the middle of the recording, away
// from its start and end. 44100 samples give n = 32768 and start = 5666, with bins about 1.35 Hz
// apart. Fewer than 256 samples give 0.
static double HarnessDominantFrequency(const std::vector<float> &samples, int rate)
{
    size_t n = 1;
    while (n * 2 <= samples.size() && n < (1u << 16))
        n *= 2;
    if (n < 256)
        return 0;
    size_t start = (samples.size() - n) / 2;
    std::vector<std::complex<double>> data(n);
    for (size_t i = 0; i < n; i++) {
        // A Hann window fades both ends to zero, so a tone that does not fit a whole number of
        // cycles leaks less into distant bins.
        double window = 0.5 - 0.5 * cos(2 * M_PI * double(i) / double(n - 1));
        data[i] = samples[start + i] * window;
    }
    HarnessFft(data);
    // Bin 0 is skipped, as a constant offset is not a tone; the upper half only mirrors the lower
    // one for real input.
    size_t best = 1;
    for (size_t k = 1; k < n / 2; k++)
        if (std::abs(data[k]) > std::abs(data[best]))
            best = k;
    double shift = 0;
    if (best > 1 && best + 1 < n / 2) {
        // Fits a parabola through the peak and its neighbours to place it between bins: magnitudes
        // 0.5, 1 and 0.7 give a shift of 0.125 towards the larger neighbour.
        double a = std::abs(data[best - 1]), b = std::abs(data[best]), c = std::abs(data[best + 1]);
        double denominator = a - 2 * b + c;
        if (denominator != 0)
            shift = 0.5 * (a - c) / denominator;
    }
    return (double(best) + shift) * rate / double(n);
}

HarnessChannel HarnessAnalyse(const std::vector<float> &samples, int rate)
{
    HarnessChannel channel;
    double sum = 0;
    for (float s : samples) {
        sum += double(s) * s;
        channel.peak = std::max(channel.peak, double(std::fabs(s)));
    }
    if (samples.empty())
        return channel;
    channel.rms = sqrt(sum / double(samples.size()));
    // Near silence the strongest bin would be mere noise, so the frequency stays 0.
    if (channel.rms > 0.001)
        channel.frequency = HarnessDominantFrequency(samples, rate);
    return channel;
}

double HarnessToneLevel(const std::vector<float> &samples, int rate, double frequency)
{
    if (samples.empty() || rate <= 0)
        return 0;
    double coefficient = 2 * cos(2 * M_PI * frequency / rate);
    double s1 = 0, s2 = 0;
    for (float s : samples) {
        double s0 = s + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // Rounding can leave a tiny negative power, whose square root would be NaN.
    return 2 * sqrt(std::max(power, 0.0)) / double(samples.size());
}

long HarnessFirstSound(const std::vector<float> &samples, double threshold)
{
    for (size_t i = 0; i < samples.size(); i++)
        if (std::fabs(samples[i]) > threshold)
            return long(i);
    return -1;
}

std::vector<float> HarnessSlice(const std::vector<float> &samples, long first, long count)
{
    long size = long(samples.size());
    // A negative `first` becomes 0 before the end is worked out, so the count is not shortened:
    // first -10 with count 20 gives samples 0 to 19. At the far end it is: first 90 of 100 samples
    // gives 10.
    first = std::min(std::max(first, 0L), size);
    long last = std::min(first + std::max(count, 0L), size);
    return std::vector<float>(samples.begin() + first, samples.begin() + last);
}
