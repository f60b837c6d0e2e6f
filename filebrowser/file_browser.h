#pragma once

#include <gtk/gtk.h>

/* The one modal file-selection window of the process. */

/* One entry of a caller's type list: a blank-separated list of name endings such as
 * ".wav .voc .mid" (or "*.*") and its name such as "Sound files". Both owned. */
typedef struct FileBrowserFileType {
    char *pattern;
    char *name;
} FileBrowserFileType;

/* Builds the browser window (hidden) and its record; returns 0. Called once at start-up,
 * after ValuePromptCreate and before the main window is made. */
int FileBrowserCreate(void);
/* Frees everything the browser owns and destroys its widgets; called once at exit, after
 * the main window was destroyed. */
void FileBrowserDestroy(void);
