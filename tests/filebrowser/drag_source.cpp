/* Another program's drag source for the browser's drop tests. Its window offers text/plain
 * before text/uri-list, as file managers do, both holding the uri-list of the paths on its
 * command line (with --plain only text/plain). Once shown it prints "ready X Y", the screen
 * point to press on to start a drag, then "asked TARGET" for every drop's request, and runs
 * until it is killed. */

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

static gboolean DragSourceReady(gpointer data)
{
    GtkWidget *box = static_cast<GtkWidget *>(data);
    int x = 0, y = 0;
    gdk_window_get_origin(box->window, &x, &y);
    printf("ready %d %d\n", x + box->allocation.width / 2, y + box->allocation.height / 2);
    fflush(stdout);
    return FALSE;
}

static gboolean DragSourceMapped(GtkWidget *widget, GdkEvent *event, gpointer data)
{
    (void)widget;
    (void)event;
    g_timeout_add(100, DragSourceReady, data);
    return FALSE;
}

static void DragSourceDataGet(GtkWidget *widget, GdkDragContext *context,
                              GtkSelectionData *selection, guint info, guint time, gpointer data)
{
    (void)widget;
    (void)context;
    (void)info;
    (void)time;
    const char *uris = static_cast<const char *>(data);
    char *target = gdk_atom_name(gtk_selection_data_get_target(selection));
    printf("asked %s\n", target);
    fflush(stdout);
    g_free(target);
    gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                           reinterpret_cast<const guchar *>(uris), int(strlen(uris)));
}

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    int plain_only = argc > 1 && !strcmp(argv[1], "--plain");
    GString *uris = g_string_new(nullptr);
    for (int i = plain_only ? 2 : 1; i < argc; i++) {
        char *uri = g_filename_to_uri(argv[i], nullptr, nullptr);
        if (uri)
            g_string_append_printf(uris, "%s\r\n", uri);
        g_free(uri);
    }
    GtkTargetEntry targets[] = {
        {const_cast<gchar *>("text/plain"), 0, 0},
        {const_cast<gchar *>("text/uri-list"), 0, 1},
    };
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Drag source");
    gtk_window_move(GTK_WINDOW(window), 700, 100);
    gtk_window_set_default_size(GTK_WINDOW(window), 160, 100);
    GtkWidget *box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("Drag me"));
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, plain_only ? 1 : 2, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(DragSourceDataGet), uris->str);
    g_signal_connect(window, "map-event", G_CALLBACK(DragSourceMapped), box);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
