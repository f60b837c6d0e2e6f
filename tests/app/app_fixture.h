#pragma once

/* What the application's tests share: tone files made in code, a log of the texts a label
 * shows, and the sound server's view of this process's output stream. */

#include "app/main_window.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

/* RIFF WAVE bytes, 16-bit PCM: a sine of `frequency` Hz on every channel, with 5 ms fades. */
std::vector<unsigned char> AppToneWav(int rate, int channels, double frequency, double seconds,
                                      double amplitude = 0.5);

/* Every text a label is given, in order, from the moment Watch is called. */
struct AppLabelLog {
    std::vector<std::string> texts;
    void Watch(GtkWidget *label);
    /* The texts that are not pointer hints or the empty line. */
    std::vector<std::string> Messages() const;
};

/* Records the texts of every label packed while it lives (the window's status line gets its
 * first texts while MainWindowNew runs); Log() then picks one label's texts. */
class AppLabelCatcher {
  public:
    AppLabelCatcher();
    ~AppLabelCatcher();
    std::vector<std::string> Log(GtkWidget *label) const;

    struct Entry {
        GtkWidget *label;
        std::string text;
    };
    std::vector<Entry> entries;
    std::vector<GObject *> labels; /* alive and watched */

  private:
    gulong hook = 0;
};

/* The sensitivity of the window's controls in the record's order, '1' for sensitive. */
std::string AppSensitivity(MainWindow *w);

/* The level of `frequency` in the last `ms` milliseconds of `samples`. */
double AppToneAtEnd(const std::vector<float> &samples, int rate, double frequency, int ms);
