/*
 * Fills the list area with the objects of one directory and keeps the location, its popup list and
 * the scroll position in step with it. FileBrowserSetLocation normalises a path, stores it, lists
 * it and rebuilds the popup rows; FileBrowserRefresh does the last two again for the same location
 * and puts the scroll offsets back. A listing reads the status of its entries first, then adds,
 * measures and places the objects one by one, and sets columns and scroll bars from the finished
 * array. Icons are found by using the type code as an index, so they have to be added in the order
 * of the type codes.
 */
#include <mntent.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "filebrowser/file_browser_listing.h"
#include "filebrowser/file_browser_accessible.h"
#include "filebrowser/file_browser_draw.h"
#include "filebrowser/file_browser_layout.h"
#include "filebrowser/file_browser_operations.h"
#include "filebrowser/file_browser_selection.h"
#include "filebrowser/file_browser_window.h"
#include "filebrowser/paths.h"
#include "platform/grow_array.h"
#include "toolkit/xpm.h"

/* One directory entry between reading the directory and adding its object. */
typedef struct FileBrowserEntry {
    char *name; /* lent from the name list */
    // For a link this describes the target; it is all zero when the target or the entry cannot be
    // read.
    struct stat stat;
    // The mode of the entry itself, which for a link differs from stat.st_mode; 0 when lstat
    // failed.
    mode_t link_mode;
} FileBrowserEntry;

// The object owns its copies of name and path, so they go with it.
static void FileBrowserFreeObject(FileBrowserObject *object)
{
    if (!object)
        return;
    g_free(object->name);
    g_free(object->path);
    g_free(object);
}

/* One lstat, and a stat only for links. */
void FileBrowserReadStatus(const char *path, struct stat *status, mode_t *link_mode)
{
    struct stat link_status;
    // Cleared first, so a failed lstat leaves a zero status and a zero link mode. A dangling link
    // ends with a zero status but keeps its link mode, and so is still typed as a link.
    memset(status, 0, sizeof *status);
    *link_mode = 0;
    if (lstat(path, &link_status) != 0)
        return;
    *link_mode = link_status.st_mode;
    if (!S_ISLNK(link_status.st_mode))
        *status = link_status;
    else if (stat(path, status) != 0)
        memset(status, 0, sizeof *status);
}

// Makes room for one more object and returns 0 without memory. The capacity doubles from 64 (64,
// 128, 256), so a large directory causes few reallocations.
static int FileBrowserGrowObjects(FileBrowser *browser)
{
    if (browser->object_count < browser->object_capacity)
        return 1;
    int capacity = browser->object_capacity > 0 ? browser->object_capacity * 2 : 64;
    // A failed g_try_renew leaves the old array as it was, so the browser's pointer and capacity
    // change only after success and the array can still be cleared.
    FileBrowserObject **objects = g_try_renew(FileBrowserObject *, browser->objects, capacity);
    if (!objects)
        return 0;
    browser->objects = objects;
    browser->object_capacity = capacity;
    return 1;
}

// Appends an object with its own copies of name, path and status. When the array cannot grow, the
// objects added so far are dropped as well and null comes back; otherwise the browser owns the
// object returned.
static FileBrowserObject *FileBrowserAddObject(FileBrowser *browser, const char *name,
                                               const char *path, const struct stat *status,
                                               mode_t link_mode)
{
    if (!browser)
        return nullptr;
    if (!FileBrowserGrowObjects(browser)) {
        FileBrowserClearObjects(browser);
        return nullptr;
    }
    FileBrowserObject *object = g_new0(FileBrowserObject, 1);
    object->name = g_strdup(name);
    object->path = g_strdup(path);
    if (status)
        object->stat = *status;
    object->link_mode = link_mode;
    browser->objects[browser->object_count++] = object;
    // Measuring derives the type from path, status and link mode and the width from the name, so
    // all four have to be set before this.
    FileBrowserMeasureObject(browser, object);
    return object;
}

// Adding comes before placing because placement moves on by the width and height that measuring
// has just set. An entry whose path cannot be formed is left out.
static void FileBrowserAddEntry(FileBrowser *browser, const FileBrowserEntry *entry, int width,
                                int height)
{
    const char *path = PathJoin(browser->location, entry->name);
    if (!path)
        return;
    FileBrowserObject *object =
        FileBrowserAddObject(browser, entry->name, path, &entry->stat, entry->link_mode);
    if (object)
        FileBrowserPlaceObject(browser, object, width, height);
}

static int FileBrowserIsDotName(const char *name)
{
    return !strcmp(name, ".") || !strcmp(name, "..");
}

/* Tokens are separated by blanks or tabs; one longer than 79 characters counts as pieces of
 * 79. A name matches when it ends in a token, ignoring case. */
static int FileBrowserMatchType(const char *name, const char *path, const char *pattern)
{
    if (!name || !path || !pattern)
        return 0;
    // With the pattern ".c .h" the name "main.C" matches: the first token has length 2, and the
    // last two characters of the name equal it when case is ignored. A pattern of blanks alone
    // matches nothing.
    size_t name_length = strlen(name);
    const char *token = pattern;
    for (;;) {
        while (*token == ' ' || *token == '\t')
            token++;
        size_t length = 0;
        while (token[length] && token[length] != ' ' && token[length] != '\t' && length < 79)
            length++;
        if (length == 0)
            return 0;
        if (name_length >= length &&
            !g_ascii_strncasecmp(name + name_length - length, token, length))
            return 1;
        token += length;
    }
}

/* Reads the location and adds its directories, then the other entries that pass the
 * filter, each group in byte order. */
static void FileBrowserListEntries(FileBrowser *browser, const char *filter, int match_all,
                                   int width, int height)
{
    int count = 0;
    char **names = PathListEntries(browser->location, &count);
    if (!names)
        return;
    StrListSort(names, count);
    /* Without memory for the entries the listing stays empty. */
    g_autofree FileBrowserEntry *entries = g_try_new0(FileBrowserEntry, count > 0 ? count : 1);
    // Counts the entries filled in, which can be fewer than the names, since dot names and names
    // that cannot be joined are skipped. It stays 0 without an entries array, so both loops below
    // do nothing.
    int kept = 0;
    for (int i = 0; entries && i < count; i++) {
        const char *path = nullptr;
        if (FileBrowserIsDotName(names[i]) || !(path = PathJoin(browser->location, names[i])))
            continue;
        FileBrowserEntry *entry = &entries[kept++];
        entry->name = names[i];
        FileBrowserReadStatus(path, &entry->stat, &entry->link_mode);
    }
    // The status follows links, so a link to a directory is listed among the directories. The
    // filter is not applied to this group, which keeps subdirectories reachable under any pattern.
    for (int i = 0; i < kept; i++)
        if (S_ISDIR(entries[i].stat.st_mode))
            FileBrowserAddEntry(browser, &entries[i], width, height);
    for (int i = 0; i < kept; i++) {
        if (S_ISDIR(entries[i].stat.st_mode))
            continue;
        if (match_all || FileBrowserMatchType(entries[i].name, browser->location, filter))
            FileBrowserAddEntry(browser, &entries[i], width, height);
    }
    // The entries borrow these strings, so the names can go only after both passes.
    StrListFree(names, count);
}

// Replaces the listing with the entries of the current location. A null pattern falls back to the
// browser's type pattern; without a location the list ends up empty.
void FileBrowserListDirectory(FileBrowser *browser, const char *pattern)
{
    if (!browser)
        return;
    FileBrowserSetBusy(browser, 1);
    int width = 0, height = 0;
    FileBrowserWindowSize(browser->list_area, &width, &height);
    const char *filter = pattern ? pattern : browser->type_pattern;
    // "*.*" means everything here, names without a dot included. It has to be caught before the
    // matching, which compares tokens literally and knows no wildcards.
    int match_all = !filter || !strcmp(filter, "*.*") || !strcmp(filter, "*");

    /* A prompt over an object of this listing would act on an object no longer shown. */
    FileBrowserEndPrompt(browser);
    // Focus and selection are dropped while the old objects still exist; an index kept from the
    // old listing would point at some other object of the new one.
    browser->focus_index = -1;
    FileBrowserSelectionClear(browser);
    FileBrowserClearObjects(browser);
    browser->listing_serial++;
    FileBrowserPlacementReset(browser);
    if (browser->location)
        FileBrowserListEntries(browser, filter, match_all, width, height);
    // The horizontal bar of the detailed style takes its range from the right edge of the last
    // column, so the columns are sized before the bars are set.
    FileBrowserSizeColumns(browser);

    // A bar that appears or goes changes the room left for the list area, so the window has to be
    // laid out again.
    if (FileBrowserUpdateScrollBars(browser, width, height) && browser->toplevel)
        gtk_widget_queue_resize(browser->toplevel);
    FileBrowserAccessibleUpdate(browser);
    FileBrowserSetBusy(browser, 0);
}

void FileBrowserClearObjects(FileBrowser *browser)
{
    if (!browser)
        return;
    for (int i = 0; i < browser->object_count; i++)
        FileBrowserFreeObject(browser->objects[i]);
    g_free(browser->objects);
    browser->objects = nullptr;
    browser->object_count = 0;
    browser->object_capacity = 0;
    // Placement only ever raises this value, so without the reset a shorter listing would keep the
    // row count of a longer one.
    browser->column_rows = 0;
}

static int FileBrowserIsDrive(FileBrowser *browser, const char *path)
{
    for (int i = 0; browser && i < browser->drive_count; i++)
        if (browser->drives[i] && !strcmp(browser->drives[i], path))
            return 1;
    return 0;
}

static int FileBrowserHasExecutableExtension(const char *path)
{
    // The whole rest of the path after the last dot is compared, so "/x.com/readme" yields
    // ".com/readme" and does not count as executable.
    const char *dot = strrchr(path, '.');
    return dot && (!g_ascii_strcasecmp(dot, ".exe") || !g_ascii_strcasecmp(dot, ".com") ||
                   !g_ascii_strcasecmp(dot, ".bat"));
}

// The first match decides. A mounted directory is a drive before it is a directory, and a link to
// a directory is a directory because `status` describes the target, while other links stay links.
int FileBrowserObjectTypeWithLinkMode(FileBrowser *browser, const char *path,
                                      const struct stat *status, mode_t link_mode)
{
    if (path && FileBrowserIsDrive(browser, path))
        return FileBrowserTypeDrive;
    if (status && S_ISDIR(status->st_mode))
        return FileBrowserTypeDirectory;
    // A link mode of 0 means not known, so the entry is looked up here; callers that already have
    // it save this lstat.
    if (path && !link_mode) {
        struct stat link_status;
        if (lstat(path, &link_status) == 0)
            link_mode = link_status.st_mode;
    }
    if (S_ISLNK(link_mode))
        return FileBrowserTypeLink;
    mode_t mode = status ? status->st_mode : link_mode;
    if (S_ISFIFO(mode))
        return FileBrowserTypePipe;
    if (S_ISSOCK(mode))
        return FileBrowserTypeSocket;
    if (S_ISBLK(mode))
        return FileBrowserTypeBlockDevice;
    if (S_ISCHR(mode))
        return FileBrowserTypeCharDevice;
    // The extension is tested before the permission bits, so "setup.EXE" is executable even
    // without an execute bit.
    if (path && FileBrowserHasExecutableExtension(path))
        return FileBrowserTypeExecutable;
    if (S_ISREG(mode) && (mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
        return FileBrowserTypeExecutable;
    return FileBrowserTypeFile;
}

int FileBrowserObjectType(FileBrowser *browser, const char *path, const struct stat *status)
{
    return FileBrowserObjectTypeWithLinkMode(browser, path, status, 0);
}

// Appends an icon, owned by the browser, at the next type index. The toplevel must already have
// its window, because the pixmap is made for it.
FileBrowserIcon *FileBrowserAddIcon(FileBrowser *browser, GUIXpm xpm, const char *kind)
{
    if (!browser || !xpm || !browser->toplevel || !browser->toplevel->window)
        return nullptr;
    FileBrowserIcon *empty = nullptr;
    if (!GrowArrayAppend(&browser->icons, &browser->icon_count, empty)) {
        browser->icon_count = 0;
        return nullptr;
    }
    GtkStyle *style = gtk_widget_get_style(browser->toplevel);
    FileBrowserIcon *icon = g_new0(FileBrowserIcon, 1);
    icon->pixmap = XpmPixmapNew(browser->toplevel->window, &icon->mask,
                                style ? &style->bg[GTK_STATE_NORMAL] : nullptr, xpm);
    // Without a pixmap the size stays 0 x 0 and the slot is still used, so later icons keep their
    // index; measuring then leaves no room for an icon.
    if (icon->pixmap)
        gdk_drawable_get_size(icon->pixmap, &icon->width, &icon->height);
    icon->kind = g_strdup(kind);
    browser->icons[browser->icon_count - 1] = icon;
    return icon;
}

FileBrowserIcon *FileBrowserGetIcon(FileBrowser *browser, int type)
{
    if (!browser || type < 0 || type >= browser->icon_count)
        return nullptr;
    return browser->icons[type];
}

// Returns null outside 0 to object_count - 1, so callers can pass -1, or the last index of an
// empty listing, unchecked.
FileBrowserObject *FileBrowserGetObject(FileBrowser *browser, int index)
{
    if (!browser || index < 0 || index >= browser->object_count)
        return nullptr;
    return browser->objects[index];
}

/* "~" stands for the home directory; what follows it is taken as a name inside it. */
static char *FileBrowserExpandHome(FileBrowser *browser, const char *path)
{
    // "~/docs" gives "docs" inside the home directory, while "~" and "~/" leave nothing and give
    // the home directory itself.
    const char *rest = path + 1;
    while (*rest == '/')
        rest++;
    const char *home = browser->home ? browser->home : "/";
    if (!*rest)
        return g_strdup(home);
    const char *joined = PathJoin(home, rest);
    return joined ? g_strdup(joined) : nullptr;
}

// Takes over `path`: it is either handed back or freed and replaced. Null means the joined path
// could not be formed, and the argument is gone then too.
static char *FileBrowserMakeAbsolute(char *path)
{
    if (PathIsAbsolute(path))
        return path;
    char cwd[PATH_MAX];
    const char *base = getcwd(cwd, sizeof cwd) ? cwd : "/";
    const char *joined = PathJoin(base, path);
    g_free(path);
    return joined ? g_strdup(joined) : nullptr;
}

/* The directory that `path` names after the location rules, or null when the path cannot
 * be formed without cutting it. New string, g_free. */
static char *FileBrowserNormalizeLocation(FileBrowser *browser, const char *path)
{
    char *result = nullptr;
    if (!strcmp(path, "."))
        result = g_strdup(browser->location ? browser->location : "/");
    else if (!strcmp(path, ".."))
        result = g_strdup(browser->location ? PathParent(browser->location) : "/");
    else if (path[0] == '~')
        result = FileBrowserExpandHome(browser, path);
    else
        result = g_strdup(path);
    if (!result || !(result = FileBrowserMakeAbsolute(result)))
        return nullptr;
    // Anything that is not a directory stands for its parent, so the path of a file opens the
    // directory that holds it.
    if (!PathIsDirectory(result)) {
        const char *parent = PathParent(result);
        g_free(result);
        if (!parent)
            return nullptr;
        result = g_strdup(parent);
    }
    // "/usr/lib//" becomes "/usr/lib", while the length test keeps "/" whole. The caller compares
    // locations as strings and relies on this one spelling.
    size_t length = strlen(result);
    while (length > 1 && result[length - 1] == '/')
        result[--length] = '\0';
    return result;
}

char *FileBrowserShortPath(const char *path)
{
    char *shown = FileBrowserDisplayText(path);
    if (!shown || g_utf8_strlen(shown, -1) <= 25)
        return shown;
    // At most 25 characters are shown: three dots and the last 22. A text of 30 characters is cut
    // at offset 8. The count is in characters, not bytes, so no UTF-8 sequence is split.
    char *tail =
        g_strdup_printf("...%s", g_utf8_offset_to_pointer(shown, g_utf8_strlen(shown, -1) - 22));
    g_free(shown);
    return tail;
}

/* A row for `path` with the icon of its type; `open` shows a directory as an open folder. */
static void FileBrowserAddLocationRow(FileBrowser *browser, const char *path, int open)
{
    FileBrowserIcon *icon = nullptr;
    struct stat status;
    if (stat(path, &status) == 0) {
        int type = FileBrowserObjectType(browser, path, &status);
        if (open && type == FileBrowserTypeDirectory)
            type = FileBrowserTypeDirectoryOpen;
        icon = FileBrowserGetIcon(browser, type);
    }
    // The text may be shortened, so the row also carries the full path as its data, with g_free to
    // release it. A path that stat cannot read still gets a row, without an icon.
    g_autofree char *text = FileBrowserShortPath(path);
    PopupListAppendWithIcon(browser->location_list, text, icon ? icon->pixmap : nullptr,
                            icon ? icon->mask : nullptr, g_strdup(path), g_free);
}

static void FileBrowserUpdateLocationList(FileBrowser *browser)
{
    if (!browser || !browser->location_list)
        return;
    FileBrowserSetBusy(browser, 1);
    PopupListClear(browser->location_list);
    if (browser->location) {
        g_autofree char *copy = g_strdup(browser->location);
        FileBrowserAddLocationRow(browser, copy, 1);
        char *slash;
        // Cuts one component per turn: "/usr/local/lib" gives rows for "/usr/local" and "/usr",
        // then stops because the only slash left is the first character.
        while ((slash = strrchr(copy, '/')) && slash > copy) {
            *slash = '\0';
            FileBrowserAddLocationRow(browser, copy, 0);
        }
        slash = strchr(copy, '/');
        // After the loop "/usr" is left and is cut to "/" for the root's row. For the location "/"
        // nothing follows the slash, so the root is not listed twice.
        if (slash && slash[1]) {
            slash[1] = '\0';
            FileBrowserAddLocationRow(browser, copy, 0);
        }
    }
    FileBrowserIcon *drive_icon = FileBrowserGetIcon(browser, FileBrowserTypeDrive);
    for (int i = 0; i < browser->drive_count; i++) {
        const char *drive = browser->drives[i];
        // The rows of the location already end in the root.
        if (!drive || !strcmp(drive, "/"))
            continue;
        g_autofree char *text = FileBrowserShortPath(drive);
        PopupListAppendWithIcon(browser->location_list, text,
                                drive_icon ? drive_icon->pixmap : nullptr,
                                drive_icon ? drive_icon->mask : nullptr, g_strdup(drive), g_free);
    }
    FileBrowserSetBusy(browser, 0);
}

// Changes the directory shown. A path that cannot be normalised leaves all as it was, and one that
// leads to the present location does not read it again; FileBrowserRefresh does that.
void FileBrowserSetLocation(FileBrowser *browser, const char *path)
{
    if (!browser || !path || path == browser->location)
        return;
    char *location = FileBrowserNormalizeLocation(browser, path);
    if (!location)
        return;
    if (browser->location && !strcmp(location, browser->location)) {
        g_free(location);
        return;
    }
    g_free(browser->location);
    // Stored before the calls below, which all work from the browser and not from `path`.
    browser->location = location;
    if (browser->name_entry)
        gtk_entry_set_text(GTK_ENTRY(browser->name_entry), "");
    FileBrowserListDirectory(browser, nullptr);
    FileBrowserUpdateLocationList(browser);
    FileBrowserDrawLocation(browser);
    FileBrowserAccessibleLocation(browser);
}

/* Sets the scroll bar's value clamped to its range and announces it, which redraws. */
static void FileBrowserSetScroll(GtkWidget *scrollbar, int value)
{
    GtkAdjustment *adjustment = FileBrowserAdjustment(scrollbar);
    if (!adjustment)
        return;
    // The upper limit is applied before the lower one. With an upper of 100 and a page of 300 the
    // top is -200, and the second test brings the value back to the lower bound.
    double top = adjustment->upper - adjustment->page_size;
    double clamped = value;
    if (clamped > top)
        clamped = top;
    if (clamped < adjustment->lower)
        clamped = adjustment->lower;
    adjustment->value = clamped;
    gtk_adjustment_value_changed(adjustment);
}

void FileBrowserRefresh(GtkWidget *widget, gpointer data)
{
    (void)widget;
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!browser)
        return;
    FileBrowserSetBusy(browser, 1);
    // Setting the scroll bars for a new listing resets their values to 0, so the offsets are read
    // first. They are clamped when put back, as the listing may have become shorter.
    int horizontal = FileBrowserScrollOffset(browser->hscrollbar);
    int vertical = FileBrowserScrollOffset(browser->vscrollbar);
    FileBrowserUpdateLocationList(browser);
    FileBrowserListDirectory(browser, nullptr);
    FileBrowserSetScroll(browser->hscrollbar, horizontal);
    FileBrowserSetScroll(browser->vscrollbar, vertical);
    FileBrowserSetBusy(browser, 0);
}

// Scrolls so that the object's middle lies at `fraction` of the window, 0 being the top or left
// edge and 1 the far one. An object at y 500 of height 20, in a window 300 high with fraction 0.5,
// gives 500 + 10 - 150 = 360.
void FileBrowserScrollToObject(FileBrowser *browser, int index, float fraction)
{
    if (!browser)
        return;
    int width = 0, height = 0;
    FileBrowserWindowSize(browser->list_area, &width, &height);
    FileBrowserObject *object = FileBrowserGetObject(browser, index);
    if (width <= 0 || height <= 0 || !object)
        return;
    // Written as a negation so that NaN becomes 0 too.
    if (!(fraction > 0))
        fraction = 0;
    if (fraction > 1)
        fraction = 1;
    // The one-column styles run downwards; the standard style fills columns from left to right and
    // so scrolls sideways.
    if (browser->listing_style == FileBrowserStyleVertical ||
        browser->listing_style == FileBrowserStyleDetailed)
        FileBrowserSetScroll(browser->vscrollbar,
                             object->y + object->height / 2 - int(height * fraction));
    else
        FileBrowserSetScroll(browser->hscrollbar,
                             object->x + object->width / 2 - int(width * fraction));
}

static int FileBrowserListHas(char **list, int count, const char *text)
{
    for (int i = 0; i < count; i++)
        if (!strcmp(list[i], text))
            return 1;
    return 0;
}

static int FileBrowserListAdd(char ***list, int *count, const char *text)
{
    /* The list ends in a null after its `*count` entries: the new slot holds the new end. */
    int slots = *count + 1;
    // With two entries, `slots` is 3: the new null goes to index 3, and the copy of `text` takes
    // index 2, where the old end was.
    char *end = nullptr;
    if (!GrowArrayAppend(list, &slots, end))
        return 0;
    (*list)[(*count)++] = g_strdup(text);
    return 1;
}

static int FileBrowserIsBlockDevice(const char *path)
{
    struct stat status;
    // The prefix is tested first, so file systems without a device, such as proc or tmpfs, are
    // turned down without a stat.
    return !strncmp(path, "/dev/", 5) && stat(path, &status) == 0 && S_ISBLK(status.st_mode);
}

// Returns the root followed by the mount points of block devices, ended by a null, or null without
// memory. `count` may be null; it is cleared at the start, so it reads 0 after a failure. The
// caller frees the list.
char **FileBrowserListDrives(int *count)
{
    int n = 0;
    char **drives = nullptr;
    if (count)
        *count = 0;
    if (!FileBrowserListAdd(&drives, &n, "/"))
        return nullptr;
    // Falls back to mtab where the kernel's table cannot be opened; with neither, the result is
    // the root alone.
    FILE *table = setmntent("/proc/self/mounts", "r");
    if (!table)
        table = setmntent("/etc/mtab", "r");
    struct mntent entry;
    char buffer[4096];
    while (table && getmntent_r(table, &entry, buffer, sizeof buffer)) {
        // The root is already in the list, and a directory mounted on more than once appears once.
        if (!FileBrowserIsBlockDevice(entry.mnt_fsname) ||
            FileBrowserListHas(drives, n, entry.mnt_dir))
            continue;
        // The entry's strings lie in `buffer`, which the next read overwrites, so the list keeps a
        // copy.
        if (!FileBrowserListAdd(&drives, &n, entry.mnt_dir)) {
            StrListFree(drives, n);
            endmntent(table);
            return nullptr;
        }
    }
    if (table)
        endmntent(table);
    if (count)
        *count = n;
    return drives;
}
