/* A GTK module the start-up benchmark loads into the program through GTK_MODULES, to see
 * from outside the program's own code when its status line first reads "Ready": the first
 * time a label with that text in the window titled "Brelvo" is exposed (just before GTK draws
 * it). It writes that moment, CLOCK_MONOTONIC in microseconds, as one line to the file
 * descriptor named by BRELVO_BENCH_READY_FD, and removes its hook. */

#include <gtk/gtk.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

namespace {

bool ProbeIsReadyLabel(GObject *object)
{
    if (!GTK_IS_LABEL(object) || !g_str_equal(gtk_label_get_text(GTK_LABEL(object)), "Ready"))
        return false;
    GtkWidget *toplevel = gtk_widget_get_toplevel(GTK_WIDGET(object));
    const char *title =
        GTK_IS_WINDOW(toplevel) ? gtk_window_get_title(GTK_WINDOW(toplevel)) : nullptr;
    return title && g_str_equal(title, "Brelvo");
}

gboolean ProbeExposed(GSignalInvocationHint *, guint count, const GValue *values, gpointer)
{
    if (count < 1 || !ProbeIsReadyLabel(static_cast<GObject *>(g_value_get_object(values))))
        return TRUE;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[32];
    int length = snprintf(line, sizeof line, "%lld\n",
                          static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
    const char *fd = g_getenv("BRELVO_BENCH_READY_FD");
    if (fd && write(atoi(fd), line, size_t(length)) != length)
        perror("ready_probe");
    return FALSE;
}

} // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint *, gchar ***)
{
    /* The signal exists once the widget class does; the reference keeps it for the run. */
    g_type_class_ref(GTK_TYPE_LABEL);
    guint expose = g_signal_lookup("expose-event", GTK_TYPE_WIDGET);
    if (expose)
        g_signal_add_emission_hook(expose, 0, ProbeExposed, nullptr, nullptr);
}
