/* The peer of the start-up benchmark: a bare GTK 2 program that maps one window of the main
 * window's size and runs the main loop. With the word "label" the window holds one label,
 * which adds the cost of bringing up fonts that any window with text pays. */
#include <gtk/gtk.h>

int main(int argc, char **argv)
{
    if (!gtk_init_check(&argc, &argv))
        return 1;
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Bare");
    gtk_widget_set_size_request(window, 350, 280);
    if (argc > 1 && g_str_equal(argv[1], "label")) {
        gtk_container_add(GTK_CONTAINER(window), gtk_label_new("Ready"));
        gtk_widget_show_all(window);
    }
    g_signal_connect(window, "delete_event", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show(window);
    gtk_main();
    return 0;
}
