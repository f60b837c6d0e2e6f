#pragma once

/* The file browser's record and the operations its modules share. */

#include <gtk/gtk.h>
#include <sys/stat.h>

#include "filebrowser/file_browser.h"
#include "toolkit/gui.h"
#include "toolkit/popup_list.h"

/* Object type codes; a code is also the index of its icon. */
enum {
    FileBrowserTypeFile = 0,
    FileBrowserTypeDirectory = 1,
    FileBrowserTypeDirectoryOpen = 2,
    FileBrowserTypeDirectoryParent = 3,
    FileBrowserTypeDirectoryNoAccess = 4,
    FileBrowserTypeDirectoryHome = 5,
    FileBrowserTypeLink = 6,
    FileBrowserTypePipe = 7,
    FileBrowserTypeSocket = 8,
    FileBrowserTypeBlockDevice = 9,
    FileBrowserTypeCharDevice = 10,
    FileBrowserTypeExecutable = 11,
    FileBrowserTypeDrive = 12,
    FileBrowserTypeRoot = 13,
    FileBrowserTypeCount = 14,
};

enum {
    FileBrowserStyleStandard = 0,
    FileBrowserStyleVertical = 1,
    FileBrowserStyleDetailed = 2,
};

/* Column flags. */
enum {
    FileBrowserColumnEnabled = 0x200,
    FileBrowserColumnCanFocus = 0x800,
    FileBrowserColumnPressed = 0x1000,
    FileBrowserColumnCanDefault = 0x2000,
};

enum {
    FileBrowserAlignLeft = 0,
    FileBrowserAlignRight = 1,
    FileBrowserAlignCentre = 2,
};

typedef struct FileBrowserIcon {
    GdkPixmap *pixmap;
    GdkBitmap *mask;
    int width;
    int height;
    char *kind; /* owned */
} FileBrowserIcon;

typedef struct FileBrowserObject {
    char *name; /* owned */
    char *path; /* owned */
    int type;
    int x, y;
    int width, height;
    struct stat stat; /* zeros when it could not be read */
    mode_t link_mode; /* st_mode by lstat, 0 when not known yet */
    int selected;     /* mirrors membership in the browser's selection */
} FileBrowserObject;

/* An object an operation acts on, copied from the listing: where it was and what it was
 * (lstat's device and inode), so that a prompt's OK acts on that object or on nothing. */
typedef struct FileBrowserTarget {
    char *path; /* owned */
    char *name; /* owned */
    dev_t device;
    ino_t inode;
    int index; /* its place in the listing the prompt was opened over */
} FileBrowserTarget;

typedef struct FileBrowserColumn {
    int right;
    char *title; /* owned */
    int align;
    int flags;
    int dragging;
    int drag_x;
    int line_x;
} FileBrowserColumn;

/* Running values of the placement of one listing. */
typedef struct FileBrowserPlacement {
    int x, y;
    int widest;      /* widest cell of the current column */
    int count;       /* objects in the current column */
    int last_widest; /* widest cell of the last placed object's column */
} FileBrowserPlacement;

typedef struct FileBrowser {
    int mapped;
    int busy_count;
    GtkAccelGroup *accel_group;
    GdkCursor *busy_cursor;
    GdkCursor *resize_cursor;

    GtkWidget *toplevel;
    GtkWidget *main_vbox;
    GtkWidget *location_area;
    GtkWidget *location_button;
    GtkWidget *parent_button;
    GtkWidget *new_directory_button;
    GtkWidget *rename_button;
    GtkWidget *refresh_button;
    GtkWidget *standard_toggle;
    GtkWidget *vertical_toggle;
    GtkWidget *detailed_toggle;
    GtkWidget *header_area;
    GtkWidget *list_area;
    GtkWidget *vscrollbar;
    GtkWidget *hscrollbar;
    GtkWidget *menu;
    GtkWidget *name_entry;
    GtkWidget *type_combo;
    GtkWidget *ok_label;
    GtkWidget *ok_button;
    GtkWidget *cancel_label;
    GtkWidget *cancel_button;

    GdkPixmap *back_buffer;
    PopupList *location_list;
    char *location;

    int run_level;
    int response;
    int listing_style;
    int style_guard;

    FileBrowserColumn **columns;
    int column_count;

    int type_guard;
    /* type_pattern and type_name follow each other so that their pair reads like a
     * FileBrowserFileType. */
    char *type_pattern;
    char *type_name;

    char **results;
    int result_count;

    FileBrowserIcon **icons;
    int icon_count;

    char *home;
    char **drives;
    int drive_count;

    int focus_index;
    GList *selection; /* object indices as GINT_TO_POINTER, in selection order */
    GList *selection_last;

    FileBrowserObject **objects;
    int object_count;
    int column_rows;

    /* Kept by this implementation only. */
    int object_capacity;
    FileBrowserPlacement placement;
    PangoLayout *layout;                     /* measures and draws texts in the list area's font */
    struct FileBrowserNameMeter *name_meter; /* owned; measures plain names in that font */
    FileBrowserTarget *prompt_targets;       /* owned, of the prompt the browser shows */
    int prompt_target_count;
    int main_level;       /* gtk_main_level() outside the running query */
    int columns_dragged;  /* a boundary was dragged since the detailed style was chosen */
    int listing_serial;   /* counts listings, so that accessibles know theirs */
    int selection_serial; /* counts changes of the selection */
} FileBrowser;

/* The single browser record; null before FileBrowserCreate and after FileBrowserDestroy. The
 * first call after creation builds the (hidden) window, its widgets, icons and cursors. */
FileBrowser *FileBrowserGet(void);

/* ---- Window (file_browser_window.cpp) ---- */
int FileBrowserSetListingStyle(FileBrowser *browser, int style);
void FileBrowserSetBusy(FileBrowser *browser, int on);
/* `location`, lent; "/" without a browser. */
const char *FileBrowserGetLocation(FileBrowser *browser);
void FileBrowserGoToParent(GtkWidget *widget, gpointer data);
/* Drag data offered by the list: the selected paths as "file://" items (NUL-terminated each)
 * for "text/plain" and "STRING", a uri-list for "text/uri-list". New bytes, g_free. */
guchar *FileBrowserDragData(FileBrowser *browser, guint info, int *length);
/* What a drop of `paths` on the list (`on_list` 1) or on the name entry does. */
void FileBrowserDropPathsOn(FileBrowser *browser, char **paths, int count, int on_list);

/* ---- Listing and model (file_browser_listing.cpp) ---- */
void FileBrowserListDirectory(FileBrowser *browser, const char *pattern);
int FileBrowserObjectType(FileBrowser *browser, const char *path, const struct stat *status);
/* As FileBrowserObjectType with the mode lstat reported (0 to have it read here). */
int FileBrowserObjectTypeWithLinkMode(FileBrowser *browser, const char *path,
                                      const struct stat *status, mode_t link_mode);
int FileBrowserMatchType(const char *name, const char *path, const char *pattern);
FileBrowserIcon *FileBrowserAddIcon(FileBrowser *browser, GUIXpm xpm, const char *kind);
FileBrowserIcon *FileBrowserGetIcon(FileBrowser *browser, int type);
FileBrowserObject *FileBrowserAddObject(FileBrowser *browser, const char *name, const char *path,
                                        const struct stat *status);
FileBrowserObject *FileBrowserGetObject(FileBrowser *browser, int index);
void FileBrowserClearObjects(FileBrowser *browser);
/* The status of `path` following a symbolic link, and the mode of the link itself (lstat);
 * zeros for what cannot be read. */
void FileBrowserReadStatus(const char *path, struct stat *status, mode_t *link_mode);
void FileBrowserSetLocation(FileBrowser *browser, const char *path);
void FileBrowserRefresh(GtkWidget *widget, gpointer data);
void FileBrowserUpdateLocationList(FileBrowser *browser);
void FileBrowserScrollToObject(FileBrowser *browser, int index, float fraction);
/* "/" and the mount points of mounted block-device file systems; a StrListFree list. */
char **FileBrowserListDrives(int *count);
/* The text shown for a path in the location area and list: the path as shown (see
 * FileBrowserDisplayText), or "..." and its last 22 characters when it is longer than 25
 * characters. New string, g_free. */
char *FileBrowserShortPath(const char *path);

/* ---- Layout (file_browser_layout.cpp) ---- */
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
FileBrowserColumn *FileBrowserAddColumn(FileBrowser *browser, const char *title, int width);
/* Adds the detailed listing's four columns at their least widths. */
void FileBrowserAddDetailedColumns(FileBrowser *browser);
/* Widens each detailed column to its heading and widest cell in the list's font, unless the
 * user has dragged a boundary since the style was chosen. */
void FileBrowserSizeColumns(FileBrowser *browser);
/* Follows a change of the detailed columns' width with the horizontal scroll bar. */
void FileBrowserColumnsResized(FileBrowser *browser);
FileBrowserColumn *FileBrowserGetColumn(FileBrowser *browser, int index);
void FileBrowserClearColumns(FileBrowser *browser);
/* The adjustment of a scroll bar, or null; its value truncated, 0 without one. */
GtkAdjustment *FileBrowserAdjustment(GtkWidget *scrollbar);
int FileBrowserScrollOffset(GtkWidget *scrollbar);
/* Size of a widget's window, 0 x 0 without one. */
void FileBrowserWindowSize(GtkWidget *widget, int *width, int *height);
/* "rwxr-xr-x" for the mode's permission bits, into `text` (at least 10 bytes). */
void FileBrowserModeText(mode_t mode, char *text);

/* ---- Drawing (file_browser_draw.cpp) ---- */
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

/* ---- Input and selection (file_browser_input.cpp) ---- */
int FileBrowserSelectionHas(FileBrowser *browser, int index);
void FileBrowserSelectionAppend(FileBrowser *browser, int index);
void FileBrowserSelectionRemove(FileBrowser *browser, int index);
void FileBrowserSelectionClear(FileBrowser *browser);
/* The index in selection_last, -1 when the selection is empty. */
int FileBrowserSelectionLastIndex(FileBrowser *browser);
int FileBrowserHitTest(FileBrowser *browser, int x, int y);
int FileBrowserObjectVisibility(FileBrowser *browser, int index);
void FileBrowserMoveFocus(FileBrowser *browser, int index);
/* The selected objects' names joined with ',' in selection order, as the name entry shows
 * them; new string, g_free. */
char *FileBrowserSelectionNames(FileBrowser *browser);
void FileBrowserUpdateNameEntry(FileBrowser *browser);
void FileBrowserSetDragIcon(FileBrowser *browser, int index);
void FileBrowserOpenLocationList(GtkWidget *opener, gpointer data);
void FileBrowserSelectAll(GtkWidget *widget, gpointer data);
void FileBrowserUnselectAll(GtkWidget *widget, gpointer data);
void FileBrowserInvertSelection(GtkWidget *widget, gpointer data);
gboolean FileBrowserLocationEvent(GtkWidget *widget, GdkEvent *event, gpointer data);
gboolean FileBrowserHeadingEvent(GtkWidget *widget, GdkEvent *event, gpointer data);
gboolean FileBrowserListEvent(GtkWidget *widget, GdkEvent *event, gpointer data);
void FileBrowserScrolled(GtkAdjustment *adjustment, gpointer data);

/* ---- Accessibility (file_browser_accessible.cpp) ---- */
/* A drawing area for the list whose accessible lists the objects (see the module). */
GtkWidget *FileBrowserListAreaNew(void);
/* Tells assistive technology what changed in the listing, the selection and the focus object
 * since the last call; nothing while no accessible of the list exists. */
void FileBrowserAccessibleUpdate(FileBrowser *browser);
/* The location area's accessible is named by the current location. */
void FileBrowserAccessibleLocation(FileBrowser *browser);

/* ---- Query (file_browser_query.cpp) ---- */
void FileBrowserActivateName(GtkWidget *widget, gpointer data);
void FileBrowserConfirm(GtkWidget *widget, gpointer data);
void FileBrowserCancel(GtkWidget *widget, gpointer data);
void FileBrowserTypeChanged(GtkWidget *widget, gpointer data);
/* Shows the window and raises it; hides it. */
void FileBrowserMap(void);
void FileBrowserUnmap(void);

/* ---- Object operations (file_browser_operations.cpp) ---- */
void FileBrowserNewDirectory(GtkWidget *widget, gpointer data);
void FileBrowserStartRename(GtkWidget *widget, gpointer data);
void FileBrowserChangeMode(GtkWidget *widget, gpointer data);
void FileBrowserDelete(GtkWidget *widget, gpointer data);
/* Renames the object the rename prompt was opened over to `name` in the current location,
 * if it is still there; the value prompt's OK of FileBrowserStartRename. */
void FileBrowserRename(FileBrowser *browser, const char *name);
/* Gives the objects selected when the change-mode prompt opened, those still there, the octal
 * mode `text` (0 to 7777) and relists; the value prompt's OK of FileBrowserChangeMode. */
void FileBrowserApplyMode(FileBrowser *browser, const char *text);
/* Ends the browser's rename or change-mode prompt without acting and forgets its objects;
 * the listing the prompt was opened over is about to go. */
void FileBrowserEndPrompt(FileBrowser *browser);
