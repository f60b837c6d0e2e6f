#include "filebrowser/file_browser_private.h"

/* New directory, rename, change mode and delete, reached from the tool buttons, the menu and
 * the list's keys. Not built yet, so these do nothing. */

void FileBrowserNewDirectory(GtkWidget *widget, gpointer data)
{
    (void)widget;
    (void)data;
}

void FileBrowserStartRename(GtkWidget *widget, gpointer data)
{
    (void)widget;
    (void)data;
}

void FileBrowserChangeMode(GtkWidget *widget, gpointer data)
{
    (void)widget;
    (void)data;
}

void FileBrowserDelete(GtkWidget *widget, gpointer data)
{
    (void)widget;
    (void)data;
}
