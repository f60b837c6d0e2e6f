#include "toolkit/value_prompt.h"

#include <X11/Xlib.h>
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>

#include "toolkit/gui.h"

#include "images/toolkit/value_prompt_apply20.xpm"
#include "images/toolkit/value_prompt_cancel20.xpm"
#include "images/toolkit/value_prompt_ok20.xpm"

static ValuePrompt value_prompt;
/* Raised while the key handler runs: a key event processed inside a callback (a modal dialog
 * run from it, say) must not start a second OK or cancel action. */
static int value_prompt_key_busy;
/* Raised while an OK or cancel callback runs: what it does (a dialog taking the focus, a
 * click) does not end the prompt a second time. */
static int value_prompt_acting;
/* The button whose press ended the prompt; its release is kept from the program too. */
static unsigned int value_prompt_swallowed_button;

/* The window that had the X input focus before the prompt took it, given back when the
 * prompt ends while it still holds the focus. */
static Window value_prompt_focus_before = None;
static int value_prompt_revert_before = RevertToParent;

static guint32 ValuePromptEventTime(void)
{
    guint32 time = gtk_get_current_event_time();
    return time ? time : CurrentTime;
}

/* A popup window is not managed by the window manager, which therefore never focuses it: the
 * prompt takes the input focus itself. The focus goes elsewhere (and ends the prompt) when the
 * user picks another window; no grab keeps the keyboard. */
static void ValuePromptTakeFocus(ValuePrompt *prompt)
{
    Display *display = GDK_WINDOW_XDISPLAY(prompt->window->window);
    gdk_error_trap_push();
    XGetInputFocus(display, &value_prompt_focus_before, &value_prompt_revert_before);
    XSetInputFocus(display, GDK_WINDOW_XID(prompt->window->window), RevertToParent,
                   ValuePromptEventTime());
    gdk_flush();
    gdk_error_trap_pop();
}

/* GDK also reports a focus change when the X focus moves from "wherever the pointer is" to
 * the prompt under the pointer; only the server knows whether the focus really left. */
static bool ValuePromptHasFocus(ValuePrompt *prompt)
{
    Display *display = GDK_WINDOW_XDISPLAY(prompt->window->window);
    Window focus = None;
    int revert = RevertToParent;
    XGetInputFocus(display, &focus, &revert);
    return focus == GDK_WINDOW_XID(prompt->window->window);
}

static void ValuePromptGiveBackFocus(ValuePrompt *prompt)
{
    if (!prompt->window || !prompt->window->window)
        return;
    Display *display = GDK_WINDOW_XDISPLAY(prompt->window->window);
    gdk_error_trap_push();
    if (ValuePromptHasFocus(prompt) && value_prompt_focus_before != None)
        XSetInputFocus(display, value_prompt_focus_before, value_prompt_revert_before,
                       ValuePromptEventTime());
    gdk_flush();
    gdk_error_trap_pop();
    value_prompt_focus_before = None;
}

static void ValuePromptHide(ValuePrompt *prompt)
{
    bool shown = prompt->mapped;
    prompt->mapped = 0;
    if (shown)
        ValuePromptGiveBackFocus(prompt);
    if (prompt->window)
        gtk_widget_hide(prompt->window);
}

static void ValuePromptOK(ValuePrompt *prompt)
{
    if (!prompt->initialized)
        return;
    value_prompt_acting = 1;
    if (prompt->ok_callback) {
        const char *text = prompt->entry ? gtk_entry_get_text(GTK_ENTRY(prompt->entry)) : "";
        prompt->ok_callback(prompt->data, text ? text : "");
    }
    value_prompt_acting = 0;
    ValuePromptHide(prompt);
}

static void ValuePromptCancel(ValuePrompt *prompt)
{
    if (!prompt->initialized)
        return;
    value_prompt_acting = 1;
    if (prompt->cancel_callback)
        prompt->cancel_callback(prompt->data);
    value_prompt_acting = 0;
    ValuePromptHide(prompt);
}

static void ValuePromptApply(ValuePrompt *prompt)
{
    if (!prompt->initialized || !prompt->apply_callback)
        return;
    const char *text = prompt->entry ? gtk_entry_get_text(GTK_ENTRY(prompt->entry)) : "";
    const char *replacement = prompt->apply_callback(prompt->data, text ? text : "");
    if (replacement && prompt->entry)
        gtk_entry_set_text(GTK_ENTRY(prompt->entry), replacement);
}

static void ValuePromptOKClicked(GtkWidget *button, gpointer data)
{
    (void)button;
    ValuePromptOK(static_cast<ValuePrompt *>(data));
}

static void ValuePromptCancelClicked(GtkWidget *button, gpointer data)
{
    (void)button;
    ValuePromptCancel(static_cast<ValuePrompt *>(data));
}

static void ValuePromptApplyClicked(GtkWidget *button, gpointer data)
{
    (void)button;
    ValuePromptApply(static_cast<ValuePrompt *>(data));
}

static gboolean ValuePromptDeleteEvent(GtkWidget *widget, GdkEvent *event, gpointer data)
{
    (void)widget;
    (void)event;
    ValuePromptCancel(static_cast<ValuePrompt *>(data));
    return TRUE;
}

/* The prompt ends like Escape when the focus goes to another window. */
static gboolean ValuePromptFocusOut(GtkWidget *widget, GdkEventFocus *event, gpointer data)
{
    (void)widget;
    (void)event;
    ValuePrompt *prompt = static_cast<ValuePrompt *>(data);
    if (prompt->mapped && !value_prompt_acting && !ValuePromptHasFocus(prompt))
        ValuePromptCancel(prompt);
    return FALSE;
}

static bool ValuePromptOwnsWindow(ValuePrompt *prompt, Window xid)
{
    GdkWindow *window = gdk_window_lookup(xid);
    gpointer user_data = nullptr;
    if (window)
        gdk_window_get_user_data(window, &user_data);
    return user_data && GTK_IS_WIDGET(user_data) &&
           gtk_widget_get_toplevel(GTK_WIDGET(user_data)) == prompt->window;
}

/* A press on any other window of the program ends the prompt like Escape and goes no
 * further, as a press outside a menu only closes the menu: the click that closes the prompt
 * presses no button and selects nothing. Its release is dropped with it. */
static GdkFilterReturn ValuePromptPressFilter(GdkXEvent *xevent, GdkEvent *event, gpointer data)
{
    (void)event;
    ValuePrompt *prompt = static_cast<ValuePrompt *>(data);
    XEvent *x = static_cast<XEvent *>(xevent);
    if (x->type == ButtonRelease && value_prompt_swallowed_button == x->xbutton.button) {
        value_prompt_swallowed_button = 0;
        return GDK_FILTER_REMOVE;
    }
    if (x->type != ButtonPress || !prompt->mapped || value_prompt_acting ||
        ValuePromptOwnsWindow(prompt, x->xbutton.window))
        return GDK_FILTER_CONTINUE;
    value_prompt_swallowed_button = x->xbutton.button;
    ValuePromptCancel(prompt);
    return GDK_FILTER_REMOVE;
}

/* Return and Escape act on the release; both of their events are kept from the entry. */
static gboolean ValuePromptKey(ValuePrompt *prompt, GdkEventKey *event)
{
    bool release = event->type == GDK_KEY_RELEASE;
    switch (event->keyval) {
    case GDK_Return:
    case GDK_KP_Enter:
    case GDK_ISO_Enter:
    case GDK_3270_Enter:
        if (release)
            ValuePromptOK(prompt);
        return TRUE;
    case GDK_Escape:
        if (release)
            ValuePromptCancel(prompt);
        return TRUE;
    default:
        return FALSE;
    }
}

static gboolean ValuePromptKeyEvent(GtkWidget *widget, GdkEventKey *event, gpointer data)
{
    ValuePrompt *prompt = static_cast<ValuePrompt *>(data);
    if (!widget || !event || !prompt || value_prompt_key_busy)
        return FALSE;
    value_prompt_key_busy = 1;
    gboolean handled = ValuePromptKey(prompt, event);
    value_prompt_key_busy = 0;
    return handled;
}

static GtkWidget *ValuePromptButton(ValuePrompt *prompt, GUIXpm xpm, const char *name,
                                    GCallback clicked)
{
    GtkWidget *button = GUIButtonPixmap(xpm);
    if (!button)
        return nullptr;
    GUISetAccessibleName(button, name);
    gtk_widget_set_size_request(button, 24, 24);
    gtk_box_pack_start(GTK_BOX(prompt->hbox), button, FALSE, FALSE, 0);
    g_signal_connect(button, "clicked", clicked, prompt);
    return button;
}

int ValuePromptCreate(void)
{
    ValuePrompt *prompt = &value_prompt;
    *prompt = ValuePrompt();
    prompt->initialized = 1;
    prompt->mapped = 0;
    return 0;
}

/* The window and its widgets are made when the prompt is first placed or shown, not at
 * creation: until then nobody can see them, and the program's start does not wait for them
 * (nor for the fonts of their first text). */
static void ValuePromptBuild(ValuePrompt *prompt)
{
    if (!prompt->initialized || prompt->window)
        return;
    prompt->window = GUIPopupWindowNew();
    g_signal_connect(prompt->window, "key_press_event", G_CALLBACK(ValuePromptKeyEvent), prompt);
    g_signal_connect(prompt->window, "key_release_event", G_CALLBACK(ValuePromptKeyEvent), prompt);
    gtk_widget_set_size_request(prompt->window, 250, 30);
    g_signal_connect(prompt->window, "delete_event", G_CALLBACK(ValuePromptDeleteEvent), prompt);
    gtk_widget_add_events(prompt->window, GDK_FOCUS_CHANGE_MASK);
    g_signal_connect(prompt->window, "focus_out_event", G_CALLBACK(ValuePromptFocusOut), prompt);
    gdk_window_remove_filter(nullptr, ValuePromptPressFilter, prompt);
    gdk_window_add_filter(nullptr, ValuePromptPressFilter, prompt);
    gtk_container_set_border_width(GTK_CONTAINER(prompt->window), 0);

    GtkWidget *frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_OUT);
    gtk_container_add(GTK_CONTAINER(prompt->window), frame);
    gtk_widget_show(frame);
    prompt->hbox = gtk_hbox_new(FALSE, 2);
    gtk_container_add(GTK_CONTAINER(frame), prompt->hbox);
    gtk_widget_show(prompt->hbox);

    prompt->label = gtk_label_new("Value:");
    gtk_label_set_justify(GTK_LABEL(prompt->label), GTK_JUSTIFY_RIGHT);
    gtk_box_pack_start(GTK_BOX(prompt->hbox), prompt->label, FALSE, FALSE, 0);
    gtk_widget_show(prompt->label);

    prompt->entry = gtk_entry_new();
    gtk_widget_set_can_focus(prompt->entry, TRUE);
    gtk_widget_set_can_default(prompt->entry, TRUE);
    gtk_box_pack_start(GTK_BOX(prompt->hbox), prompt->entry, TRUE, TRUE, 0);
    gtk_widget_show(prompt->entry);

    prompt->apply_button = ValuePromptButton(prompt, value_prompt_apply20_xpm, "Apply",
                                             G_CALLBACK(ValuePromptApplyClicked));
    prompt->ok_button =
        ValuePromptButton(prompt, value_prompt_ok20_xpm, "OK", G_CALLBACK(ValuePromptOKClicked));
    prompt->cancel_button = ValuePromptButton(prompt, value_prompt_cancel20_xpm, "Cancel",
                                              G_CALLBACK(ValuePromptCancelClicked));
}

ValuePrompt *ValuePromptGet(void)
{
    ValuePromptBuild(&value_prompt);
    return &value_prompt;
}

void ValuePromptDestroy(void)
{
    ValuePrompt *prompt = &value_prompt;
    if (prompt->initialized) {
        ValuePromptHide(prompt);
        gdk_window_remove_filter(nullptr, ValuePromptPressFilter, prompt);
        value_prompt_swallowed_button = 0;
        GtkWidget **fields[] = {&prompt->cancel_button, &prompt->ok_button, &prompt->apply_button,
                                &prompt->entry,         &prompt->label,     &prompt->hbox,
                                &prompt->window};
        for (GtkWidget **field : fields)
            GUIDestroyWidget(field);
    }
    *prompt = ValuePrompt();
}

static void ValuePromptShowIf(GtkWidget *widget, bool show)
{
    if (!widget)
        return;
    if (show)
        gtk_widget_show(widget);
    else
        gtk_widget_hide(widget);
}

/* The entry is read by the label shown beside it, else by its tip. */
static void ValuePromptFillEntry(ValuePrompt *prompt, const char *label, const char *text,
                                 const char *tip)
{
    GtkWidget *entry = prompt->entry;
    if (text) {
        gtk_entry_set_text(GTK_ENTRY(entry), text);
        gint length = gint(g_utf8_strlen(text, -1));
        gtk_editable_select_region(GTK_EDITABLE(entry), 0, length);
        gtk_editable_set_position(GTK_EDITABLE(entry), length);
        gtk_editable_select_region(GTK_EDITABLE(entry), 0, length);
    }
    GUISetTip(entry, tip);
    gtk_widget_grab_focus(entry);
    GUISetAccessibleName(entry, label ? label : tip ? tip : "Value");
    gtk_widget_grab_default(entry);
}

static void ValuePromptPlace(ValuePrompt *prompt, int placement)
{
    GtkWidget *window = prompt->window;
    int x = 0, y = 0;
    if (placement == ValuePromptPlaceAtPointer) {
        GdkWindow *parent = gdk_window_get_parent(window->window);
        if (parent) {
            gdk_window_get_pointer(parent, &x, &y, nullptr);
            x -= prompt->width / 2;
            y -= prompt->height / 2;
        }
        gtk_window_move(GTK_WINDOW(window), x, y);
    } else if (placement == ValuePromptPlacePointerWindow) {
        gdk_window_at_pointer(&x, &y);
        gtk_window_move(GTK_WINDOW(window), x, y);
    }
}

int ValuePromptMap(const char *label, const char *text, const char *tip, int placement, int width,
                   int height, int buttons, gpointer data, ValuePromptApplyFunc apply_callback,
                   ValuePromptOKFunc ok_callback, ValuePromptCancelFunc cancel_callback)
{
    ValuePrompt *prompt = &value_prompt;
    ValuePromptBuild(prompt);
    if (!prompt->window)
        return -1;
    if (label)
        gtk_label_set_text(GTK_LABEL(prompt->label), label);
    ValuePromptShowIf(prompt->label, label != nullptr);
    ValuePromptFillEntry(prompt, label, text, tip);
    ValuePromptShowIf(prompt->apply_button, buttons & ValuePromptBtnApply);
    ValuePromptShowIf(prompt->ok_button, buttons & ValuePromptBtnOK);
    ValuePromptShowIf(prompt->cancel_button, buttons & ValuePromptBtnCancel);

    gtk_widget_set_size_request(prompt->window, width, height);
    gtk_widget_queue_resize(prompt->window);
    /* A window that is not shown has no allocation yet; the natural size it is about to be
     * given stands in for it. */
    GtkRequisition natural = {0, 0};
    gtk_widget_size_request(prompt->window, &natural);
    prompt->width = width > 0 ? width : natural.width;
    prompt->height = height > 0 ? height : natural.height;
    ValuePromptPlace(prompt, placement);

    prompt->data = data;
    prompt->apply_callback = apply_callback;
    prompt->ok_callback = ok_callback;
    prompt->cancel_callback = cancel_callback;

    bool shown = prompt->mapped;
    gtk_widget_show(prompt->window);
    gdk_window_raise(prompt->window->window);
    if (!shown)
        ValuePromptTakeFocus(prompt);
    prompt->mapped = 1;
    return 0;
}

int ValuePromptIsMapped(void)
{
    return value_prompt.initialized ? value_prompt.mapped : 0;
}

void ValuePromptDismiss(void)
{
    ValuePrompt *prompt = &value_prompt;
    prompt->data = nullptr;
    prompt->apply_callback = nullptr;
    prompt->ok_callback = nullptr;
    prompt->cancel_callback = nullptr;
    ValuePromptHide(prompt);
}

void ValuePromptSetPosition(int x, int y)
{
    ValuePromptBuild(&value_prompt);
    if (value_prompt.window)
        gtk_window_move(GTK_WINDOW(value_prompt.window), x, y);
}
