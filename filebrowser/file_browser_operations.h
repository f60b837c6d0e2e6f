#pragma once

/* New directory, rename, change mode and delete. */

#include "filebrowser/file_browser_private.h"

void FileBrowserNewDirectory(GtkWidget *widget, gpointer data);
void FileBrowserStartRename(GtkWidget *widget, gpointer data);
void FileBrowserChangeMode(GtkWidget *widget, gpointer data);
void FileBrowserDelete(GtkWidget *widget, gpointer data);
/* Ends the browser's rename or change-mode prompt without acting and forgets its objects;
 * the listing the prompt was opened over is about to go. */
void FileBrowserEndPrompt(FileBrowser *browser);
