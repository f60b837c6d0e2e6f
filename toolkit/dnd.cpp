#include "toolkit/dnd.h"

#include <cstdio>
#include <cstring>

#include "platform/grow_array.h"

/* The image that follows the pointer during drags; made on first use, never destroyed. */
struct GUIDNDIcon {
    GtkWidget *window;
    GtkWidget *pixmap_widget;
    int hot_x;
    int hot_y;
    int width;
    int height;
};

/* Actions answered to drags from the target widget itself and from other widgets. */
struct GUIDNDActionPair {
    GdkDragAction same_widget;
    GdkDragAction other_widget;
};

static GUIDNDIcon dnd_icon;
static GUIDNDActionPair dnd_copy_copy, dnd_move_copy, dnd_move_move;
static bool dnd_pairs_filled;

/* Sets the shared icon. The caller's begin handler, connected after this one, still runs:
 * GTK 2 puts its default icon on a drag only when no handler has set one. */
static void GUIDNDBegin(GtkWidget *widget, GdkDragContext *context, gpointer data)
{
    (void)widget;
    (void)data;
    if (dnd_icon.window && context)
        gtk_drag_set_icon_widget(context, dnd_icon.window, dnd_icon.hot_x, dnd_icon.hot_y);
}

/* Removes any drop mark a list kept from the drag. */
static void GUIDNDEnd(GtkWidget *widget, GdkDragContext *context, gpointer data)
{
    (void)context;
    (void)data;
    if (!widget || !gtk_widget_is_sensitive(widget) || !GTK_IS_CLIST(widget))
        return;
    GTK_CLIST_UNSET_FLAG(GTK_CLIST(widget), CLIST_DRAW_DRAG_LINE);
    GTK_CLIST_UNSET_FLAG(GTK_CLIST(widget), CLIST_DRAW_DRAG_RECT);
    gtk_widget_queue_draw(widget);
}

static bool GUIDNDHasWindow(GtkWidget *widget, const char *who)
{
    if (gtk_widget_get_has_window(widget))
        return true;
    fprintf(stderr, "%s(): Widget does not have window.\n", who);
    return false;
}

void GUIDNDSetSrc(GtkWidget *widget, const GtkTargetEntry *targets, int ntargets,
                  GdkDragAction actions, GdkModifierType buttons, GUIDNDBeginFunc begin,
                  GUIDNDDataGetFunc data_get, GUIDNDDataDeleteFunc data_delete, GUIDNDEndFunc end,
                  gpointer data)
{
    if (!widget || !targets || ntargets <= 0)
        return;
    if (!GUIDNDHasWindow(widget, "GUIDNDSetSrc"))
        return;
    gtk_drag_source_set(widget, buttons, targets, ntargets, actions);
    g_signal_connect(widget, "drag_begin", G_CALLBACK(GUIDNDBegin), nullptr);
    if (begin)
        g_signal_connect_after(widget, "drag_begin", G_CALLBACK(begin), data);
    if (data_get)
        g_signal_connect_after(widget, "drag_data_get", G_CALLBACK(data_get), data);
    if (data_delete)
        g_signal_connect_after(widget, "drag_data_delete", G_CALLBACK(data_delete), data);
    if (end)
        g_signal_connect_after(widget, "drag_end", G_CALLBACK(end), data);
    g_signal_connect_after(widget, "drag_end", G_CALLBACK(GUIDNDEnd), nullptr);
}

/* The action answered: a drag offering exactly one action gets it; otherwise the wanted
 * one when it is offered, else none. */
static GdkDragAction GUIDNDAnswer(GdkDragAction offered, GdkDragAction wanted)
{
    if (offered == GDK_ACTION_MOVE || offered == GDK_ACTION_COPY || offered == GDK_ACTION_LINK)
        return offered;
    return (offered & wanted) ? wanted : GdkDragAction(0);
}

/* The row of a list under y (in the list's widget window), or -1. */
static int GUIDNDListRowAt(GtkCList *clist, int x, int y)
{
    int top = clist->internal_allocation.y;
    if (GTK_CLIST_SHOW_TITLES(clist))
        top += clist->column_title_area.height;
    int row = -1, column = -1;
    if (!gtk_clist_get_selection_info(clist, x - clist->internal_allocation.x, y - top, &row,
                                      &column))
        return -1;
    return row;
}

static void GUIDNDMarkListRow(GtkWidget *widget, int x, int y)
{
    GtkCList *clist = GTK_CLIST(widget);
    GTK_CLIST_SET_FLAG(clist, CLIST_DRAW_DRAG_LINE);
    GTK_CLIST_SET_FLAG(clist, CLIST_DRAW_DRAG_RECT);
    int row = GUIDNDListRowAt(clist, x, y);
    if (row != clist->drag_highlight_row) {
        clist->drag_highlight_row = row;
        gtk_widget_queue_draw(widget);
    }
}

static gboolean GUIDNDMotion(GtkWidget *widget, GdkDragContext *context, gint x, gint y, guint time,
                             gpointer data)
{
    GUIDNDActionPair *pair = static_cast<GUIDNDActionPair *>(data);
    if (!widget || !context || !pair)
        return FALSE;
    bool same = gtk_drag_get_source_widget(context) == widget;
    GdkDragAction wanted = same ? pair->same_widget : pair->other_widget;
    gdk_drag_status(context, GUIDNDAnswer(context->actions, wanted), time);
    if (gtk_widget_is_sensitive(widget) && gtk_widget_get_can_focus(widget) &&
        !gtk_widget_has_focus(widget))
        gtk_widget_grab_focus(widget);
    if (GTK_IS_CLIST(widget))
        GUIDNDMarkListRow(widget, x, y);
    return FALSE;
}

static gboolean GUIDNDDrop(GtkWidget *widget, GdkDragContext *context, gint x, gint y, guint time,
                           gpointer data)
{
    (void)widget;
    (void)context;
    (void)x;
    (void)y;
    (void)time;
    (void)data;
    return FALSE;
}

static void GUIDNDReceived(GtkWidget *widget, GdkDragContext *context, gint x, gint y,
                           GtkSelectionData *selection, guint info, guint time, gpointer data)
{
    (void)widget;
    (void)context;
    (void)x;
    (void)y;
    (void)selection;
    (void)info;
    (void)time;
    (void)data;
}

static void GUIDNDFillPairs(void)
{
    if (dnd_pairs_filled)
        return;
    dnd_copy_copy = {GDK_ACTION_COPY, GDK_ACTION_COPY};
    dnd_move_copy = {GDK_ACTION_MOVE, GDK_ACTION_COPY};
    dnd_move_move = {GDK_ACTION_MOVE, GDK_ACTION_MOVE};
    dnd_pairs_filled = true;
}

static GUIDNDActionPair *GUIDNDPickPair(GdkDragAction same, GdkDragAction other)
{
    if (same == GDK_ACTION_MOVE && other == GDK_ACTION_COPY)
        return &dnd_move_copy;
    if (same == GDK_ACTION_MOVE && other == GDK_ACTION_MOVE)
        return &dnd_move_move;
    if (same == GDK_ACTION_COPY && other == GDK_ACTION_COPY)
        return &dnd_copy_copy;
    return nullptr;
}

void GUIDNDSetTar(GtkWidget *widget, const GtkTargetEntry *targets, int ntargets,
                  GdkDragAction actions, GdkDragAction same_action, GdkDragAction other_action,
                  GUIDNDDataReceivedFunc data_received, gpointer data)
{
    if (!widget || !targets || ntargets <= 0)
        return;
    if (!GUIDNDHasWindow(widget, "GUIDNDSetTar"))
        return;
    gtk_drag_dest_set(widget, GTK_DEST_DEFAULT_ALL, targets, ntargets, actions);
    GUIDNDFillPairs();
    GUIDNDActionPair *pair = GUIDNDPickPair(same_action, other_action);
    /* GtkCList's own motion handler ends the emission, so lists see the motion first. */
    if (GTK_IS_CLIST(widget))
        g_signal_connect(widget, "drag_motion", G_CALLBACK(GUIDNDMotion), pair);
    else
        g_signal_connect_after(widget, "drag_motion", G_CALLBACK(GUIDNDMotion), pair);
    g_signal_connect_after(widget, "drag_drop", G_CALLBACK(GUIDNDDrop), nullptr);
    g_signal_connect_after(widget, "drag_data_received", G_CALLBACK(GUIDNDReceived), nullptr);
    if (data_received)
        g_signal_connect_after(widget, "drag_data_received", G_CALLBACK(data_received), data);
}

void GUIDNDSetIcon(GdkPixmap *pixmap, GdkBitmap *mask, int hot_x, int hot_y)
{
    if (!pixmap)
        return;
    if (!dnd_icon.window) {
        dnd_icon.window = gtk_window_new(GTK_WINDOW_POPUP);
        gtk_widget_realize(dnd_icon.window);
        dnd_icon.pixmap_widget = gtk_pixmap_new(pixmap, mask);
        gtk_container_add(GTK_CONTAINER(dnd_icon.window), dnd_icon.pixmap_widget);
        gtk_widget_show(dnd_icon.pixmap_widget);
    } else {
        gtk_pixmap_set(GTK_PIXMAP(dnd_icon.pixmap_widget), pixmap, mask);
    }
    dnd_icon.hot_x = hot_x;
    dnd_icon.hot_y = hot_y;
    gdk_drawable_get_size(pixmap, &dnd_icon.width, &dnd_icon.height);
    gtk_widget_set_size_request(dnd_icon.window, dnd_icon.width, dnd_icon.height);
    gdk_window_set_back_pixmap(dnd_icon.window->window, pixmap, FALSE);
    gtk_widget_shape_combine_mask(dnd_icon.window, mask, 0, 0);
}

/* ---- Dropped file lists ---- */

/* Adds `path` (taken; null adds nothing) to the list being built; false, with `path` freed,
 * when the list cannot grow. */
static bool GUIDNDAddPath(char ***paths, int *count, char *path)
{
    if (!path || GrowArrayAppend(paths, count, path))
        return true;
    g_free(path);
    return false;
}

/* Ends the list with its null. A list that could not take every path is freed whole and
 * null is returned: a drop is taken complete or not at all. */
static char **GUIDNDEndPaths(char **paths, int count, bool complete)
{
    if (complete && GrowArrayAppend(&paths, &count, static_cast<char *>(nullptr)))
        return paths;
    for (int i = 0; i < count; i++)
        g_free(paths[i]);
    g_free(paths);
    return nullptr;
}

static char **GUIDNDUriListPaths(const char *text)
{
    char **paths = nullptr;
    int count = 0;
    bool complete = true;
    g_auto(GStrv) uris = g_uri_list_extract_uris(text);
    for (int i = 0; complete && uris && uris[i]; i++)
        complete = GUIDNDAddPath(&paths, &count, g_filename_from_uri(uris[i], nullptr, nullptr));
    return GUIDNDEndPaths(paths, count, complete);
}

/* The path of one "file://" item of [start, end), or null. */
static char *GUIDNDItemPath(const char *start, const char *end)
{
    if (end - start <= 7 || g_ascii_strncasecmp(start, "file://", 7) != 0)
        return nullptr;
    const char *slash = static_cast<const char *>(memchr(start + 7, '/', size_t(end - start - 7)));
    if (!slash)
        return nullptr;
    char *raw = g_strndup(slash, size_t(end - slash));
    /* "/" stays escaped: no name holds one. */
    char *decoded = g_uri_unescape_string(raw, "/");
    if (!decoded)
        return raw;
    g_free(raw);
    return decoded;
}

static int GUIDNDIsItemEnd(char c)
{
    return c == '\0' || c == '\r' || c == '\n';
}

static char **GUIDNDItemPaths(const char *bytes, int length)
{
    char **paths = nullptr;
    int count = 0;
    bool complete = true;
    for (int at = 0; complete && at < length;) {
        if (GUIDNDIsItemEnd(bytes[at])) {
            at++;
            continue;
        }
        int end = at;
        while (end < length && !GUIDNDIsItemEnd(bytes[end]))
            end++;
        complete = GUIDNDAddPath(&paths, &count, GUIDNDItemPath(bytes + at, bytes + end));
        at = end;
    }
    return GUIDNDEndPaths(paths, count, complete);
}

char **GUIDNDFilePaths(const guchar *data, int length, int uri_list, int *count)
{
    int none = 0;
    int *counted = count ? count : &none;
    *counted = 0;
    if (!data || length <= 0)
        return nullptr;
    char **paths;
    if (uri_list) {
        /* The list is parsed from a terminated copy; without memory for it nothing is dropped. */
        g_autofree char *text = static_cast<char *>(g_try_malloc(size_t(length) + 1));
        if (!text)
            return nullptr;
        memcpy(text, data, size_t(length));
        text[length] = '\0';
        paths = GUIDNDUriListPaths(text);
    } else {
        paths = GUIDNDItemPaths(reinterpret_cast<const char *>(data), length);
    }
    *counted = paths ? int(g_strv_length(paths)) : 0;
    return paths;
}
