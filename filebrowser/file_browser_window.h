#pragma once

/* The browser window: the single record, the listing-style switch and the busy cursor. */

#include "filebrowser/file_browser_private.h"

/* The single browser record; null before FileBrowserCreate and after FileBrowserDestroy. The
 * first call after creation builds the (hidden) window, its widgets, icons and cursors. */
FileBrowser *FileBrowserGet(void);
/* Switches to a listing style and relists; the style guard's count after the switch. */
int FileBrowserSetListingStyle(FileBrowser *browser, int style);
/* Counts busy sections; the watch cursor shows while one is open. */
void FileBrowserSetBusy(FileBrowser *browser, int on);
/* `location`, lent; "/" without a browser. */
const char *FileBrowserGetLocation(FileBrowser *browser);
void FileBrowserGoToParent(GtkWidget *widget, gpointer data);
