#include "filebrowser/file_browser_private.h"

/* The query's steps reached from the window: Return in the name entry, OK, Cancel and the
 * file type combo. The modal query itself is not built yet, so these do nothing. */

void FileBrowserActivateName(GtkWidget *widget, gpointer data)
{
    (void)widget;
    (void)data;
}

void FileBrowserConfirm(GtkWidget *widget, gpointer data)
{
    (void)widget;
    (void)data;
}

void FileBrowserCancel(GtkWidget *widget, gpointer data)
{
    (void)widget;
    (void)data;
}

void FileBrowserTypeChanged(GtkWidget *widget, gpointer data)
{
    (void)widget;
    (void)data;
}
