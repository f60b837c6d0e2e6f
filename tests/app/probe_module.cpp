/* A GTK module the process tests load into the real program (--gtk-module=...). Once the
 * window titled "Brelvo" is mapped, its status line (the last label) reads "Ready" and the
 * main loop runs, or after five seconds, it writes to the file named by BRELVO_PROBE_OUT the
 * window's X id, the texts of its prompt bars and labels and the places of its buttons in
 * tree order, one line each. From then on, with BRELVO_PROBE_STATUS set, every text the status
 * line shows is appended to that file. */

#include <gdk/gdkx.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

gint64 probe_start;

/* The text of the first label or entry among the table's children. */
std::string ProbeCellText(GtkWidget *table, GType type)
{
    std::string text;
    bool found = false;
    GList *children = gtk_container_get_children(GTK_CONTAINER(table));
    for (GList *l = children; l && !found; l = l->next) {
        GtkWidget *child = GTK_WIDGET(l->data);
        if (GTK_IS_BOX(child)) {
            GList *inner = gtk_container_get_children(GTK_CONTAINER(child));
            if (inner && G_TYPE_CHECK_INSTANCE_TYPE(inner->data, type))
                child = GTK_WIDGET(inner->data);
            g_list_free(inner);
        }
        if (!G_TYPE_CHECK_INSTANCE_TYPE(child, type))
            continue;
        found = true;
        text = GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child))
                                   : gtk_entry_get_text(GTK_ENTRY(child));
    }
    g_list_free(children);
    return text;
}

/* "kind<TAB>x<TAB>y<TAB>width<TAB>height" of a widget in its window. */
std::string ProbePlace(const char *kind, GtkWidget *widget)
{
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &x, &y);
    return std::string(kind) + "\t" + std::to_string(x) + "\t" + std::to_string(y) + "\t" +
           std::to_string(widget->allocation.width) + "\t" +
           std::to_string(widget->allocation.height) + "\n";
}

/* Prompt bars (tables) give "prompt<TAB>label<TAB>entry", followed by the place of their browse
 * button as "browse..."; other labels "label<TAB>text"; buttons outside the prompt bars
 * "button<TAB>x<TAB>y<TAB>width<TAB>height" in the window. */
void ProbeCollect(GtkWidget *widget, std::string *lines, std::string *last_label,
                  GtkWidget **status)
{
    if (GTK_IS_TABLE(widget)) {
        *lines += "prompt\t" + ProbeCellText(widget, GTK_TYPE_LABEL) + "\t" +
                  ProbeCellText(widget, GTK_TYPE_ENTRY) + "\n";
        GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList *l = children; l; l = l->next)
            if (GTK_IS_BUTTON(l->data))
                *lines += ProbePlace("browse", GTK_WIDGET(l->data));
        g_list_free(children);
        return;
    }
    if (GTK_IS_LABEL(widget)) {
        *last_label = gtk_label_get_text(GTK_LABEL(widget));
        *status = widget;
        *lines += "label\t" + *last_label + "\n";
    }
    if (GTK_IS_BUTTON(widget)) {
        *lines += ProbePlace("button", widget);
        return;
    }
    if (!GTK_IS_CONTAINER(widget))
        return;
    GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList *l = children; l; l = l->next)
        ProbeCollect(GTK_WIDGET(l->data), lines, last_label, status);
    g_list_free(children);
}

GtkWidget *ProbeMainWindow()
{
    GtkWidget *found = nullptr;
    GList *windows = gtk_window_list_toplevels();
    for (GList *l = windows; l; l = l->next) {
        const char *title = gtk_window_get_title(GTK_WINDOW(l->data));
        if (title && g_str_equal(title, "Brelvo") && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
            found = GTK_WIDGET(l->data);
    }
    g_list_free(windows);
    return found;
}

/* Appends each new text of the status line to the file named by BRELVO_PROBE_STATUS. */
void ProbeStatusChanged(GObject *label, GParamSpec *, gpointer)
{
    FILE *file = fopen(g_getenv("BRELVO_PROBE_STATUS"), "a");
    if (!file)
        return;
    fprintf(file, "%s\n", gtk_label_get_text(GTK_LABEL(label)));
    fclose(file);
}

gboolean ProbeRun(gpointer)
{
    const char *out = g_getenv("BRELVO_PROBE_OUT");
    if (!out)
        return FALSE;
    bool late = g_get_monotonic_time() - probe_start > 5 * G_USEC_PER_SEC;
    GtkWidget *window = ProbeMainWindow();
    if (!window)
        return late ? FALSE : TRUE;
    std::string lines, last_label;
    GtkWidget *status = nullptr;
    ProbeCollect(window, &lines, &last_label, &status);
    /* Start-up also pumps events before the main loop runs; wait for the loop itself. */
    if ((last_label != "Ready" || gtk_main_level() < 1) && !late)
        return TRUE;
    lines = "xid\t" + std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(window))) + "\n" + lines;
    std::string partial = std::string(out) + ".part";
    if (g_file_set_contents(partial.c_str(), lines.c_str(), -1, nullptr))
        g_rename(partial.c_str(), out);
    if (status && g_getenv("BRELVO_PROBE_STATUS"))
        g_signal_connect(status, "notify::label", G_CALLBACK(ProbeStatusChanged), nullptr);
    return FALSE;
}

} // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint *, gchar ***)
{
    probe_start = g_get_monotonic_time();
    g_timeout_add(20, ProbeRun, nullptr);
}
