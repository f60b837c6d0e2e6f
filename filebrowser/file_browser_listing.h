#pragma once

/* The location, its listing (the objects and their types) and the location list. */

#include <sys/stat.h>

#include "filebrowser/file_browser_private.h"
#include "toolkit/gui.h"

/* Lists the location anew with `pattern`, or with the selected type's pattern when null. */
void FileBrowserListDirectory(FileBrowser *browser, const char *pattern);
int FileBrowserObjectType(FileBrowser *browser, const char *path, const struct stat *status);
/* As FileBrowserObjectType with the mode lstat reported (0 to have it read here). */
int FileBrowserObjectTypeWithLinkMode(FileBrowser *browser, const char *path,
                                      const struct stat *status, mode_t link_mode);
FileBrowserIcon *FileBrowserAddIcon(FileBrowser *browser, GUIXpm xpm, const char *kind);
FileBrowserIcon *FileBrowserGetIcon(FileBrowser *browser, int type);
FileBrowserObject *FileBrowserGetObject(FileBrowser *browser, int index);
void FileBrowserClearObjects(FileBrowser *browser);
/* The status of `path` following a symbolic link, and the mode of the link itself (lstat);
 * zeros for what cannot be read. */
void FileBrowserReadStatus(const char *path, struct stat *status, mode_t *link_mode);
/* Enters the directory `path` names ("~", "." and ".." included) and lists it. `path` may
 * point into what the change frees (a location-list row, PathParent's buffer): it is read
 * before anything changes. */
void FileBrowserSetLocation(FileBrowser *browser, const char *path);
void FileBrowserRefresh(GtkWidget *widget, gpointer data);
/* Scrolls so that the object's middle is at `fraction` (0 to 1) of the list's extent. */
void FileBrowserScrollToObject(FileBrowser *browser, int index, float fraction);
/* "/" and the mount points of mounted block-device file systems; a StrListFree list. */
char **FileBrowserListDrives(int *count);
/* The text shown for a path in the location area and list: the path as shown (see
 * FileBrowserDisplayText), or "..." and its last 22 characters when it is longer than 25
 * characters. New string, g_free. */
char *FileBrowserShortPath(const char *path);
