#pragma once

#include <gtk/gtk.h>

/* A borderless popup window with a scrolled one-column list of text rows. PopupListMap shows
 * it beside a widget (or under the pointer), grabs input and runs a nested main loop until a
 * row is picked or the list is dismissed. */
typedef struct PopupList {
    int mapped;
    GtkWidget *window;
    GtkWidget *vbox;
    GtkWidget *scrolled_window;
    GtkWidget *vscrollbar; /* lent by scrolled_window */
    GtkWidget *hscrollbar; /* lent by scrolled_window */
    GtkWidget *clist;
    GtkWidget *opener; /* set only while shown, not owned */
    int run_level;
    char *result; /* owned; the text PopupListMap returned last */
    int pressed_inside;
    guint regrab_source; /* idle that takes the grabs again after a release */
    int destroy_pending; /* destroyed while shown: freed when the map returns */
} PopupList;

enum {
    PopupListPlaceCentered = 0,
    PopupListPlaceBottomAligned = 1,
    PopupListPlaceTopAligned = 2,
    PopupListPlaceAbove = 3,
    PopupListPlaceBelow = 4,
};

/* A new hidden list, released with PopupListDestroy; null when memory runs out. */
PopupList *PopupListNew(void);
/* Frees the list; during its own PopupListMap it ends the map, which then frees it and
 * returns null. */
void PopupListDestroy(PopupList *list);

/* Appends a row; `destroy` (may be null) releases `data` when the row is removed. */
void PopupListAppend(PopupList *list, const char *text, gpointer data, GDestroyNotify destroy);
void PopupListAppendWithIcon(PopupList *list, const char *text, GdkPixmap *pixmap, GdkBitmap *mask,
                             gpointer data, GDestroyNotify destroy);
void PopupListClear(PopupList *list);
/* Data of the first row whose text equals `text` exactly, or null. */
gpointer PopupListGetData(PopupList *list, const char *text);
int PopupListIsMapped(PopupList *list);
/* Ends the nested loop of a shown list. */
void PopupListUnmap(PopupList *list);

/* Shows the list and waits for the user. Returns the picked row's text or null; the text is
 * lent by the list and stays valid until its next map or its destruction. `rows` < 0 means
 * 10; `relative` and `opener` may be null. */
const char *PopupListMap(PopupList *list, const char *text, int rows, int placement,
                         GtkWidget *relative, GtkWidget *opener);

/* A 17 x 17 button (not shown) holding an arrow; `pressed` runs after the default handler. */
GtkWidget *PopupListNewArrowButton(GtkArrowType arrow_type, GtkShadowType shadow_type,
                                   void (*pressed)(GtkWidget *button, gpointer data),
                                   gpointer data);
