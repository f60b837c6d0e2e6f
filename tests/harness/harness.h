#pragma once

/* Helpers shared by every test suite: the main loop, real input events, widget texts,
 * screenshots, and recording what the sound server's null sink plays. The test command
 * provides the X server (DISPLAY) and the sound server (PULSE_SERVER, BRELVO_TEST_SINK). */

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

/* True once gtk_init_check succeeded in the test's main(). */
bool HarnessHaveDisplay();

/* Iterates the main loop until `done` holds or `timeout_ms` passes; returns `done()`. */
bool HarnessRunUntil(const std::function<bool()> &done, int timeout_ms);
/* Iterates the main loop for `ms` milliseconds. */
void HarnessRunFor(int ms);

/* Real key and button events through GDK's test API (they pass the X server). The widget
 * must be realised and mapped. `x`, `y` are relative to the widget's allocation. */
bool HarnessKeyPress(GtkWidget *widget, guint keyval, GdkModifierType mods = GdkModifierType(0));
bool HarnessKeyRelease(GtkWidget *widget, guint keyval, GdkModifierType mods = GdkModifierType(0));
bool HarnessKeyTap(GtkWidget *widget, guint keyval, GdkModifierType mods = GdkModifierType(0));
bool HarnessButtonPress(GtkWidget *widget, int x, int y, guint button = 1,
                        GdkModifierType mods = GdkModifierType(0));
bool HarnessButtonRelease(GtkWidget *widget, int x, int y, guint button = 1,
                          GdkModifierType mods = GdkModifierType(0));
bool HarnessClick(GtkWidget *widget, int x, int y, guint button = 1,
                  GdkModifierType mods = GdkModifierType(0));
/* Clicks the middle of the widget's allocation. */
bool HarnessClickCentre(GtkWidget *widget);
/* Moves the real pointer (XTest-free warp) to a point of the widget, or of the screen;
 * the X server then sends real enter and leave events. Runs the loop briefly afterwards. */
void HarnessPointerTo(GtkWidget *widget, int x, int y);
void HarnessPointerToScreen(int x, int y);

/* Waits until the X server has mapped the widget's top-level window (under a window manager:
 * framed and placed by it), so its origin on the screen is final. */
bool HarnessWaitShown(GtkWidget *widget, int timeout_ms = 5000);
/* Gives the widget's top-level window the keyboard focus, as a click on its frame would, and
 * waits until GTK knows it has it. Key events then reach it under any window manager. */
bool HarnessFocusWindow(GtkWidget *widget, int timeout_ms = 5000);

/* The size of the icon pixmap in the window's WM hints; false when the hints name no icon
 * pixmap. `has_mask` (may be null) tells whether they name a mask too. */
bool HarnessWMIconSize(GdkWindow *window, unsigned *width, unsigned *height,
                       bool *has_mask = nullptr);

/* A message box hook that records instead of showing: appends "caption: text" to the
 * std::vector<std::string> at `data`. */
void HarnessRecordMessage(const char *caption, const char *text, void *data);

/* The text of a GtkLabel or GtkEntry ("" for anything else). */
std::string HarnessText(GtkWidget *widget);

/* Path of a file in the test run's artifact folder (BRELVO_ARTIFACTS, else /tmp). */
std::string HarnessArtifactPath(const std::string &name);
/* Saves a PNG of the widget's window (a toplevel gives the whole window). */
bool HarnessScreenshot(GtkWidget *widget, const std::string &name);
/* The pixels of the widget's own GDK window, row by row after pending redraws (empty when it
 * has none), for telling whether two showings look the same. */
std::vector<guchar> HarnessWindowPixels(GtkWidget *widget);
/* The number of GTK top-level windows that exist, shown or not. */
int HarnessToplevelCount();

/* A fresh temporary directory under TMPDIR (else /tmp), removed with everything in it by
 * HarnessRemoveTree; links inside are removed, never followed. HarnessRemoveTree removes only
 * what HarnessTempDir made. */
std::string HarnessTempDir();
void HarnessRemoveTree(const std::string &path);
bool HarnessWriteFile(const std::string &path, const std::vector<unsigned char> &bytes);

/* ---- Sound ---- */

/* The sound server named by the environment answers. */
bool HarnessSoundServerUp();

/* A recording stream of the test sink's monitor (BRELVO_TEST_SINK), 16-bit stereo at 44100 Hz,
 * read in blocks of `block_frames` frames (short blocks start and stop recordings on time);
 * null when the server cannot be reached. Release it with pa_simple_free. */
typedef struct pa_simple pa_simple;
pa_simple *HarnessMonitorOpen(int block_frames = 441);

/* One playback stream of the sound server. */
struct HarnessSinkInput {
    int rate = 0;            /* its sample rate in Hz */
    long pid = 0;            /* application.process.id, 0 when not given */
    std::string application; /* application.name */
};
/* The server's playback streams, asked through its introspection interface; empty when the
 * server cannot be reached (`ok`, when given, tells the two cases apart). */
std::vector<HarnessSinkInput> HarnessSinkInputs(bool *ok = nullptr);
/* The sample rate of the sampled-sound stream (not the synthesiser's) of process `pid`, or 0. */
int HarnessOutputStreamRate(long pid);

struct HarnessRecording {
    int rate = 44100;
    std::vector<float> left; /* samples in -1..1 */
    std::vector<float> right;
};

/* Records the null sink's monitor in a thread of its own while the test goes on, reading
 * blocks of `block_frames` frames. The sink renders in blocks no longer than its readers'
 * while one records. */
struct HarnessRecorder;
HarnessRecorder *HarnessRecordStart(int block_frames = 441);
HarnessRecording HarnessRecordStop(HarnessRecorder *recorder);
/* A copy of what `recorder` has heard so far; it goes on recording. */
HarnessRecording HarnessRecordSoFar(HarnessRecorder *recorder);
/* Records for `ms` milliseconds while iterating the main loop. */
HarnessRecording HarnessRecordFor(int ms);

struct HarnessChannel {
    double rms = 0;       /* root mean square level, 0..1 */
    double peak = 0;      /* largest magnitude, 0..1 */
    double frequency = 0; /* dominant frequency in Hz, 0 for silence */
};
HarnessChannel HarnessAnalyse(const std::vector<float> &samples, int rate);
/* Level of one frequency (Goertzel), as an amplitude comparable with `peak`. */
double HarnessToneLevel(const std::vector<float> &samples, int rate, double frequency);
/* Index of the first sample whose magnitude exceeds `threshold`, or -1. */
long HarnessFirstSound(const std::vector<float> &samples, double threshold = 0.01);
/* The samples from `first` to `first + count` (clamped). */
std::vector<float> HarnessSlice(const std::vector<float> &samples, long first, long count);
