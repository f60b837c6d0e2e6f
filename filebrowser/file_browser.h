#pragma once

#include <gtk/gtk.h>

/* The one modal file-selection window of the process. */

/* One entry of a caller's type list: a blank-separated list of name endings such as
 * ".wav .voc .mid" (or "*.*") and its name such as "Sound files". Both owned. */
typedef struct FileBrowserFileType {
    char *pattern;
    char *name;
} FileBrowserFileType;

/* Readies the browser's record; returns 0. Called once at start-up, after ValuePromptCreate
 * and before the main window is made. The window (hidden) is built at the first use. */
int FileBrowserCreate(void);
/* Frees everything the browser owns and destroys its widgets; called once at exit, after
 * the main window was destroyed. */
void FileBrowserDestroy(void);

/* Shows the browser and waits in a nested main loop until OK, Cancel or the window's close.
 * Texts and the initial directory may be null (the current texts and location stay). `types`
 * (the caller's) fills the "File Type:" combo, its first entry being selected. Returns 1 after
 * OK, else 0. The outs, each optional, receive the browser's results of the last OK (absolute
 * paths; entries may be null) and the selected type: lent, valid until the next OK or
 * FileBrowserDestroy. A query while one runs returns 0 with null outs. */
int FileBrowserQuery(const char *title, const char *ok_text, const char *cancel_text,
                     const char *initial, FileBrowserFileType **types, int type_count,
                     char ***results_rtn, int *count_rtn, FileBrowserFileType **type_rtn);
/* 1 while a query runs. */
int FileBrowserIsQuerying(void);
/* Keeps the browser window above `window` (a GtkWindow; other widgets are ignored), or
 * above nothing for null. */
void FileBrowserSetTransientFor(GtkWidget *window);

/* Appends a copy of `pattern` and `name` to a caller's type list; returns the new index or
 * -1. Release the list with FileBrowserTypeListFree. */
int FileBrowserTypeListAppend(FileBrowserFileType ***list, int *count, const char *pattern,
                              const char *name);
void FileBrowserTypeListFree(FileBrowserFileType **list, int count);
