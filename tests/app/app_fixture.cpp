/*
 * Makes test tones and records what labels show. Both recorders listen to notify::label:
 * AppLabelLog for one label that already exists, AppLabelCatcher for labels found through an
 * emission hook on parent-set, so that it can be set up before the window whose first texts it
 * should see. The remaining helpers condense a window's sensitivity or a recording's end into one
 * value that a test can compare.
 */
#include "tests/app/app_fixture.h"

#include "tests/harness/harness.h"
#include "tests/harness/wave_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

std::vector<unsigned char> AppToneWav(int rate, int channels, double frequency, double seconds,
                                      double amplitude)
{
    int frames = int(std::lround(rate * seconds));
    // One two-hundredth of a second: 110 frames at 22050 Hz. The gain rises from 0 at frame 0 to 1
    // at frame 110 and falls back to 0 at the last frame, so the tone starts and ends without a
    // click. The rate must be at least 200, or the divisor is zero.
    int fade = rate / 200;
    std::vector<double> samples = Sine(frequency, rate, frames, amplitude);
    for (int i = 0; i < frames; i++)
        samples[i] *= std::min({1.0, double(i) / fade, double(frames - 1 - i) / fade});
    return ToneWave(channels, rate, 16, samples);
}

static void AppLabelChanged(GObject *label, GParamSpec *, gpointer data)
{
    static_cast<AppLabelLog *>(data)->texts.push_back(gtk_label_get_text(GTK_LABEL(label)));
}

void AppLabelLog::Watch(GtkWidget *label)
{
    // The handler keeps a plain pointer to this log, so the log must outlive the label's changes.
    g_signal_connect(label, "notify::label", G_CALLBACK(AppLabelChanged), this);
}

std::vector<std::string> AppLabelLog::Messages() const
{
    static const std::set<std::string> hints = {
        "",
        "Click to select a sound object",
        "Click to start playing",
        "Click to stop playing",
        "Toggle to disable repeating",
        "Toggle to enable repeating",
        "Adjust sample rate devience",
        "Adjust left volume",
        "Adjust right volume",
    };
    std::vector<std::string> messages;
    for (const std::string &text : texts)
        if (!hints.count(text))
            messages.push_back(text);
    return messages;
}

static void AppCatchText(GObject *label, GParamSpec *, gpointer data)
{
    static_cast<AppLabelCatcher *>(data)->entries.push_back(
        {GTK_WIDGET(label), gtk_label_get_text(GTK_LABEL(label))});
}

// Weak notification of a label being disposed: it drops the pointer, so that the destructor
// touches live labels only.
static void AppLabelGone(gpointer data, GObject *label)
{
    auto &labels = static_cast<AppLabelCatcher *>(data)->labels;
    labels.erase(std::remove(labels.begin(), labels.end(), label), labels.end());
}

// Runs at each parent-set emission, with the emitting widget as the first parameter. The signal
// also comes when a widget is unparented or moved, so a label that already has a handler with this
// catcher's data is skipped; otherwise its texts would be recorded twice. TRUE keeps the hook
// installed.
static gboolean AppCatchLabel(GSignalInvocationHint *, guint count, const GValue *params,
                              gpointer data)
{
    GObject *widget = count > 0 ? G_OBJECT(g_value_get_object(&params[0])) : nullptr;
    auto *catcher = static_cast<AppLabelCatcher *>(data);
    if (widget && GTK_IS_LABEL(widget) &&
        !g_signal_handler_find(widget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, data)) {
        g_signal_connect(widget, "notify::label", G_CALLBACK(AppCatchText), data);
        g_object_weak_ref(widget, AppLabelGone, data);
        catcher->labels.push_back(widget);
    }
    return TRUE;
}

AppLabelCatcher::AppLabelCatcher()
{
    /* The signal exists once the class does. */
    g_type_class_unref(g_type_class_ref(GTK_TYPE_LABEL));
    hook = g_signal_add_emission_hook(g_signal_lookup("parent-set", GTK_TYPE_WIDGET), 0,
                                      AppCatchLabel, this, nullptr);
}

AppLabelCatcher::~AppLabelCatcher()
{
    // The hook goes first, so that no label can be added while the known ones are released.
    g_signal_remove_emission_hook(g_signal_lookup("parent-set", GTK_TYPE_WIDGET), hook);
    /* Labels that live on (a tooltip's, say) must not call back into a dead catcher. */
    for (GObject *label : std::vector<GObject *>(labels)) {
        g_signal_handlers_disconnect_matched(label, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                             this);
        g_object_weak_unref(label, AppLabelGone, this);
    }
}

// Compares addresses only and never dereferences the label, so the texts of a destroyed label can
// still be read.
std::vector<std::string> AppLabelCatcher::Log(GtkWidget *label) const
{
    std::vector<std::string> texts;
    for (const Entry &entry : entries)
        if (entry.label == label)
            texts.push_back(entry.text);
    return texts;
}

std::string AppSensitivity(MainWindow *w)
{
    std::string flags;
    for (GtkWidget *widget :
         {w->location_entry, w->mode_list, w->file_entry, w->browse_button, w->play_button,
          w->stop_button, w->repeat_toggle, w->rate_scale, w->left_scale, w->right_scale})
        flags += gtk_widget_get_sensitive(widget) ? '1' : '0';
    return flags;
}

double AppToneAtEnd(const std::vector<float> &samples, int rate, double frequency, int ms)
{
    long count = long(rate) * ms / 1000;
    // A recording shorter than `ms` is measured from its first sample. At 44100 Hz, 500 ms is
    // 22050 samples, so 30000 samples start at 7950.
    long first = std::max(0L, long(samples.size()) - count);
    return HarnessToneLevel(HarnessSlice(samples, first, count), rate, frequency);
}
