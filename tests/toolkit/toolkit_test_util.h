#pragma once

/* Helpers for the toolkit suites: driving nested main loops from a timeout, real X input
 * through the XTest extension (xdotool), and reading window positions. */

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "tests/harness/harness.h"
#include "tests/harness/x_window.h"

/* Runs `step` once from a timeout after `ms`, i.e. inside whatever main loop runs then. */
inline void ToolkitLater(int ms, std::function<void()> step)
{
    auto *owned = new std::function<void()>(std::move(step));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, guint(ms),
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()> *>(data))();
            return FALSE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
}

/* xdotool with the given arguments (XTest: the server's pointer and button state change as for
 * a real mouse, unlike events sent to one window). Returns true when it ran and succeeded. */
inline bool ToolkitXdotool(const std::string &args)
{
    std::string command = "xdotool " + args;
    int status = -1;
    gboolean ran = g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr);
    XFlush(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()));
    return ran && g_spawn_check_exit_status(status, nullptr);
}

/* Screen origin of a widget's allocation. */
inline void ToolkitOrigin(GtkWidget *widget, int *x, int *y)
{
    *x = *y = 0;
    if (!widget || !widget->window)
        return;
    gdk_window_get_origin(widget->window, x, y);
    if (!gtk_widget_get_has_window(widget)) {
        *x += widget->allocation.x;
        *y += widget->allocation.y;
    }
}

/* A shown top-level window of the given size at a screen position (there is no window
 * manager under the test server, so the position is exact). */
inline GtkWidget *ToolkitWindowAt(int x, int y, int width, int height)
{
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_widget_set_size_request(window, width, height);
    gtk_window_move(GTK_WINDOW(window), x, y);
    gtk_widget_show(window);
    HarnessRunUntil(
        [&] {
            int ox = -1, oy = -1;
            gdk_window_get_origin(window->window, &ox, &oy);
            return gtk_widget_get_mapped(window) && ox == x && oy == y &&
                   window->allocation.width == width;
        },
        2000);
    return window;
}

/* A button event sent to one GDK window (for widgets with several windows, such as the row
 * area of a GtkCList); runs the loop briefly afterwards. */
inline bool ToolkitButtonOn(GdkWindow *window, int x, int y, GdkEventType type, guint button = 1)
{
    if (!window)
        return false;
    gboolean sent = gdk_test_simulate_button(window, x, y, button, GdkModifierType(0), type);
    HarnessRunFor(20);
    return sent;
}

/* What a window manager sends when the user closes a window: a WM_DELETE_WINDOW message. */
inline void ToolkitCloseRequest(GtkWidget *window)
{
    HarnessXCloseRequest(GDK_WINDOW_XDISPLAY(window->window), GDK_WINDOW_XID(window->window));
    HarnessRunFor(50);
}

/* True while a window manager that follows the EWMH runs on the test display (the test
 * services start openbox with BRELVO_WM=openbox). */
inline bool ToolkitWindowManagerRuns()
{
    Display *display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    return HarnessXProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK",
                            XA_WINDOW, 1)
               .size() == 1;
}
