#include "toolkit/gui.h"
#include "toolkit/xpm.h"

#include <gdk/gdkkeysyms.h>
#include <pango/pangocairo.h>
#include <sched.h>

#include <cstring>

#include "images/toolkit/browse_folder.xpm"

static GtkTooltips *gui_tooltips = nullptr;

/* A GtkPixmap widget of `pixmap` and `mask`, or null without a pixmap; the caller's
 * references to both pass to the widget. */
static GtkWidget *GUIPixmapWidgetTake(GdkPixmap *pixmap, GdkBitmap *mask)
{
    GtkWidget *widget = pixmap ? gtk_pixmap_new(pixmap, mask) : nullptr;
    if (pixmap)
        g_object_unref(pixmap);
    if (mask)
        g_object_unref(mask);
    return widget;
}

/* A shown GtkPixmap from the XPM drawn on the root window, with the normal background of
 * `style` for the transparent colour; null when it cannot be made. The widget holds the only
 * references to pixmap and mask. */
static GtkWidget *GUIPixmapFromXpm(GUIXpm xpm, GtkStyle *style, int *width, int *height)
{
    GdkWindow *root = gdk_get_default_root_window();
    if (!xpm || !style || !root)
        return nullptr;
    GdkBitmap *mask = nullptr;
    GdkPixmap *pixmap = XpmPixmapNew(root, &mask, &style->bg[GTK_STATE_NORMAL], xpm);
    if (!pixmap)
        return nullptr;
    gdk_drawable_get_size(pixmap, width, height);
    GtkWidget *widget = GUIPixmapWidgetTake(pixmap, mask);
    gtk_widget_show(widget);
    return widget;
}

/* A new thread starts on its creator's processor, and the scheduler may leave it there for
 * milliseconds while other processors idle. The caller moves to another processor it may use
 * (the thread just started keeps this one) and then gets its whole mask back, so that where it
 * may run ends as it was. */
static void GUILeaveProcessor(void)
{
    cpu_set_t allowed;
    int cpu = sched_getcpu();
    if (cpu < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    cpu_set_t others = allowed;
    CPU_CLR(cpu, &others);
    if (CPU_COUNT(&others) > 0 && sched_setaffinity(0, sizeof others, &others) == 0)
        sched_setaffinity(0, sizeof allowed, &allowed);
}

void GUIStartFonts(void)
{
    /* Pango's font map reads the configuration in a thread of its own. */
    pango_cairo_font_map_get_default();
    GUILeaveProcessor();
}

void GUISetWMFrame(GdkWindow *window, GdkWMDecoration decorations, GdkWMFunction functions)
{
    /* The Motif hints: flags (functions and decorations given), functions, decorations,
     * input mode, status. GDK's values are Motif's. */
    const gulong hints[5] = {1 | 2, gulong(functions), gulong(decorations), 0, 0};
    GdkAtom atom = gdk_atom_intern_static_string("_MOTIF_WM_HINTS");
    if (window)
        gdk_property_change(window, atom, atom, 32, GDK_PROP_MODE_REPLACE,
                            reinterpret_cast<const guchar *>(hints), 5);
}

void GUISetWMIcon(GdkWindow *window, GUIXpm xpm)
{
    GtkStyle *style = gtk_widget_get_default_style();
    if (!window || !xpm)
        return;
    GdkBitmap *mask = nullptr;
    GdkPixmap *pixmap =
        XpmPixmapNew(window, &mask, style ? &style->bg[GTK_STATE_NORMAL] : nullptr, xpm);
    if (!pixmap)
        return;
    /* The window takes references of its own to both. */
    gdk_window_set_icon(window, nullptr, pixmap, mask);
    g_object_unref(pixmap);
    if (mask)
        g_object_unref(mask);
}

/* An invisible 20 x 20 pixmap widget that keeps icon columns aligned. */
static GtkWidget *GUIPixmapBlank(GdkWindow *root)
{
    static const gchar kClearBits[20 * 3] = {0};
    GdkBitmap *mask = gdk_bitmap_create_from_data(root, kClearBits, 20, 20);
    return GUIPixmapWidgetTake(gdk_pixmap_new(root, 20, 20, -1), mask);
}

GtkWidget *GUIPixmapNew(GUIXpm xpm)
{
    GdkWindow *root = gdk_get_default_root_window();
    if (!root)
        return nullptr;
    if (!xpm)
        return GUIPixmapBlank(root);
    GdkBitmap *mask = nullptr;
    GtkStyle *style = gtk_widget_get_default_style();
    GdkPixmap *pixmap =
        XpmPixmapNew(root, &mask, style ? &style->bg[GTK_STATE_NORMAL] : nullptr, xpm);
    return GUIPixmapWidgetTake(pixmap, mask);
}

void GUIGetRootPosition(GdkWindow *window, int *x, int *y)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    GdkWindow *root = gdk_get_default_root_window();
    if (!window || !root || window == root)
        return;
    while (window && window != root) {
        int wx = 0, wy = 0;
        gdk_window_get_position(window, &wx, &wy);
        if (x)
            *x += wx;
        if (y)
            *y += wy;
        window = gdk_window_get_parent(window);
    }
}

/* Set on controls named after their own visible text, which a tooltip does not replace. */
static const char *const kNamedByText = "gui-named-by-text";

void GUISetAccessibleName(GtkWidget *widget, const char *name)
{
    AtkObject *accessible = widget && name ? gtk_widget_get_accessible(widget) : nullptr;
    if (accessible)
        atk_object_set_name(accessible, name);
}

/* Gail names a button after the label inside it and follows the label when it is changed
 * later, so a fixed name is not set here; the mark keeps a tip from taking the name's place. */
static void GUINameByText(GtkWidget *widget)
{
    g_object_set_data(G_OBJECT(widget), kNamedByText, GINT_TO_POINTER(1));
}

void GUISetTip(GtkWidget *widget, const char *text)
{
    if (!widget)
        return;
    if (text && GTK_IS_BUTTON(widget) && !g_object_get_data(G_OBJECT(widget), kNamedByText))
        GUISetAccessibleName(widget, text);
    /* The tip is the accessible description. Set here before the tip changes, it also keeps
     * gail from reading the new tip through a copy that it never frees. */
    AtkObject *accessible = gtk_widget_get_accessible(widget);
    if (accessible)
        atk_object_set_description(accessible, text ? text : "");
    if (!gui_tooltips) {
        gui_tooltips = gtk_tooltips_new();
        /* Owned here for the whole run. */
        g_object_ref_sink(gui_tooltips);
        gtk_tooltips_enable(gui_tooltips);
    }
    if (gui_tooltips)
        gtk_tooltips_set_tip(gui_tooltips, widget, text, nullptr);
}

/* Fills a new button with an image and/or a label in a box of the given orientation. */
static GtkWidget *GUIButtonFill(GtkWidget *button, GUIXpm xpm, const char *text,
                                GtkWidget **label_rtn, int orientation)
{
    if (label_rtn)
        *label_rtn = nullptr;
    if (!button)
        return nullptr;
    GtkWidget *box = orientation == 1 ? gtk_hbox_new(FALSE, 0) : gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(button), box);
    gtk_widget_show(box);

    int width = 0, height = 0;
    GtkWidget *image = GUIPixmapFromXpm(xpm, gtk_widget_get_style(button), &width, &height);
    if (image)
        gtk_box_pack_start(GTK_BOX(box), image, TRUE, FALSE, 0);

    if (text) {
        GtkWidget *label = gtk_label_new(text);
        if (label_rtn)
            *label_rtn = label;
        gtk_label_set_justify(GTK_LABEL(label),
                              orientation == 1 ? GTK_JUSTIFY_LEFT : GTK_JUSTIFY_CENTER);
        gtk_box_pack_start(GTK_BOX(box), label, TRUE, FALSE, 0);
        gtk_widget_show(label);
        GUINameByText(button);
    } else if (image && width > 0 && height > 0) {
        gtk_widget_set_size_request(button, width + 2, height + 2);
    }
    return button;
}

GtkWidget *GUIButtonNew(GUIXpm xpm, const char *text, GtkWidget **label_rtn, int orientation)
{
    return GUIButtonFill(gtk_button_new(), xpm, text, label_rtn, orientation);
}

GtkWidget *GUIButtonPixmapLabel(GUIXpm xpm, const char *text, GtkWidget **label_rtn)
{
    return GUIButtonNew(xpm, text, label_rtn, 1);
}

GtkWidget *GUIButtonPixmap(GUIXpm xpm)
{
    return GUIButtonNew(xpm, nullptr, nullptr, 1);
}

GtkWidget *GUIToggleButtonNew(GUIXpm xpm, const char *text, GtkWidget **label_rtn, int orientation)
{
    return GUIButtonFill(gtk_toggle_button_new(), xpm, text, label_rtn, orientation);
}

GtkWidget *GUIToggleButtonPixmap(GUIXpm xpm)
{
    return GUIToggleButtonNew(xpm, nullptr, nullptr, 0);
}

static void GUIPromptBarIcon(GtkWidget *table, GUIXpm xpm)
{
    GtkWidget *fixed = gtk_fixed_new();
    gtk_table_attach(GTK_TABLE(table), fixed, 0, 1, 0, 1, GtkAttachOptions(0), GtkAttachOptions(0),
                     1, 0);
    gtk_widget_show(fixed);
    int width = 0, height = 0;
    GtkWidget *image = GUIPixmapFromXpm(xpm, gtk_widget_get_style(table), &width, &height);
    if (!image)
        return;
    gtk_fixed_put(GTK_FIXED(fixed), image, 0, 0);
    gtk_widget_set_size_request(fixed, width, height);
}

static void GUIPromptBarLabel(GtkWidget *table, guint column, const char *text,
                              GtkWidget **label_rtn)
{
    GtkWidget *box = gtk_hbox_new(FALSE, 0);
    gtk_table_attach(GTK_TABLE(table), box, column, column + 1, 0, 1, GTK_FILL, GtkAttachOptions(0),
                     1, 0);
    gtk_widget_show(box);
    GtkWidget *label = gtk_label_new(text);
    if (label_rtn)
        *label_rtn = label;
    gtk_box_pack_end(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_RIGHT);
    gtk_widget_show(label);
}

void GUISetAccessibleNameFromLabel(GtkWidget *widget, const char *text)
{
    if (!text)
        return;
    g_autofree char *name = g_strdup(text);
    g_strchomp(name);
    size_t length = strlen(name);
    if (length > 1 && name[length - 1] == ':')
        name[length - 1] = '\0';
    GUISetAccessibleName(widget, name);
}

GtkWidget *GUIPromptBarNew(GUIXpm xpm, const char *text, GtkWidget **label_rtn,
                           GtkWidget **entry_rtn, GtkWidget **browse_rtn)
{
    if (label_rtn)
        *label_rtn = nullptr;
    if (entry_rtn)
        *entry_rtn = nullptr;
    if (browse_rtn)
        *browse_rtn = nullptr;

    guint n = (xpm ? 1 : 0) + (text ? 1 : 0);
    GtkWidget *table = gtk_table_new(1, n + 1 + (browse_rtn ? 1 : 0), FALSE);
    if (!table)
        return nullptr;
    if (xpm)
        GUIPromptBarIcon(table, xpm);
    if (text)
        GUIPromptBarLabel(table, xpm ? 1 : 0, text, label_rtn);

    GtkWidget *entry = gtk_entry_new();
    if (entry_rtn)
        *entry_rtn = entry;
    gtk_table_attach(GTK_TABLE(table), entry, n, n + 1, 0, 1,
                     GtkAttachOptions(GTK_EXPAND | GTK_SHRINK | GTK_FILL), GtkAttachOptions(0), 1,
                     0);
    gtk_widget_show(entry);
    GUISetAccessibleNameFromLabel(entry, text);

    if (browse_rtn) {
        GtkWidget *button = GUIButtonPixmap(browse_folder_xpm);
        if (button) {
            *browse_rtn = button;
            GUISetAccessibleName(button, "Browse");
            gtk_widget_set_size_request(button, 22, 22);
            gtk_table_attach(GTK_TABLE(table), button, n + 1, n + 2, 0, 1, GtkAttachOptions(0),
                             GtkAttachOptions(0), 1, 0);
            gtk_widget_show(button);
        }
    }
    return table;
}

GtkWidget *GUIPromptBar(GUIXpm xpm, const char *text, GtkWidget **label_rtn, GtkWidget **entry_rtn)
{
    return GUIPromptBarNew(xpm, text, label_rtn, entry_rtn, nullptr);
}

GtkWidget *GUIPromptBarBrowse(GUIXpm xpm, const char *text, GtkWidget **label_rtn,
                              GtkWidget **entry_rtn, GtkWidget **browse_rtn, gpointer data,
                              void (*clicked)(GtkWidget *button, gpointer data))
{
    GtkWidget *table = GUIPromptBarNew(xpm, text, label_rtn, entry_rtn, browse_rtn);
    if (browse_rtn && clicked && *browse_rtn)
        g_signal_connect(*browse_rtn, "clicked", G_CALLBACK(clicked), data);
    return table;
}

/* The keys that GtkWindow's own bindings turn into an activation of the focused widget. */
static bool GUIIsActivationKey(const GdkEventKey *event)
{
    const guint modifiers = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK;
    if (event->state & modifiers)
        return false;
    switch (event->keyval) {
    case GDK_space:
    case GDK_KP_Space:
    case GDK_Return:
    case GDK_ISO_Enter:
    case GDK_KP_Enter:
        return true;
    default:
        return false;
    }
}

gboolean GUIWindowKeyFocusFirst(GtkWidget *widget, GdkEventKey *event, gpointer data)
{
    (void)data;
    if (!widget || !GTK_IS_WINDOW(widget) || !event)
        return FALSE;
    GtkWindow *window = GTK_WINDOW(widget);
    if (gtk_window_propagate_key_event(window, event))
        return TRUE;
    GtkWidget *focus = gtk_window_get_focus(window);
    if (focus && GTK_IS_BUTTON(focus) && gtk_widget_is_sensitive(focus) &&
        GUIIsActivationKey(event)) {
        gtk_widget_activate(focus);
        return TRUE;
    }
    return gtk_window_activate_key(window, event);
}

GtkWidget *GUIPopupWindowNew(void)
{
    GtkWidget *window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_widget_add_events(window, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
    gtk_widget_realize(window);
    GUISetWMFrame(window->window, GdkWMDecoration(0), GdkWMFunction(0));
    return window;
}

void GUIDestroyWidget(GtkWidget **field)
{
    GtkWidget *widget = *field;
    *field = nullptr;
    if (widget)
        gtk_widget_destroy(widget);
}
