#pragma once

/* The ends of the modal query: the name entry's Return, OK, Cancel and the type combo. */

#include "filebrowser/file_browser_private.h"

void FileBrowserActivateName(GtkWidget *widget, gpointer data);
void FileBrowserConfirm(GtkWidget *widget, gpointer data);
void FileBrowserCancel(GtkWidget *widget, gpointer data);
void FileBrowserTypeChanged(GtkWidget *widget, gpointer data);
