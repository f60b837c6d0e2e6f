#pragma once

/* The list area's accessible: the listed objects as its children. */

#include "filebrowser/file_browser_private.h"

/* A drawing area for the list whose accessible lists the objects (see the module). */
GtkWidget *FileBrowserListAreaNew(void);
/* Tells assistive technology what changed in the listing, the selection and the focus object
 * since the last call; nothing while no accessible of the list exists. */
void FileBrowserAccessibleUpdate(FileBrowser *browser);
/* The location area's accessible is named by the current location. */
void FileBrowserAccessibleLocation(FileBrowser *browser);
