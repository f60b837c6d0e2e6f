/*
 * Turns the user's actions on the mode list, the playback controls and the three scales into sound
 * client calls, and reports on them in the status line. The handlers share the MainWindow:
 * playing_id tells whether there is an object to stop or adjust, and the format members, which a
 * row selection sets, feed the messages and the rate check. With nothing playing, a moved scale
 * changes only the status line, and Play reads the scales afresh. Status updates pump pending
 * events, so other handlers may run inside them and change the connection, playing_id or the list.
 */
#include "app/main_window.h"

#include "client/sound_client.h"

#include <glib.h>

#include <stdlib.h>

/* The text of a text or pixmap-and-text cell, lent by the list; null for other cells. */
static const gchar *MainWindowCellText(GtkCList *list, int row, int column)
{
    gchar *text = nullptr;
    switch (gtk_clist_get_cell_type(list, row, column)) {
    case GTK_CELL_TEXT:
        gtk_clist_get_text(list, row, column, &text);
        break;
    case GTK_CELL_PIXTEXT:
        gtk_clist_get_pixtext(list, row, column, &text, nullptr, nullptr, nullptr);
        break;
    default:
        break;
    }
    return text;
}

// A cell without text counts as 0, and so does text that does not begin with a number; "44100"
// gives 44100.
static int MainWindowCellNumber(GtkCList *list, int row, int column)
{
    const gchar *text = MainWindowCellText(list, row, column);
    return text ? atoi(text) : 0;
}

static void MainWindowChangeMode(MainWindow *w, const gchar *name)
{
    bool changed = SoundClientSetMode(w->connection, name) == 0;
    g_autofree gchar *status = g_strdup_printf(
        changed ? "Changed to audio mode \"%s\"" : "Failed to change to audio mode \"%s\"", name);
    MainWindowSetStatus(w, status, 1);
}

void MainWindowModeSelected(GtkCList *list, gint row, gint column, GdkEventButton *event,
                            gpointer data)
{
    (void)column;
    (void)event;
    MainWindow *w = static_cast<MainWindow *>(data);
    if (!w || !list)
        return;
    // The cell's text belongs to the list, so the name is copied: the status update further down
    // may run a handler that clears the list.
    g_autofree gchar *name = g_strdup(MainWindowCellText(list, row, 0));
    w->sample_rate = MainWindowCellNumber(list, row, 1);
    w->sample_size = MainWindowCellNumber(list, row, 2);
    w->channels = MainWindowCellNumber(list, row, 3);
    /* Frozen only while MainWindowFillModes selects the current mode's row. */
    if (name && w->connection && list->freeze_count == 0)
        MainWindowChangeMode(w, name);
    MainWindowShowModeRow(list, row);
}

void MainWindowShowModeRow(GtkCList *list, int row)
{
    // A row that is only partly visible is scrolled too. Column -1 leaves the horizontal position
    // alone, and 0.5 puts the row at mid-height.
    if (list && gtk_clist_row_is_visible(list, row) != GTK_VISIBILITY_FULL)
        gtk_clist_moveto(list, row, -1, 0.5, 0.0);
}

/* 0 for a missing scale, which makes its volume full. */
static double MainWindowScaleValue(GtkWidget *scale)
{
    if (!scale)
        return 0.0;
    return gtk_adjustment_get_value(gtk_range_get_adjustment(GTK_RANGE(scale)));
}

static bool MainWindowRepeating(MainWindow *w)
{
    return w->repeat_toggle && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w->repeat_toggle));
}

void MainWindowPlay(GtkWidget *widget, gpointer data)
{
    MainWindow *w = static_cast<MainWindow *>(data);
    if (!w)
        return;
    MainWindowStop(widget, w);
    /* The new object may get the id of one stopped a moment ago, whose stop event may still
     * wait in the queue; take the waiting events first so it is not read as the new one's end. */
    MainWindowPoll(w);
    // Read only after the stop and the poll, since handlers run by their status updates may change
    // the entry.
    const gchar *text = w->file_entry ? gtk_entry_get_text(GTK_ENTRY(w->file_entry)) : nullptr;
    if (!text)
        return;
    SoundPlayValues values = {};
    values.flags = SoundValuePosition | SoundValueRepeats | SoundValueVolume | SoundValueSampleRate;
    values.position = 0;
    // -1 is sent while the repeat toggle is down, 1 for a single play.
    values.repeats = MainWindowRepeating(w) ? -1 : 1;
    values.volume_left = 1.0 - MainWindowScaleValue(w->left_scale);
    values.volume_right = 1.0 - MainWindowScaleValue(w->right_scale);
    values.sample_rate = static_cast<int>(MainWindowScaleValue(w->rate_scale));
    // An id of 0 means the start failed; it also leaves the window idle, so the sensitivity update
    // keeps Stop disabled.
    w->playing_id = SoundClientPlay(w->connection, text, &values);
    MainWindowSetStatus(
        w, w->playing_id ? "Playing sound object..." : "Unable to play sound object", 1);
    MainWindowUpdateSensitivity(w);
}

void MainWindowStop(GtkWidget *widget, gpointer data)
{
    (void)widget;
    MainWindow *w = static_cast<MainWindow *>(data);
    if (!w || !w->playing_id)
        return;
    SoundClientStop(w->connection, w->playing_id);
    // Cleared before the status update pumps events: a handler run there must not stop the same
    // object again, and the object's own stop event no longer matches, so it cannot replace the
    // message below.
    w->playing_id = 0;
    MainWindowSetStatus(w, "Sound object stopped (user interrupted)", 1);
    MainWindowUpdateSensitivity(w);
}

static const char *MainWindowChannelWord(int channels)
{
    if (channels == 4)
        return "Quad";
    if (channels == 2)
        return "Stereo";
    // Any count but 4 and 2 ends here, including the 0 that stands before a format is known.
    return "Mono";
}

/* Both volumes are always sent together, whichever slider moved. */
static void MainWindowVolumeChanged(GtkAdjustment *adjustment, MainWindow *w, const char *format)
{
    // The scale has 0 at its top, so the value is inverted: a slider at 0.25 gives 0.75 and the
    // status line reads 75%.
    double level = 1.0 - (adjustment ? gtk_adjustment_get_value(adjustment) : 0.0);
    if (w->playing_id) {
        SoundPlayValues values = {};
        values.flags = SoundValueId | SoundValueVolume;
        values.id = w->playing_id;
        values.volume_left = 1.0 - MainWindowScaleValue(w->left_scale);
        values.volume_right = 1.0 - MainWindowScaleValue(w->right_scale);
        SoundClientSetValues(w->connection, w->playing_id, &values);
    }
    g_autofree gchar *status =
        g_strdup_printf(format, level * 100.0, MainWindowChannelWord(w->channels));
    MainWindowSetStatus(w, status, 1);
}

void MainWindowVolumeChangedLeft(GtkAdjustment *adjustment, gpointer data)
{
    if (data)
        MainWindowVolumeChanged(adjustment, static_cast<MainWindow *>(data),
                                "Left volume %.0f%%  (%s)");
}

void MainWindowVolumeChangedRight(GtkAdjustment *adjustment, gpointer data)
{
    if (data)
        MainWindowVolumeChanged(adjustment, static_cast<MainWindow *>(data),
                                "Right volume %.0f%%  (%s)");
}

void MainWindowRateChanged(GtkAdjustment *adjustment, gpointer data)
{
    MainWindow *w = static_cast<MainWindow *>(data);
    if (!w)
        return;
    int deviance = adjustment ? static_cast<int>(gtk_adjustment_get_value(adjustment)) : 0;
    if (w->playing_id) {
        SoundPlayValues values = {};
        values.flags = SoundValueId | SoundValueSampleRate;
        values.id = w->playing_id;
        // Only a value above the current mode's rate is passed on; at 44100 Hz, 48000 is sent as
        // it is, while 30000 is sent as 0.
        values.sample_rate = deviance > w->sample_rate ? deviance : 0;
        SoundClientSetValues(w->connection, w->playing_id, &values);
    }
    g_autofree gchar *status =
        g_strdup_printf("Sample Rate Devience %i Hz  (Actual %i Hz)", deviance, w->sample_rate);
    MainWindowSetStatus(w, status, 1);
}
