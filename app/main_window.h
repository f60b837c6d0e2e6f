#pragma once

#include <gtk/gtk.h>

typedef struct SoundConnection SoundConnection;

/* The application's one window; every handler of the application receives it as user
 * data. Made by MainWindowNew, released with MainWindowDestroy. */
typedef struct MainWindow {
    GtkWidget *toplevel;
    GtkWidget *main_vbox;
    GtkWidget *location_entry;
    GtkWidget *mode_list;
    GtkWidget *file_entry;
    GtkWidget *browse_button;
    GtkWidget *play_button;
    GtkWidget *stop_button;
    GtkWidget *repeat_toggle;
    GtkWidget *rate_scale;
    GtkWidget *left_scale;
    GtkWidget *right_scale;
    GtkWidget *status_label;
    int poll_timer; /* -1 when no timer is installed */
    SoundConnection *connection;
    int playing_id; /* 0 when nothing this window started still plays */
    int sample_rate;
    int sample_size;
    int channels;
} MainWindow;

/* Builds and shows the window; argv[0], when argc > 0, is the initial sound file. */
MainWindow *MainWindowNew(int argc, char **argv);
void MainWindowDestroy(MainWindow *w);

/* Sets the status line (null means empty); a non-zero `pump` runs the pending events so
 * the text is drawn at once. */
void MainWindowSetStatus(MainWindow *w, const char *text, int pump);
void MainWindowUpdateSensitivity(MainWindow *w);

/* "enter_notify_event" / "leave_notify_event": the status line shows the control's hint. */
gboolean MainWindowCrossing(GtkWidget *widget, GdkEventCrossing *event, gpointer data);
/* "delete_event": ends the main loop; the window stays until MainWindowDestroy. */
gboolean MainWindowClose(GtkWidget *widget, GdkEvent *event, gpointer data);

/* ---- Connection and event polling ---- */

/* "activate" of the location entry, and the first attempt at start-up: disconnects, then
 * opens a connection to the address in the entry and fills the mode list. */
void MainWindowConnect(GtkWidget *widget, gpointer data);
/* Stops this window's sound object, empties the mode list and closes the connection. */
void MainWindowDisconnect(GtkWidget *widget, gpointer data);
/* Lists the server's modes and selects the row of the current format. */
void MainWindowFillModes(MainWindow *w);
/* The 200 ms timer: handles every queued event of the connection. FALSE only for null. */
gboolean MainWindowPoll(gpointer data);

/* ---- Playback controls ---- */

/* "select_row" of the mode list: takes the row's format and asks the server for the mode. */
void MainWindowModeSelected(GtkCList *list, gint row, gint column, GdkEventButton *event,
                            gpointer data);
/* Scrolls a row that is not wholly visible to the middle of the mode list. */
void MainWindowShowModeRow(GtkCList *list, int row);
/* "clicked" of Play and "activate" of the file entry. */
void MainWindowPlay(GtkWidget *widget, gpointer data);
void MainWindowStop(GtkWidget *widget, gpointer data);
/* "value_changed" of the left and the right volume scale's adjustment. */
void MainWindowVolumeChangedLeft(GtkAdjustment *adjustment, gpointer data);
void MainWindowVolumeChangedRight(GtkAdjustment *adjustment, gpointer data);
/* "value_changed" of the sample-rate deviance scale's adjustment. */
void MainWindowRateChanged(GtkAdjustment *adjustment, gpointer data);
