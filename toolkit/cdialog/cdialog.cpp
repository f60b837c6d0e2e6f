/*
 * Asks the user a question in one dialog window that is built on first use and then reused.
 * CDialogRun fills in the texts, icon and buttons, shows the window and runs a nested GTK main
 * loop; a button or the window's close handler stores the response and quits that loop, and the
 * ask returns it. The record, the response and the run level are static, so one ask can run at a
 * time. kButtons drives the building, showing, clicking and destroying of the buttons.
 * CDialogCreate must come first, as nothing is built without it.
 */
#include "toolkit/cdialog/cdialog.h"
#include "toolkit/xpm.h"

#include <gdk/gdkkeysyms.h>

#include <array>

#include "images/toolkit/cdialog_cancel20.xpm"
#include "images/toolkit/cdialog_help20.xpm"
#include "images/toolkit/cdialog_ok20.xpm"

// The only dialog record. A null dialog_window means that the widgets are not built yet, and the
// functions that use them test for it.
static CDialog cdialog;
/* The result of the current or last ask. */
static int cdialog_response = CDialogResponseNone;
/* Nesting count of the ask's main loop. */
static int cdialog_run_level;

// The pattern matches widget paths that end in the name CDialogBuildHelpArea gives its GtkFixed,
// so both strings must change together.
static constexpr const char *kHelpStyle = "style \"cdialog-tooltips-style\"\n"
                                          "{\n"
                                          "  bg[NORMAL] = \"#ffffc0\"\n"
                                          "  fg[NORMAL] = \"#000000\"\n"
                                          "}\n"
                                          "widget \"*cdialog-tooltips\" style "
                                          "\"cdialog-tooltips-style\"\n";
static constexpr const char *kNoHelp = "No help available.";

// `field` is a pointer to member: it tells which slot of the record holds the button, so loops
// over the table can reach it as record->*spec.field.
struct CDialogButtonSpec {
    GtkWidget *CDialog::*field;
    int flag;
    const char *label;
    const char **xpm;
    std::array<guint, 5> keys; /* 0 ends the list */
    int response;              /* CDialogResponseNone: the ask ends without one */
};

// The order matters: buttons are packed from left to right in it, and where several are marked as
// default the last one wins. The keys work without a modifier.
static const CDialogButtonSpec kButtons[] = {
    {&CDialog::ok_button,
     CDialogBtnOK,
     "OK",
     cdialog_ok20_xpm,
     {GDK_space, GDK_Return, GDK_3270_Enter, GDK_KP_Enter, GDK_ISO_Enter},
     CDialogResponseOK},
    {&CDialog::yes_button, CDialogBtnYes, "Yes", cdialog_ok20_xpm, {GDK_y}, CDialogResponseYes},
    {&CDialog::yes_to_all_button,
     CDialogBtnYesToAll,
     "Yes To All",
     cdialog_ok20_xpm,
     {GDK_a},
     CDialogResponseYesToAll},
    {&CDialog::no_button, CDialogBtnNo, "No", cdialog_cancel20_xpm, {GDK_n}, CDialogResponseNo},
    {&CDialog::cancel_button,
     CDialogBtnCancel,
     "Cancel",
     cdialog_cancel20_xpm,
     {GDK_c, GDK_Escape},
     CDialogResponseCancel},
    {&CDialog::ignore_button,
     CDialogBtnIgnore,
     "Ignore",
     cdialog_cancel20_xpm,
     {GDK_i},
     CDialogResponseNone},
    {&CDialog::retry_button,
     CDialogBtnRetry,
     "Retry",
     cdialog_ok20_xpm,
     {GDK_r},
     CDialogResponseNone},
    {&CDialog::abort_button,
     CDialogBtnAbort,
     "Abort",
     cdialog_cancel20_xpm,
     {GDK_b},
     CDialogResponseNone},
    {&CDialog::help_button,
     CDialogBtnHelp,
     "Help",
     cdialog_help20_xpm,
     {GDK_h, GDK_question, GDK_questiondown, GDK_Arabic_question_mark},
     CDialogResponseHelp},
};

int CDialogIsRunning(void)
{
    return cdialog_run_level > 0 ? 1 : 0;
}

// gtk_main_quit ends the innermost loop once the handler has returned. The count drops here too,
// so that CDialogRun finds it at 0 and quits nothing further.
static void CDialogEndLoop(void)
{
    gtk_main_quit();
    cdialog_run_level--;
}

static void CDialogButtonClicked(GtkWidget *button, gpointer data)
{
    CDialog *record = static_cast<CDialog *>(data);
    // An unmapped button is one that the current ask does not show, so its click is ignored.
    if (!button || !record || !gtk_widget_get_mapped(button))
        return;
    for (const CDialogButtonSpec &spec : kButtons) {
        if (record->*spec.field != button)
            continue;
        // Help leaves the loop running: it opens the help text, hides its own button and waits for
        // another one. Buttons with a response of their own overwrite the Help response.
        if (spec.flag == CDialogBtnHelp) {
            cdialog_response = CDialogResponseHelp;
            gtk_widget_show(record->help_area);
            gtk_widget_hide(record->help_button);
            return;
        }
        if (spec.response != CDialogResponseNone)
            cdialog_response = spec.response;
        CDialogEndLoop();
        return;
    }
}

static gboolean CDialogDeleteEvent(GtkWidget *window, GdkEvent *event, gpointer data)
{
    (void)event;
    if (!window || !data)
        return FALSE;
    // Closing the window counts as Cancel, even when no Cancel button is shown. Returning TRUE
    // keeps GTK from destroying the window, which the next ask needs again.
    cdialog_response = CDialogResponseCancel;
    CDialogEndLoop();
    return TRUE;
}

/* A GtkPixmap of the XPM made on the dialog's window, put at (0, 0) in `area` and shaping
 * it; null when the data cannot be converted. */
static GtkWidget *CDialogIconInArea(CDialog *record, GtkWidget *area, GUIXpm xpm, bool request_size)
{
    GtkStyle *style = gtk_widget_get_style(area);
    if (!style)
        style = gtk_widget_get_style(record->dialog_window);
    if (!style)
        style = gtk_widget_get_default_style();
    if (!style)
        return nullptr;
    // The pixmap is made on the dialog's GDK window, so that window must already be realised;
    // CDialogSetIcon checks this.
    GdkBitmap *mask = nullptr;
    GdkPixmap *pixmap =
        XpmPixmapNew(record->dialog_window->window, &mask, &style->bg[GTK_STATE_NORMAL], xpm);
    if (!pixmap)
        return nullptr;
    GtkWidget *icon = gtk_pixmap_new(pixmap, mask);
    if (request_size) {
        int width = 0, height = 0;
        gdk_drawable_get_size(pixmap, &width, &height);
        gtk_widget_set_size_request(area, width, height);
        gtk_widget_queue_resize(area);
    }
    gtk_fixed_put(GTK_FIXED(area), icon, 0, 0);
    gtk_widget_shape_combine_mask(area, mask, 0, 0);
    gtk_widget_show(icon);
    // gtk_pixmap_new took references of its own, so the local ones are given back here. The mask
    // may be null for an image without transparency, and a null mask leaves the area unshaped.
    g_object_unref(pixmap);
    if (mask)
        g_object_unref(mask);
    return icon;
}

static void CDialogSetIcon(CDialog *record, GUIXpm xpm)
{
    if (!xpm || !record->dialog_window || !record->dialog_window->window || !record->icon_area)
        return;
    // The new icon is made before the old one is destroyed, so the old one stays if the image
    // cannot be converted.
    GtkWidget *icon = CDialogIconInArea(record, record->icon_area, xpm, true);
    if (!icon)
        return;
    if (record->icon)
        gtk_widget_destroy(record->icon);
    record->icon = icon;
    // The help icon does not depend on the ask, so it is made once, along with the first icon that
    // succeeds.
    if (record->help_icon_area && !record->help_icon)
        record->help_icon = CDialogIconInArea(record, record->help_icon_area,
                                              CDialogIconImage(CDialogIconHelp), false);
    GUISetWMIcon(record->dialog_window->window, xpm);
}

/* A realised GtkFixed with a window of its own, which its icon's mask shapes. */
static GtkWidget *CDialogIconArea(GtkWidget *column)
{
    GtkWidget *area = gtk_fixed_new();
    // A GtkFixed has no window by default, and the choice must be made before it is realised. It
    // is packed first because realising needs a path up to the toplevel window.
    gtk_fixed_set_has_window(GTK_FIXED(area), TRUE);
    gtk_box_pack_start(GTK_BOX(column), area, TRUE, FALSE, 0);
    gtk_widget_realize(area);
    gtk_widget_show(area);
    return area;
}

static GtkWidget *CDialogBox(GtkWidget *parent, bool vertical, gboolean homogeneous,
                             gboolean expand, gboolean fill, guint padding)
{
    GtkWidget *box = vertical ? gtk_vbox_new(homogeneous, 0) : gtk_hbox_new(homogeneous, 0);
    gtk_box_pack_start(GTK_BOX(parent), box, expand, fill, padding);
    gtk_widget_show(box);
    return box;
}

static void CDialogSeparator(GtkWidget *parent)
{
    GtkWidget *line = gtk_hseparator_new();
    gtk_box_pack_start(GTK_BOX(parent), line, FALSE, FALSE, 0);
    gtk_widget_show(line);
}

static void CDialogBuildMessageRow(CDialog *record)
{
    GtkWidget *row = CDialogBox(record->main_vbox, false, FALSE, TRUE, TRUE, 5);
    GtkWidget *icon_column = CDialogBox(row, true, TRUE, FALSE, FALSE, 5);
    record->icon_area = CDialogIconArea(icon_column);
    GtkWidget *text_box = CDialogBox(row, false, FALSE, TRUE, TRUE, 5);
    // This text is seen only until an ask brings a message of its own.
    record->message_label = gtk_label_new("Are you sure?");
    gtk_label_set_justify(GTK_LABEL(record->message_label), GTK_JUSTIFY_LEFT);
    gtk_box_pack_start(GTK_BOX(text_box), record->message_label, FALSE, FALSE, 0);
    gtk_widget_show(record->message_label);
}

/* The help text sits in a windowed GtkFixed named "cdialog-tooltips", which the resource
 * style paints pale yellow. */
static void CDialogBuildHelpArea(CDialog *record)
{
    // The outer box is deliberately not shown here; its children are, so showing or hiding
    // help_area switches the whole block, including the separator at its end.
    record->help_area = gtk_vbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(record->main_vbox), record->help_area, FALSE, FALSE, 2);
    GtkWidget *row = CDialogBox(record->help_area, false, FALSE, TRUE, TRUE, 5);
    GtkWidget *icon_column = CDialogBox(row, true, FALSE, TRUE, FALSE, 5);
    record->help_icon_area = CDialogIconArea(icon_column);
    GtkWidget *frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
    gtk_box_pack_start(GTK_BOX(row), frame, TRUE, TRUE, 5);
    gtk_widget_show(frame);
    GtkWidget *fixed = gtk_fixed_new();
    gtk_fixed_set_has_window(GTK_FIXED(fixed), TRUE);
    gtk_container_set_border_width(GTK_CONTAINER(fixed), 5);
    gtk_widget_set_name(fixed, "cdialog-tooltips");
    gtk_container_add(GTK_CONTAINER(frame), fixed);
    gtk_widget_show(fixed);
    record->help_label = gtk_label_new(kNoHelp);
    gtk_label_set_justify(GTK_LABEL(record->help_label), GTK_JUSTIFY_LEFT);
    gtk_fixed_put(GTK_FIXED(fixed), record->help_label, 0, 0);
    gtk_widget_show(record->help_label);
    CDialogSeparator(record->help_area);
}

static void CDialogBuildButtons(CDialog *record)
{
    // The row is homogeneous, so the visible buttons share its width evenly whatever their number.
    GtkWidget *row = CDialogBox(record->main_vbox, false, TRUE, FALSE, FALSE, 5);
    for (const CDialogButtonSpec &spec : kButtons) {
        GtkWidget *button = GUIButtonPixmapLabel(spec.xpm, spec.label, nullptr);
        record->*spec.field = button;
        // A button that could not be made stays null in the record, and CDialogShowButtons skips
        // it.
        if (!button)
            continue;
        gtk_widget_set_size_request(button, 106, 36);
        // gtk_widget_grab_default in CDialogShowButtons works only on widgets that can be the
        // default. The buttons are left hidden here, as each ask chooses its own.
        gtk_widget_set_can_default(button, TRUE);
        gtk_box_pack_start(GTK_BOX(row), button, TRUE, FALSE, 0);
        g_signal_connect(button, "clicked", G_CALLBACK(CDialogButtonClicked), record);
        for (guint key : spec.keys) {
            if (key)
                gtk_widget_add_accelerator(button, "clicked", record->accel_group, key,
                                           GdkModifierType(0), GTK_ACCEL_VISIBLE);
        }
    }
}

// Only resets the state and registers the help style. An existing window would be forgotten, not
// destroyed, so CDialogDestroy must come before a second call.
void CDialogCreate(void)
{
    CDialog *record = &cdialog;
    *record = CDialog();
    cdialog_response = CDialogResponseNone;
    cdialog_run_level = 0;
    record->initialized = 1;
    record->mapped = 0;
    record->icon_code = CDialogIconWarning;
    record->transient_parent = nullptr;
    gtk_rc_parse_string(kHelpStyle);
}

/* The window, its widgets and its images are made when the dialog is first needed, not at
 * creation: until then nobody can see them, and the program's start does not wait for them.
 * The icon shown is the one of the record's code, the warning sign until an ask changes it. */
static void CDialogBuild(CDialog *record)
{
    // Repeated calls are cheap and do nothing, and so is a call before CDialogCreate; callers
    // therefore test dialog_window afterwards.
    if (!record->initialized || record->dialog_window)
        return;
    record->accel_group = gtk_accel_group_new();

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    record->dialog_window = window;
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    // Realising creates the GDK window, which the frame hints, the icon areas and the pixmaps
    // below all need. It does not show the dialog yet.
    gtk_widget_realize(window);
    gtk_window_set_title(GTK_WINDOW(window), "Message");
    GUISetWMFrame(window->window,
                  GdkWMDecoration(GDK_DECOR_TITLE | GDK_DECOR_MENU | GDK_DECOR_MINIMIZE),
                  GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE));
    g_signal_connect(window, "delete_event", G_CALLBACK(CDialogDeleteEvent), record);
    gtk_container_set_border_width(GTK_CONTAINER(window), 0);
    gtk_window_add_accel_group(GTK_WINDOW(window), record->accel_group);
    g_signal_connect(window, "key_press_event", G_CALLBACK(GUIWindowKeyFocusFirst), nullptr);

    record->main_vbox = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), record->main_vbox);
    gtk_widget_show(record->main_vbox);
    CDialogBuildMessageRow(record);
    CDialogSeparator(record->main_vbox);
    CDialogBuildHelpArea(record);
    CDialogBuildButtons(record);

    // Comes last, since it needs both icon areas and the realised window.
    CDialogSetIcon(record, CDialogIconImage(record->icon_code));
}

// The pointer is to the static record and never null, but its dialog_window is null if
// CDialogCreate has not run.
CDialog *CDialogGet(void)
{
    CDialogBuild(&cdialog);
    return &cdialog;
}

static void CDialogMap(CDialog *record)
{
    gtk_widget_show(record->dialog_window);
    gdk_window_raise(record->dialog_window->window);
    record->mapped = 1;
}

static void CDialogUnmap(CDialog *record)
{
    // The window is hidden, not destroyed, so that the next ask can reuse it.
    if (record->mapped && record->dialog_window)
        gtk_widget_hide(record->dialog_window);
    record->mapped = 0;
}

// Sets each button both ways, because the previous ask may have left a different set visible. With
// Yes and No both in default_flags, No gets the focus, as it stands later in kButtons.
static void CDialogShowButtons(CDialog *record, int flags, int default_flags)
{
    for (const CDialogButtonSpec &spec : kButtons) {
        GtkWidget *button = record->*spec.field;
        if (!button)
            continue;
        if (flags & spec.flag)
            gtk_widget_show(button);
        else
            gtk_widget_hide(button);
        if (default_flags & spec.flag) {
            gtk_widget_grab_focus(button);
            gtk_widget_grab_default(button);
        }
    }
}

/* Shows the dialog and runs its loop; a given XPM replaces the icon, otherwise the icon is
 * reloaded only when the code differs from the one shown. */
static int CDialogRun(const char *title, const char *message, const char *help, int icon_code,
                      GUIXpm xpm, int flags, int default_flags)
{
    // A second ask from inside the running loop would overwrite the texts and the response of the
    // first, so it is turned away at once.
    if (cdialog_run_level > 0)
        return CDialogResponseNone;
    cdialog_response = CDialogResponseNone;
    CDialog *record = &cdialog;
    CDialogBuild(record);
    if (!record->dialog_window)
        return CDialogResponseNone;
    // A null title or message keeps the text of the previous ask, whereas a null help text is
    // replaced by the standard line.
    if (title)
        gtk_window_set_title(GTK_WINDOW(record->dialog_window), title);
    if (message)
        gtk_label_set_text(GTK_LABEL(record->message_label), message);
    gtk_label_set_text(GTK_LABEL(record->help_label), help ? help : kNoHelp);
    if (xpm) {
        // The record no longer matches the image shown, so a later ask with any code other than -4
        // reloads its icon.
        record->icon_code = -4;
        CDialogSetIcon(record, xpm);
    } else if (icon_code != record->icon_code) {
        record->icon_code = icon_code;
        CDialogSetIcon(record, CDialogIconImage(icon_code));
    }
    CDialogShowButtons(record, flags, default_flags);
    // The previous ask may have ended with its help text open.
    gtk_widget_hide(record->help_area);
    gtk_widget_queue_resize(record->dialog_window);

    CDialogMap(record);
    // Raised before the loop starts, so that CDialogIsRunning and the guard above hold while
    // gtk_main handles events. gtk_main blocks until a handler quits it, but the rest of the
    // program still gets its events.
    cdialog_run_level++;
    gtk_main();
    CDialogUnmap(record);
    while (cdialog_run_level > 0) {
        gtk_main_quit();
        cdialog_run_level--;
    }
    cdialog_run_level = 0;
    return cdialog_response;
}

int CDialogAsk(const char *title, const char *message, const char *help, int icon_code, int flags,
               int default_flags)
{
    return CDialogRun(title, message, help, icon_code, nullptr, flags, default_flags);
}

int CDialogAskWithImage(const char *title, const char *message, const char *help, GUIXpm xpm,
                        int flags, int default_flags)
{
    CDialog *record = &cdialog;
    // The record's own icon code is passed so that a null xpm finds no difference and leaves the
    // current icon in place.
    return CDialogRun(title, message, help, record->icon_code, xpm, flags, default_flags);
}

// The setting lasts over later asks until it is changed. A null parent makes the dialog
// independent and no longer modal; a widget that is not a window changes nothing.
void CDialogSetTransientFor(GtkWidget *parent)
{
    CDialog *record = &cdialog;
    CDialogBuild(record);
    if (!record->dialog_window)
        return;
    GtkWindow *dialog = GTK_WINDOW(record->dialog_window);
    if (!parent) {
        gtk_window_set_modal(dialog, FALSE);
        gtk_window_set_transient_for(dialog, nullptr);
        record->transient_parent = nullptr;
        return;
    }
    if (!GTK_IS_WINDOW(parent))
        return;
    // The parent gives up its modality before the dialog takes it, so that input goes to the
    // dialog.
    if (gtk_window_get_modal(GTK_WINDOW(parent)))
        gtk_window_set_modal(GTK_WINDOW(parent), FALSE);
    gtk_window_set_modal(dialog, TRUE);
    gtk_window_set_transient_for(dialog, GTK_WINDOW(parent));
    record->transient_parent = parent;
}

// Can be called while an ask is running: it quits the loop and clears the record, and CDialogRun
// then finds nothing mapped and returns CDialogResponseNone. The cleared record counts as not
// initialised, so no dialog is built again before the next CDialogCreate.
void CDialogDestroy(void)
{
    CDialog *record = &cdialog;
    cdialog_response = CDialogResponseNone;
    while (cdialog_run_level > 0) {
        gtk_main_quit();
        cdialog_run_level--;
    }
    cdialog_run_level = 0;
    CDialogUnmap(record);
    if (record->initialized) {
        // The icons and buttons go before the window, because destroying the window destroys its
        // children and would leave the record with stale pointers.
        GUIDestroyWidget(&record->icon);
        GUIDestroyWidget(&record->help_icon);
        for (const CDialogButtonSpec &spec : kButtons)
            GUIDestroyWidget(&(record->*spec.field));
        GUIDestroyWidget(&record->dialog_window);
        // This gives back the reference from gtk_accel_group_new; the window held one of its own.
        if (record->accel_group)
            g_object_unref(record->accel_group);
    }
    *record = CDialog();
}
