#pragma once

/* Drawing of the location area, the column headings and the list. */

#include "filebrowser/file_browser_private.h"

void FileBrowserDrawLocation(FileBrowser *browser);
void FileBrowserDrawHeadings(FileBrowser *browser);
void FileBrowserDrawList(FileBrowser *browser);
/* The text of column 1 (size), 2 (permissions) or 3 (last modified) of the detailed listing
 * for the object, into `text` (64 bytes); "" when the column shows nothing for it. */
void FileBrowserColumnText(const FileBrowserObject *object, int column, char *text);
/* How many objects the last FileBrowserDrawList drew. */
int FileBrowserDrawnCount(void);
/* The inverted guide line of a column drag on the heading and list areas, at `x` in list
 * coordinates. */
void FileBrowserDrawGuideLine(FileBrowser *browser, int x);
