#pragma once

/* The file browser's record, its parts and the codes its modules share. Each module's
 * operations for the others are in its own header beside this one. */

#include <gtk/gtk.h>
#include <sys/stat.h>

#include "filebrowser/file_browser.h"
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
    /* Window and widgets. */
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
    GtkAccelGroup *accel_group;
    PopupList *location_list;

    /* Cursors: the busy watch and the column boundary's double arrow. */
    int busy_count;
    GdkCursor *busy_cursor;
    GdkCursor *resize_cursor;

    /* Location and listing: the current directory, its objects and their placement. */
    char *location;
    char *home;
    char **drives;
    int drive_count;
    FileBrowserObject **objects;
    int object_count;
    int object_capacity; /* slots in `objects`; it grows by doubling */
    int column_rows;
    int listing_style;
    int style_guard;
    int listing_serial; /* counts listings, so that accessibles know theirs */
    FileBrowserPlacement placement;
    FileBrowserColumn **columns;
    int column_count;
    int columns_dragged; /* a boundary was dragged since the detailed style was chosen */

    /* Selection and focus. */
    int focus_index;
    GList *selection; /* object indices as GINT_TO_POINTER, in selection order */
    GList *selection_last;
    int selection_serial; /* counts changes of the selection */

    /* The running query, its file type and its results. */
    int mapped;
    int run_level;
    int main_level; /* gtk_main_level() outside the running query */
    int response;
    int type_guard;
    /* type_pattern and type_name follow each other so that their pair reads like a
     * FileBrowserFileType. */
    char *type_pattern;
    char *type_name;
    char **results;
    int result_count;

    /* The rename or change-mode prompt's objects. */
    FileBrowserTarget *prompt_targets; /* owned */
    int prompt_target_count;

    /* Drawing resources and measuring caches. */
    GdkPixmap *back_buffer;
    FileBrowserIcon **icons;
    int icon_count;
    PangoLayout *layout;                     /* measures and draws texts in the list area's font */
    struct FileBrowserNameMeter *name_meter; /* owned; measures plain names in that font */
} FileBrowser;
