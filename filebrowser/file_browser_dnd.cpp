#include <string.h>

#include "filebrowser/file_browser_dnd.h"
#include "toolkit/dnd.h"

/* The "Error" answer to a drag-data request that cannot be met, its NUL included. */
static guchar *FileBrowserDragError(int *length)
{
    *length = 6;
    return static_cast<guchar *>(g_memdup2("Error", 6));
}

/* One path's item without its ending; null for a path that makes no URI. New string. */
static char *FileBrowserDragItem(const char *path, guint info)
{
    if (info != FileBrowserTargetUriList)
        return g_strconcat("file://", path, nullptr);
    g_autofree char *uri = g_filename_to_uri(path, nullptr, nullptr);
    return uri ? g_strconcat(uri, "\r\n", nullptr) : nullptr;
}

/* A uri-list's items end in their CR LF; the other targets' each in a NUL. */
static size_t FileBrowserDragItemSize(const char *item, guint info)
{
    return strlen(item) + (info == FileBrowserTargetUriList ? 0 : 1);
}

static void FileBrowserFreeItems(char **items, int count)
{
    for (int i = 0; items && i < count; i++)
        g_free(items[i]);
    g_free(items);
}

guchar *FileBrowserDragDataNew(const char *const *paths, int count, guint info, int *length)
{
    if (!paths || count <= 0 || info > FileBrowserTargetString)
        return FileBrowserDragError(length);
    char **items = g_try_new0(char *, count);
    size_t total = 0;
    for (int i = 0; items && i < count; i++) {
        items[i] = paths[i] ? FileBrowserDragItem(paths[i], info) : nullptr;
        total += items[i] ? FileBrowserDragItemSize(items[i], info) : 0;
    }
    guchar *data =
        total > 0 && total <= G_MAXINT ? static_cast<guchar *>(g_try_malloc(total)) : nullptr;
    size_t at = 0;
    for (int i = 0; data && i < count; i++) {
        if (!items[i])
            continue;
        size_t size = FileBrowserDragItemSize(items[i], info);
        memcpy(data + at, items[i], size);
        at += size;
    }
    FileBrowserFreeItems(items, items ? count : 0);
    if (!data)
        return FileBrowserDragError(length);
    *length = int(total);
    return data;
}

char **FileBrowserDropPaths(const guchar *data, int length, guint info, int *count)
{
    *count = 0;
    if (info > FileBrowserTargetString)
        return nullptr;
    return GUIDNDFilePaths(data, length, info == FileBrowserTargetUriList, count);
}
