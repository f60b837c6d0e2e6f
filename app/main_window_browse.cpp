#include "app/main_window_browse.h"

#include <limits.h>
#include <unistd.h>

#include "app/main_window.h"
#include "client/sound_client.h"
#include "filebrowser/file_browser.h"
#include "filebrowser/paths.h"

/* The directory the browser starts in: the parent of an absolute path in the entry, else the
 * working directory. New string (null when an absolute path has no parent), g_free. */
static char *MainWindowBrowseStart(MainWindow *w)
{
    const char *text = w->file_entry ? gtk_entry_get_text(GTK_ENTRY(w->file_entry)) : nullptr;
    if (text && PathIsAbsolute(text))
        return g_strdup(PathParent(text));
    char directory[PATH_MAX];
    if (!getcwd(directory, sizeof directory))
        return g_strdup("/");
    return g_strdup(directory);
}

/* The status line for a chosen object, from what the client reports of it. */
static void MainWindowShowObject(MainWindow *w, const char *path)
{
    SoundObjectAttributes attributes;
    if (SoundClientGetObjectAttributes(w->connection, path, &attributes) != 0)
        return;
    if (attributes.format == SoundFormatDsp) {
        g_autofree char *text =
            g_strdup_printf("DSP Sound Object  %i Hz  %i Bits  %i Ch", int(attributes.sample_rate),
                            int(attributes.sample_size), int(attributes.channels));
        MainWindowSetStatus(w, text, 1);
    } else {
        MainWindowSetStatus(w, attributes.format == SoundFormatMidi ? "MIDI Sound Object" : "", 1);
    }
}

void MainWindowBrowse(GtkWidget *button, gpointer data)
{
    (void)button;
    MainWindow *w = static_cast<MainWindow *>(data);
    if (!w || FileBrowserIsQuerying())
        return;
    g_autofree char *start = MainWindowBrowseStart(w);
    FileBrowserFileType **types = nullptr;
    int type_count = 0;
    FileBrowserTypeListAppend(&types, &type_count, ".wav .voc .mid", "Sound files");
    FileBrowserTypeListAppend(&types, &type_count, "*.*", "All files");
    FileBrowserSetTransientFor(w->toplevel);

    char **paths = nullptr;
    int path_count = 0;
    int confirmed = FileBrowserQuery("Select Sound Object", "Select", "Cancel", start, types,
                                     type_count, &paths, &path_count, nullptr);
    /* Only the first path is used; the browser owns the list, and the connection is read
     * only now because the poll timer ran during the query. */
    if (confirmed && path_count > 0 && paths && paths[0]) {
        g_autofree char *path = g_strdup(paths[0]);
        if (w->file_entry) {
            gtk_entry_set_text(GTK_ENTRY(w->file_entry), path);
            gtk_entry_set_position(GTK_ENTRY(w->file_entry), -1);
        }
        MainWindowShowObject(w, path);
    }

    FileBrowserSetTransientFor(nullptr);
    MainWindowUpdateSensitivity(w);
    FileBrowserTypeListFree(types, type_count);
}
