#pragma once

/* The selection model: which objects are selected, in which order, and what the selection
 * writes into the name entry. */

#include "filebrowser/file_browser_private.h"

int FileBrowserSelectionHas(FileBrowser *browser, int index);
void FileBrowserSelectionAppend(FileBrowser *browser, int index);
void FileBrowserSelectionRemove(FileBrowser *browser, int index);
void FileBrowserSelectionClear(FileBrowser *browser);
/* The index in selection_last, -1 when the selection is empty. */
int FileBrowserSelectionLastIndex(FileBrowser *browser);
/* The index of the n-th selected object that is listed (selection order), or -1. */
int FileBrowserSelectionNth(FileBrowser *browser, int n);
/* The paths of the selected objects that are listed, in selection order, lent from the
 * listing; null when nothing is selected or memory runs out. g_free the array only. */
const char **FileBrowserSelectionPaths(FileBrowser *browser, int *count);
void FileBrowserSelectOnly(FileBrowser *browser, int index);
/* A Shift-click: selects `index` when nothing is, else the range from `index` up to, not
 * including, the last selected object, `index` first. */
void FileBrowserSelectionExtendTo(FileBrowser *browser, int index);
/* Selects `index` when it is not selected and unselects it when it is; 1 when it is now. */
int FileBrowserSelectionToggle(FileBrowser *browser, int index);
/* Shows the selected objects' names in the name entry, joined with ',' in selection order;
 * the entry keeps its text when memory runs out. */
void FileBrowserUpdateNameEntry(FileBrowser *browser);
/* 1 when `text` is just what FileBrowserUpdateNameEntry wrote for a non-empty selection. */
int FileBrowserEntryShowsSelection(FileBrowser *browser, const char *text);
/* The list and the name entry show the selection as it is now. */
void FileBrowserSelectionShown(FileBrowser *browser);
/* The menu's selection entries; each ends with FileBrowserSelectionShown. */
void FileBrowserSelectAll(GtkWidget *widget, gpointer data);
void FileBrowserUnselectAll(GtkWidget *widget, gpointer data);
void FileBrowserInvertSelection(GtkWidget *widget, gpointer data);
