#include "platform/message_box.h"

#include <gtk/gtk.h>

static PlatformMessageHook message_hook = nullptr;
static void *message_hook_data = nullptr;

static GtkWindow *PlatformOwnerWindow(GdkWindow *owner)
{
    if (!owner)
        return nullptr;
    gpointer widget = nullptr;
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

void PlatformMessageBox(GdkWindow *owner, const char *text, const char *caption, int icon)
{
    if (message_hook) {
        message_hook(caption ? caption : "", text ? text : "", message_hook_data);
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
    message_hook = hook;
    message_hook_data = data;
}
