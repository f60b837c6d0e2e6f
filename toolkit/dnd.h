#pragma once

#include <gtk/gtk.h>

/* One-call set-up of drag sources and drop targets with a shared drag icon. Handlers get the
 * standard arguments of the signal they are attached to, then the user data. */
typedef void (*GUIDNDBeginFunc)(GtkWidget *widget, GdkDragContext *context, gpointer data);
typedef void (*GUIDNDDataGetFunc)(GtkWidget *widget, GdkDragContext *context,
                                  GtkSelectionData *selection, guint info, guint time,
                                  gpointer data);
typedef void (*GUIDNDDataDeleteFunc)(GtkWidget *widget, GdkDragContext *context, gpointer data);
typedef void (*GUIDNDEndFunc)(GtkWidget *widget, GdkDragContext *context, gpointer data);
typedef void (*GUIDNDDataReceivedFunc)(GtkWidget *widget, GdkDragContext *context, gint x, gint y,
                                       GtkSelectionData *selection, guint info, guint time,
                                       gpointer data);

/* Makes `widget` (it needs a window of its own) a drag source started by `buttons`. */
void GUIDNDSetSrc(GtkWidget *widget, const GtkTargetEntry *targets, int ntargets,
                  GdkDragAction actions, GdkModifierType buttons, GUIDNDBeginFunc begin,
                  GUIDNDDataGetFunc data_get, GUIDNDDataDeleteFunc data_delete, GUIDNDEndFunc end,
                  gpointer data);
/* Makes `widget` a drop target. The pair (same_action, other_action) picks the action answered
 * to drags from this widget and from others: move/copy, move/move or copy/copy. */
void GUIDNDSetTar(GtkWidget *widget, const GtkTargetEntry *targets, int ntargets,
                  GdkDragAction actions, GdkDragAction same_action, GdkDragAction other_action,
                  GUIDNDDataReceivedFunc data_received, gpointer data);
/* The image that follows the pointer during every later drag; the caller keeps its
 * references to pixmap and mask. */
void GUIDNDSetIcon(GdkPixmap *pixmap, GdkBitmap *mask, int hot_x, int hot_y);
/* The local paths in dropped data, in order. With `uri_list` the data is a text/uri-list (CR LF
 * separated URIs, '#' comment lines); otherwise "file://" items separated by NULs or line
 * breaks, each counting from the first slash after its prefix. %XX escapes are decoded (an item
 * that does not decode cleanly is taken as it stands); other items are left out. New
 * NULL-terminated list (g_strfreev) of `count` paths; null (count 0) when memory runs out. */
char **GUIDNDFilePaths(const guchar *data, int length, int uri_list, int *count);
