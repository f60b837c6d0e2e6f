#pragma once

#include <gtk/gtk.h>

#include "toolkit/gui.h"

/* Popup menus built one entry at a time, with accelerator texts and key names. */
enum {
    GUIMenuItemKindEntry = 0,
    GUIMenuItemKindCheck = 1,
    GUIMenuItemKindSeparator = 2,
    GUIMenuItemKindSubmenu = 3, /* made as an ordinary entry */
};

/* Called on activation with the entry's text label (ordinary entries) or the item itself
 * (check entries), and the caller's data. */
typedef void (*GUIMenuHandler)(GtkWidget *widget, gpointer data);

/* Attached to each item as its object data "GUIMenuItemParts", freed with the item. */
typedef struct GUIMenuItemParts {
    GtkWidget *item;
    GtkWidget *label;
    GtkWidget *pixmap;
} GUIMenuItemParts;

typedef struct GUIMenuClosure {
    GtkWidget *widget;
    gpointer data;
    GUIMenuHandler handler;
} GUIMenuClosure;

/* A new, empty GtkMenu, floating like gtk_menu_new's: an owner that does not attach it sinks it
 * (g_object_ref_sink) and drops that reference after gtk_widget_destroy. */
GtkWidget *GUIMenuNew(void);
/* Appends an entry of `kind` and returns its item, or null. `widget_rtn` receives the text
 * label (ordinary), the item (check) or the separator line. `key` 0 means no accelerator;
 * `accel_group` (may be null) receives the key with `mods`. */
GtkWidget *GUIMenuAppend(GtkWidget *menu, int kind, GtkAccelGroup *accel_group, GUIXpm icon,
                         const char *text, guint key, GdkModifierType mods, GtkWidget **widget_rtn,
                         gpointer data, GUIMenuHandler handler);
/* The shared constant name of a special key, or "Unknown". */
const char *GUIKeyName(guint key);
