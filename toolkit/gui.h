#pragma once

#include <gtk/gtk.h>

/* XPM images are arrays of constant strings: header, colours, then pixel rows. */
typedef const char **GUIXpm;

/* Starts Pango's reading of the font configuration, which the first text waits for, so that it
 * runs beside whatever the caller does next (GTK's own start-up, building windows). Call it
 * before gtk_init: the font map it makes is the one GDK's contexts use. */
void GUIStartFonts(void);

/* Asks the window manager for these decorations and functions of a top-level `window`: what
 * gdk_window_set_decorations and gdk_window_set_functions ask for, written as one property
 * without reading the earlier value back (which costs those two a round trip each). */
void GUISetWMFrame(GdkWindow *window, GdkWMDecoration decorations, GdkWMFunction functions);

/* Makes the XPM the window manager's icon of `window`; the window keeps pixmap and mask. */
void GUISetWMIcon(GdkWindow *window, GUIXpm xpm);

/* A new GtkPixmap widget (not shown) from the XPM, or an invisible 20 x 20 placeholder for a
 * null XPM; null when there is no root window or the XPM cannot be converted. */
GtkWidget *GUIPixmapNew(GUIXpm xpm);

/* The window's origin in screen coordinates; (0, 0) for null or the root window. */
void GUIGetRootPosition(GdkWindow *window, int *x, int *y);

/* Sets the tip of `widget` on the one shared tooltips object. A button that shows no text
 * of its own takes the tip as its accessible name. */
void GUISetTip(GtkWidget *widget, const char *text);
/* Gives `widget` the name that assistive technology reads for it (copied). */
void GUISetAccessibleName(GtkWidget *widget, const char *name);
/* Names a control after the label shown beside it, without the label's closing colon. */
void GUISetAccessibleNameFromLabel(GtkWidget *widget, const char *text);

/* New buttons (not shown) holding an image and/or a label in a box: orientation 1 a
 * horizontal box, any other value a vertical one. */
GtkWidget *GUIButtonNew(GUIXpm xpm, const char *text, GtkWidget **label_rtn, int orientation);
GtkWidget *GUIButtonPixmapLabel(GUIXpm xpm, const char *text, GtkWidget **label_rtn);
GtkWidget *GUIButtonPixmap(GUIXpm xpm);
GtkWidget *GUIToggleButtonNew(GUIXpm xpm, const char *text, GtkWidget **label_rtn, int orientation);
GtkWidget *GUIToggleButtonPixmap(GUIXpm xpm);

/* A one-row GtkTable (not shown): icon, label, entry and, when `browse_rtn` is given, a browse
 * button. Out parameters are set to null first, then to the widgets created. */
GtkWidget *GUIPromptBarNew(GUIXpm xpm, const char *text, GtkWidget **label_rtn,
                           GtkWidget **entry_rtn, GtkWidget **browse_rtn);
GtkWidget *GUIPromptBar(GUIXpm xpm, const char *text, GtkWidget **label_rtn, GtkWidget **entry_rtn);
GtkWidget *GUIPromptBarBrowse(GUIXpm xpm, const char *text, GtkWidget **label_rtn,
                              GtkWidget **entry_rtn, GtkWidget **browse_rtn, gpointer data,
                              void (*clicked)(GtkWidget *button, gpointer data));

/* A "key_press_event" handler for a GtkWindow: GTK 2 offers a key to the window's accelerators
 * before its focused widget; with this handler the focused widget answers first, a focused
 * button also its activation keys (space, Return, Enter), and the accelerators get the rest. */
gboolean GUIWindowKeyFocusFirst(GtkWidget *widget, GdkEventKey *event, gpointer data);

/* A realized, borderless popup window (not shown) that takes key events; the window manager
 * gives it no decorations and no functions. */
GtkWidget *GUIPopupWindowNew(void);
/* Empties `*field`, then destroys the widget it held (if any): handlers that run during the
 * destruction already see the field empty. */
void GUIDestroyWidget(GtkWidget **field);
