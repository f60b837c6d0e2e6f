/*
 * Shows a modal GTK box, or passes its texts to a hook while one is set. The hook, its data and
 * its run time are statics that the two setters replace together and PlatformMessageBox reads at
 * each call. With a hook, a timed nested loop can stand in for the one gtk_dialog_run would run.
 */
#include "platform/message_box.h"

#include <gtk/gtk.h>

static PlatformMessageHook message_hook = nullptr;
static void *message_hook_data = nullptr;
static int message_hook_run_ms = 0;

static GtkWindow *PlatformOwnerWindow(GdkWindow *owner)
{
    if (!owner)
        return nullptr;
    gpointer widget = nullptr;
    // GTK stores the owning widget as a GdkWindow's user data; the type check below also turns a
    // null widget into no parent.
    gdk_window_get_user_data(gdk_window_get_toplevel(owner), &widget);
    return GTK_IS_WINDOW(widget) ? GTK_WINDOW(widget) : nullptr;
}

static GtkMessageType PlatformMessageType(int icon)
{
    switch (icon) {
    case PlatformMessageWarning:
        return GTK_MESSAGE_WARNING;
    case PlatformMessageInfo:
        return GTK_MESSAGE_INFO;
    default:
        return GTK_MESSAGE_ERROR;
    }
}

/* Runs a nested main loop for `ms` milliseconds, the way gtk_dialog_run runs one until the
 * box is answered: every source of the default context is dispatched inside it. */
static void PlatformRunNestedLoop(int ms)
{
    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    g_timeout_add(
        ms,
        [](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop *>(data));
            // FALSE removes the timeout, so it cannot fire on the freed loop.
            return FALSE;
        },
        loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
}

void PlatformMessageBox(GdkWindow *owner, const char *text, const char *caption, int icon)
{
    if (message_hook) {
        // Read before the hook runs, because the hook may replace itself and so change the static;
        // this box still keeps its own time.
        int run_ms = message_hook_run_ms;
        message_hook(caption ? caption : "", text ? text : "", message_hook_data);
        if (run_ms > 0)
            PlatformRunNestedLoop(run_ms);
        return;
    }
    GtkWidget *dialog =
        gtk_message_dialog_new(PlatformOwnerWindow(owner), GTK_DIALOG_MODAL,
                               PlatformMessageType(icon), GTK_BUTTONS_OK, "%s", text ? text : "");
    gtk_window_set_title(GTK_WINDOW(dialog), caption ? caption : "");
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

void PlatformMessageBoxSetHook(PlatformMessageHook hook, void *data)
{
    PlatformMessageBoxSetLoopHook(hook, data, 0);
}

void PlatformMessageBoxSetLoopHook(PlatformMessageHook hook, void *data, int run_ms)
{
    message_hook = hook;
    message_hook_data = data;
    message_hook_run_ms = hook ? run_ms : 0;
}
