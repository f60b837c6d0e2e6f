#pragma once

/* The browser's drag-and-drop data as bytes: what a drag of paths offers and what a drop
 * names. Nothing here touches a widget or needs a display. */

#include <glib.h>

/* The targets' info codes. */
enum {
    FileBrowserTargetPlain = 0,
    FileBrowserTargetUriList = 1,
    FileBrowserTargetString = 2,
};

/* The drag data for `paths` in order: for FileBrowserTargetUriList a text/uri-list (each URI
 * followed by CR LF), for the other two targets "file://" and the path with its NUL for each.
 * "Error" with its NUL (6 bytes) when no path gives an item, the target is another one or
 * memory runs out. New bytes, g_free; `*length` counts every NUL. */
guchar *FileBrowserDragDataNew(const char *const *paths, int count, guint info, int *length);
/* The local paths a drop of `length` bytes for the target `info` names (see GUIDNDFilePaths);
 * null with a count of 0 for another target or no data. StrListFree list. */
char **FileBrowserDropPaths(const guchar *data, int length, guint info, int *count);
