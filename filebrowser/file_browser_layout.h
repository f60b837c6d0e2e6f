#pragma once

/* Cell sizes, placement, scroll bars and the detailed listing's columns. */

#include <sys/types.h>

#include "filebrowser/file_browser_private.h"

typedef struct FileBrowserTextExtents {
    int width;
    int ascent;
    int descent;
    int bearing;
} FileBrowserTextExtents;

/* A name as it is drawn: valid UTF-8 on one line, invalid bytes replaced, line breaks and tabs
 * as \n, \r and \t, other control characters as '?'. New string, g_free. */
char *FileBrowserDisplayText(const char *text);
/* The extents of `text` as shown, set on `layout` (the layout keeps it, ready to draw). */
FileBrowserTextExtents FileBrowserLayoutExtents(PangoLayout *layout, const char *text);
/* The width of `text` as shown in the list area's font, and its height (may be null); 0 without
 * a font. Plain names are measured without a layout, to the same pixels. */
int FileBrowserTextSize(FileBrowser *browser, const char *text, int *height);
/* Sets the object's type and its cell's width and height: icon and name in the list's font. */
void FileBrowserMeasureObject(FileBrowser *browser, FileBrowserObject *object);
void FileBrowserNameMeterFree(struct FileBrowserNameMeter *meter);
void FileBrowserPlacementReset(FileBrowser *browser);
void FileBrowserPlaceObject(FileBrowser *browser, FileBrowserObject *object, int width, int height);
/* Sets the scroll bars from the placed objects; returns 1 when a bar appeared or went. */
int FileBrowserUpdateScrollBars(FileBrowser *browser, int width, int height);
/* Adds the detailed listing's four columns at their least widths. */
void FileBrowserAddDetailedColumns(FileBrowser *browser);
/* Widens each detailed column to its heading and widest cell in the list's font, unless the
 * user has dragged a boundary since the style was chosen. */
void FileBrowserSizeColumns(FileBrowser *browser);
/* Follows a change of the detailed columns' width with the horizontal scroll bar. */
void FileBrowserColumnsResized(FileBrowser *browser);
void FileBrowserClearColumns(FileBrowser *browser);
/* The adjustment of a scroll bar, or null; its value truncated, 0 without one. */
GtkAdjustment *FileBrowserAdjustment(GtkWidget *scrollbar);
int FileBrowserScrollOffset(GtkWidget *scrollbar);
/* Size of a widget's window, 0 x 0 without one. */
void FileBrowserWindowSize(GtkWidget *widget, int *width, int *height);
/* "rwxr-xr-x" for the mode's permission bits, into `text` (at least 10 bytes). */
void FileBrowserModeText(mode_t mode, char *text);
