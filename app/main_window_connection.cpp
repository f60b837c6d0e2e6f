#include "app/main_window.h"

#include "client/sound_client.h"

#include <glib.h>

static void MainWindowClearModes(MainWindow *w)
{
    if (!w->mode_list)
        return;
    GtkCList *list = GTK_CLIST(w->mode_list);
    gtk_clist_freeze(list);
    gtk_clist_clear(list);
    gtk_clist_thaw(list);
}

void MainWindowConnect(GtkWidget *widget, gpointer data)
{
    MainWindow *w = static_cast<MainWindow *>(data);
    if (!w)
        return;
    MainWindowDisconnect(widget, w);
    MainWindowSetStatus(w, "Connecting to Quarn server...", 1);
    /* A connect run inside the status update has done the whole job already. */
    if (w->connection)
        return;
    const char *address =
        w->location_entry ? gtk_entry_get_text(GTK_ENTRY(w->location_entry)) : nullptr;
    if (w->toplevel)
        w->connection = SoundClientOpen(address, 0, 0, gtk_widget_get_window(w->toplevel));
    if (w->connection) {
        MainWindowFillModes(w);
        MainWindowSetStatus(w, "Connected to Quarn server", 1);
    } else {
        MainWindowSetStatus(w, "Failed to connect to Quarn server", 1);
    }
    MainWindowUpdateSensitivity(w);
}

void MainWindowDisconnect(GtkWidget *widget, gpointer data)
{
    (void)widget;
    MainWindow *w = static_cast<MainWindow *>(data);
    if (!w)
        return;
    MainWindowSetStatus(w, "Disconnecting from Quarn server...", 1);
    if (w->playing_id) {
        SoundClientStop(w->connection, w->playing_id);
        w->playing_id = 0;
    }
    MainWindowClearModes(w);
    SoundClientClose(w->connection);
    w->connection = nullptr;
    MainWindowSetStatus(w, "Connection to Quarn server closed", 1);
    MainWindowUpdateSensitivity(w);
}

/* Appends one mode as a row; the list copies the texts. */
static int MainWindowAppendMode(GtkCList *list, const AudioModeInfo *mode)
{
    gchar *cells[4] = {
        g_strdup(mode->name),
        g_strdup_printf("%i", mode->sample_rate),
        g_strdup_printf("%i", mode->sample_size),
        g_strdup_printf("%i", mode->channels),
    };
    int row = gtk_clist_append(list, cells);
    for (gchar *cell : cells)
        g_free(cell);
    return row;
}

void MainWindowFillModes(MainWindow *w)
{
    if (!w || !w->mode_list)
        return;
    SoundOutputStatus status = {};
    SoundClientGetOutputStatus(w->connection, &status);
    int count = 0;
    AudioModeInfo **modes = SoundClientListModes(w->connection, &count);
    if (!modes)
        return;
    /* The list is frozen while it is refilled, which also tells the select handler that the
     * selection comes from the fill and not from the user. */
    GtkCList *list = GTK_CLIST(w->mode_list);
    gtk_clist_freeze(list);
    gtk_clist_clear(list);
    int selected = -1;
    for (int i = 0; i < count; i++) {
        const AudioModeInfo *mode = modes[i];
        if (!mode)
            continue;
        int row = MainWindowAppendMode(list, mode);
        if (mode->sample_rate == status.sample_rate && mode->sample_size == status.sample_size &&
            mode->channels == status.channels) {
            w->sample_rate = mode->sample_rate;
            w->sample_size = mode->sample_size;
            w->channels = mode->channels;
            gtk_clist_select_row(list, row, 0);
            selected = row;
        }
    }
    gtk_clist_thaw(list);
    /* Scrolling waits for the thaw: a frozen list does not know its new height yet. */
    if (selected >= 0)
        MainWindowShowModeRow(list, selected);
    SoundClientFreeModes(modes, count);
}

/* Handles one event from the server; the status updates may run other handlers. */
static void MainWindowHandleEvent(MainWindow *w, const SoundEvent *event)
{
    switch (event->type) {
    case SoundEventAudioMode:
        w->sample_rate = event->audio_mode.sample_rate;
        w->sample_size = event->audio_mode.sample_size;
        w->channels = event->audio_mode.channels;
        MainWindowUpdateSensitivity(w);
        break;
    case SoundEventDisconnect:
    case SoundEventShutdown:
        SoundClientClose(w->connection);
        w->connection = nullptr;
        w->playing_id = 0;
        MainWindowUpdateSensitivity(w);
        MainWindowSetStatus(w, "Disconnected from Quarn server", 1);
        break;
    case SoundEventObjectStopped:
        if (event->object_stopped.id == w->playing_id) {
            w->playing_id = 0;
            MainWindowSetStatus(w, "Sound object stopped", 1);
            MainWindowUpdateSensitivity(w);
        }
        break;
    default:
        break;
    }
}

gboolean MainWindowPoll(gpointer data)
{
    MainWindow *w = static_cast<MainWindow *>(data);
    if (!w)
        return FALSE;
    SoundEvent event = {};
    /* Read the connection anew for every event: a handler run inside a status update may
     * have closed or replaced it. */
    while (w->connection && SoundClientNextEvent(w->connection, &event) > 0)
        MainWindowHandleEvent(w, &event);
    return TRUE;
}
