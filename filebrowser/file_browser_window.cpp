/*
 * Builds the one file browser window, keeps its listing style, busy cursor and drops in step, and
 * takes it down again. FileBrowserCreate fills in little more than a zeroed static record; the
 * first FileBrowserGet after it builds the widgets, loads the icons and sets the standard style,
 * so GTK must be initialised by then. The widgets' signals carry the record as their data and lead
 * to the query, input, selection, listing and operations modules, which find the widgets again
 * through its fields. FileBrowserDestroy frees what the record holds and zeroes it, after which
 * FileBrowserCreate can start anew.
 */
#include <gdk/gdkkeysyms.h>
#include <string.h>

#include "filebrowser/file_browser_window.h"
#include "toolkit/gui.h"
#include "filebrowser/file_browser_accessible.h"
#include "filebrowser/file_browser_dnd.h"
#include "filebrowser/file_browser_input.h"
#include "filebrowser/file_browser_layout.h"
#include "filebrowser/file_browser_listing.h"
#include "filebrowser/file_browser_operations.h"
#include "filebrowser/file_browser_query.h"
#include "filebrowser/file_browser_selection.h"
#include "filebrowser/paths.h"
#include "toolkit/combo_history.h"
#include "toolkit/dnd.h"
#include "toolkit/menu.h"

#include "images/filebrowser/cancel.xpm"
#include "images/filebrowser/change_mode.xpm"
#include "images/filebrowser/delete.xpm"
#include "images/filebrowser/device_block.xpm"
#include "images/filebrowser/device_character.xpm"
#include "images/filebrowser/drive_fixed.xpm"
#include "images/filebrowser/drive_root.xpm"
#include "images/filebrowser/executable.xpm"
#include "images/filebrowser/file.xpm"
#include "images/filebrowser/folder_closed.xpm"
#include "images/filebrowser/folder_home.xpm"
#include "images/filebrowser/folder_noaccess.xpm"
#include "images/filebrowser/folder_open.xpm"
#include "images/filebrowser/folder_parent.xpm"
#include "images/filebrowser/link.xpm"
#include "images/filebrowser/listing_detailed.xpm"
#include "images/filebrowser/listing_standard.xpm"
#include "images/filebrowser/listing_vertical.xpm"
#include "images/filebrowser/ok.xpm"
#include "images/filebrowser/pipe.xpm"
#include "images/filebrowser/refresh.xpm"
#include "images/filebrowser/rename.xpm"
#include "images/filebrowser/select.xpm"
#include "images/filebrowser/socket.xpm"

/* The browser window, the listing-style switch, the busy cursor and the drag-and-drop
 * handlers; the drag data itself is file_browser_dnd's. */

static FileBrowser file_browser_record;
// Null before FileBrowserCreate and after FileBrowserDestroy, else the address of the static
// record; this pointer, not the record's contents, tells whether a browser exists.
static FileBrowser *file_browser = nullptr;
/* The window, its widgets, icons and cursors are made when the browser is first used. */
static bool file_browser_built = false;

// The formats a drag from the list offers. The last field comes back as `info` in
// FileBrowserDragDataGet, which picks the format of the bytes by it.
static const GtkTargetEntry kFileBrowserTargets[] = {
    {const_cast<gchar *>("text/plain"), 0, FileBrowserTargetPlain},
    {const_cast<gchar *>("text/uri-list"), 0, FileBrowserTargetUriList},
    {const_cast<gchar *>("STRING"), 0, FileBrowserTargetString},
};

/* A drop takes the first of these that the source offers: a uri-list says exactly which files
 * are meant, where other programs' text/plain is often a uri-list in disguise. */
static const GtkTargetEntry kFileBrowserDropTargets[] = {
    {const_cast<gchar *>("text/uri-list"), 0, FileBrowserTargetUriList},
    {const_cast<gchar *>("text/plain"), 0, FileBrowserTargetPlain},
    {const_cast<gchar *>("STRING"), 0, FileBrowserTargetString},
};

/* The events all three drawing areas receive. */
constexpr int kFileBrowserAreaEvents =
    GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK |
    GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK | GDK_STRUCTURE_MASK;

// Lends the record's own string, so the caller must not free it. The "/" stands in for a missing
// browser; a browser that has no location yet gives null.
const char *FileBrowserGetLocation(FileBrowser *browser)
{
    return browser ? browser->location : "/";
}

// Calls nest: the watch appears with the first "on" and goes with the "off" that matches it. For
// on, on, off, off the count runs 1, 2, 1, 0, and the cursor changes at the first and the last
// call.
void FileBrowserSetBusy(FileBrowser *browser, int on)
{
    if (!browser || !browser->toplevel)
        return;
    GdkWindow *window = browser->toplevel->window;
    if (on) {
        // The count is kept even while there is no GDK window to show the cursor on, so that the
        // matching "off" still balances.
        if (++browser->busy_count == 1 && window) {
            gdk_window_set_cursor(window, browser->busy_cursor);
            // The caller is about to work without returning to the main loop, so the cursor
            // request is sent to the display at once instead of waiting in the output buffer.
            gdk_flush();
        }
        return;
    }
    // An "off" without an "on" is ignored; a negative count would keep the next "on" from reaching
    // 1 and showing the watch.
    if (browser->busy_count <= 0)
        return;
    if (--browser->busy_count == 0 && window) {
        // A null cursor takes the window's own cursor away, and the parent window's cursor shows
        // again.
        gdk_window_set_cursor(window, nullptr);
        gdk_flush();
    }
}

// Serves both the toolbar's Parent button and the menu's entry on BackSpace. It does nothing
// before a location is known or when PathParent finds no parent.
void FileBrowserGoToParent(GtkWidget *widget, gpointer data)
{
    (void)widget;
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!browser || !browser->location)
        return;
    const char *parent = PathParent(browser->location);
    if (parent)
        FileBrowserSetLocation(browser, parent);
}

// A change of state emits "toggled" before this returns, so FileBrowserListingToggled runs inside
// it; a caller that does not want that taken for a click must hold style_guard. A button that
// could not be made is skipped.
static void FileBrowserSetToggle(GtkWidget *toggle, int active)
{
    if (toggle)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), active);
}

// Switches the listing style and reads the directory again, or does nothing when the style is
// already set. The result is the depth of style_guard afterwards: 0 for a call from outside, 1 for
// one made by FileBrowserListingToggled, which holds the guard itself.
int FileBrowserSetListingStyle(FileBrowser *browser, int style)
{
    if (!browser || style == browser->listing_style)
        return browser ? browser->style_guard : 0;
    // The three toggles set below emit "toggled"; with the guard up their handler returns at once
    // instead of starting another switch.
    browser->style_guard++;
    browser->listing_style = style;
    FileBrowserSetToggle(browser->vertical_toggle, style == FileBrowserStyleVertical);
    FileBrowserSetToggle(browser->detailed_toggle, style == FileBrowserStyleDetailed);
    // The standard toggle stands for whatever is neither vertical nor detailed, so that one toggle
    // is down for any style value.
    FileBrowserSetToggle(browser->standard_toggle,
                         style != FileBrowserStyleVertical && style != FileBrowserStyleDetailed);
    // The old columns go whichever style comes next; only the detailed style gets new ones, and
    // widths the user dragged are forgotten together with the columns_dragged mark.
    FileBrowserClearColumns(browser);
    browser->columns_dragged = 0;
    if (style == FileBrowserStyleDetailed) {
        FileBrowserAddDetailedColumns(browser);
        if (browser->header_area)
            gtk_widget_show(browser->header_area);
    } else if (browser->header_area) {
        gtk_widget_hide(browser->header_area);
    }
    // Showing or hiding the headings changes the room left for the list, so the window's layout is
    // worked out again.
    if (browser->toplevel)
        gtk_widget_queue_resize(browser->toplevel);
    // Null means no typed filter, as in FileBrowserTypeChanged; only the name entry passes a
    // pattern here.
    FileBrowserListDirectory(browser, nullptr);
    return --browser->style_guard;
}

// Makes the three separate toggle buttons behave like a radio group: one of them stays down, and
// pressing another switches the style.
static void FileBrowserListingToggled(GtkToggleButton *toggle, gpointer data)
{
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    // With the guard up, the signal comes from code that is setting the toggles and not from a
    // click.
    if (!browser || browser->style_guard > 0)
        return;
    browser->style_guard++;
    // The user clicked the toggle that was already down, which released it. It is pressed again
    // and the style stays as it is; the signal this emits is stopped by the guard raised above.
    if (!gtk_toggle_button_get_active(toggle)) {
        gtk_toggle_button_set_active(toggle, TRUE);
    } else {
        GtkWidget *widget = GTK_WIDGET(toggle);
        // The standard toggle needs no test of its own: it is the one left when the widget is
        // neither of the other two.
        int style = FileBrowserStyleStandard;
        if (widget == browser->vertical_toggle)
            style = FileBrowserStyleVertical;
        else if (widget == browser->detailed_toggle)
            style = FileBrowserStyleDetailed;
        FileBrowserSetListingStyle(browser, style);
    }
    browser->style_guard--;
}

/* ---- Drag and drop ---- */

static void FileBrowserDragDataGet(GtkWidget *widget, GdkDragContext *context,
                                   GtkSelectionData *selection, guint info, guint time,
                                   gpointer data)
{
    (void)context;
    (void)time;
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!selection)
        return;
    int count = 0;
    // Only a drag out of the list carries files. The path strings are lent by the listing, so just
    // the array is freed at the end of the scope; from another widget `paths` stays null and the
    // count 0.
    g_autofree const char **paths = browser && widget == browser->list_area
                                        ? FileBrowserSelectionPaths(browser, &count)
                                        : nullptr;
    int length = 0;
    g_autofree guchar *bytes = FileBrowserDragDataNew(paths, count, info, &length);
    // A uri-list is sent under the target the receiver asked for, while both plain text forms are
    // labelled STRING.
    GdkAtom type = info == FileBrowserTargetUriList ? gtk_selection_data_get_target(selection)
                                                    : GDK_TARGET_STRING;
    // The 8 is the size of a data unit in bits. GTK copies the bytes, so the buffer may be freed
    // when this handler returns.
    gtk_selection_data_set(selection, type, 8, bytes, length);
}

// GTK asks for this when a drop ends as a move and the source should let its data go. The handler
// removes no file itself; it runs what the Refresh button runs, so that the list can follow what
// the receiver did.
static void FileBrowserDragDataDelete(GtkWidget *widget, GdkDragContext *context, gpointer data)
{
    (void)context;
    FileBrowserRefresh(widget, data);
}

/* One directory dropped on the list is entered; other drops are written into the name entry,
 * which keeps its text when memory runs out. */
static void FileBrowserDropPathsOn(FileBrowser *browser, char **paths, int count, int on_list)
{
    if (!paths || count <= 0)
        return;
    // Dropping "/tmp" on the list enters it, but dropping it on the name entry writes "/tmp"
    // there; "/tmp" and "/usr" dropped together on the list give the text "/tmp,/usr".
    if (on_list && count == 1 && PathIsDirectory(paths[0])) {
        FileBrowserSetLocation(browser, paths[0]);
        return;
    }
    // The ',' is the separator at which FileBrowserCollectResults splits the entry's text when the
    // query is confirmed.
    g_autofree char *text = StrJoin(paths, count, ',');
    if (!browser->name_entry || !text)
        return;
    gtk_entry_set_text(GTK_ENTRY(browser->name_entry), text);
    // Position -1 is the end of the text, so that typing goes on after the dropped paths.
    gtk_editable_set_position(GTK_EDITABLE(browser->name_entry), -1);
}

// Receives the drops of both the list and the name entry; which of them it was decides whether a
// single directory is entered.
static void FileBrowserDropReceived(GtkWidget *widget, GdkDragContext *context, gint x, gint y,
                                    GtkSelectionData *selection, guint info, guint time,
                                    gpointer data)
{
    (void)context;
    (void)x;
    (void)y;
    (void)time;
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!browser || !selection)
        return;
    int count = 0;
    // The list of paths is this handler's own and is freed below, after FileBrowserDropPathsOn has
    // copied what it needs. Data that yields no path leaves the browser unchanged.
    char **paths = FileBrowserDropPaths(gtk_selection_data_get_data(selection),
                                        gtk_selection_data_get_length(selection), info, &count);
    FileBrowserDropPathsOn(browser, paths, count, widget == browser->list_area);
    StrListFree(paths, count);
}

static gboolean FileBrowserDragMotion(GtkWidget *widget, GdkDragContext *context, gint x, gint y,
                                      guint time, gpointer data)
{
    (void)widget;
    (void)x;
    (void)y;
    (void)data;
    // The drop is accepted as a copy or not at all: a source that offers copy and move is answered
    // with copy, one that offers just a move with no action, which refuses the drop.
    if (context)
        gdk_drag_status(context,
                        (context->actions & GDK_ACTION_COPY) ? GDK_ACTION_COPY : GdkDragAction(0),
                        time);
    // TRUE tells GTK that the pointer is over a place that takes drops, so the answer given above
    // counts.
    return TRUE;
}

// Shared by the list and the name entry, both realized before they come here. The motion handler
// is connected to run after those connected in the ordinary way.
static void FileBrowserMakeDropTarget(FileBrowser *browser, GtkWidget *widget)
{
    GUIDNDSetTar(widget, kFileBrowserDropTargets, G_N_ELEMENTS(kFileBrowserDropTargets),
                 GDK_ACTION_COPY, GDK_ACTION_COPY, GDK_ACTION_COPY, FileBrowserDropReceived,
                 browser);
    g_signal_connect_after(widget, "drag_motion", G_CALLBACK(FileBrowserDragMotion), browser);
}

/* ---- Building the window ---- */

static gboolean FileBrowserDeleteEvent(GtkWidget *widget, GdkEvent *event, gpointer data)
{
    (void)event;
    // Closing the window counts as Cancel, so if a prompt or the location list is open, that is
    // closed first and the query goes on.
    FileBrowserCancel(widget, data);
    // TRUE keeps GTK from destroying the window, which is hidden and used again by the next query.
    return TRUE;
}

/* The focused widget sees a key before the window's accelerators do, so that typing in the
 * name entry edits it and the list's own keys are not taken by the menu's shortcuts. */
static gboolean FileBrowserWindowKey(GtkWidget *widget, GdkEventKey *event, gpointer data)
{
    (void)data;
    GtkWindow *window = GTK_WINDOW(widget);
    // Delete pressed in the name entry, for example, erases a character and stops here; if the
    // focused widget leaves the key alone, the next step tries it as the menu's Delete.
    if (gtk_window_propagate_key_event(window, event))
        return TRUE;
    // FALSE passes the key on to GTK's own window handler, which among other things moves the
    // focus with Tab.
    return gtk_window_activate_key(window, event);
}

static void FileBrowserConnectEvents(GtkWidget *widget, const char *const *signals,
                                     GCallback handler, FileBrowser *browser)
{
    // The array must end with a null, which is the one thing that stops the loop. One handler gets
    // all these signals, so it has to accept the widget, event and data form they share.
    for (int i = 0; signals[i]; i++)
        g_signal_connect(widget, signals[i], handler, browser);
}

/* Makes `area` a focusable drawing area at least `height` pixels high (-1: any) that
 * receives `events`, named `name` for assistive technology when a name is given. */
static GtkWidget *FileBrowserFocusArea(GtkWidget *area, const char *name, int height, int events)
{
    if (name)
        GUISetAccessibleName(area, name);
    if (height > 0)
        gtk_widget_set_size_request(area, -1, height);
    // A drawing area does not take the focus by default; without this the key and focus signals
    // connected by the callers would not arrive.
    gtk_widget_set_can_focus(area, TRUE);
    gtk_widget_add_events(area, events);
    return area;
}

// Packs a small picture button into `box`. A toggle gets FileBrowserListingToggled whatever
// `clicked` is, so callers pass null for it. When no button can be made the result is null and so
// is the record's field.
static GtkWidget *FileBrowserToolButton(FileBrowser *browser, GtkWidget *box, GUIXpm xpm,
                                        const char *tip, void (*clicked)(GtkWidget *, gpointer),
                                        int toggle)
{
    GtkWidget *button = toggle ? GUIToggleButtonPixmap(xpm) : GUIButtonPixmap(xpm);
    if (!button)
        return nullptr;
    gtk_widget_set_size_request(button, 25, 25);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    GUISetTip(button, tip);
    if (toggle)
        g_signal_connect(button, "toggled", G_CALLBACK(FileBrowserListingToggled), browser);
    else
        g_signal_connect(button, "clicked", G_CALLBACK(clicked), browser);
    return button;
}

static void FileBrowserBuildLocationRow(FileBrowser *browser, GtkWidget *row)
{
    GtkWidget *outer = gtk_hbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(row), outer, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(outer), gtk_label_new("Location:"), FALSE, FALSE, 0);
    GtkWidget *inner = gtk_hbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(outer), inner, TRUE, TRUE, 0);
    GtkWidget *frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
    // The height is fixed on the frame; the drawing area inside asks for none of its own and fills
    // it.
    gtk_widget_set_size_request(frame, -1, 24);
    gtk_box_pack_start(GTK_BOX(inner), frame, TRUE, TRUE, 0);

    GtkWidget *area = browser->location_area =
        FileBrowserFocusArea(gtk_drawing_area_new(), nullptr, -1, kFileBrowserAreaEvents);
    static const char *const signals[] = {
        "expose_event",      "focus_in_event",     "focus_out_event",      "key_press_event",
        "key_release_event", "button_press_event", "button_release_event", nullptr};
    FileBrowserConnectEvents(area, signals, G_CALLBACK(FileBrowserLocationEvent), browser);
    gtk_container_add(GTK_CONTAINER(frame), area);

    browser->location_button = PopupListNewArrowButton(GTK_ARROW_DOWN, GTK_SHADOW_OUT,
                                                       FileBrowserOpenLocationList, browser);
    if (browser->location_button)
        gtk_box_pack_start(GTK_BOX(inner), browser->location_button, FALSE, FALSE, 0);
    // The popup is not packed into the row, so destroying the window's widgets does not cover it;
    // FileBrowserDestroy ends it by PopupListDestroy.
    browser->location_list = PopupListNew();
}

static void FileBrowserBuildTopRow(FileBrowser *browser, GtkWidget *vbox)
{
    GtkWidget *row = gtk_hbox_new(FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), row, FALSE, FALSE, 0);
    FileBrowserBuildLocationRow(browser, row);
    browser->parent_button = FileBrowserToolButton(browser, row, fb_folder_parent_xpm, "Parent",
                                                   FileBrowserGoToParent, 0);
    browser->new_directory_button = FileBrowserToolButton(
        browser, row, fb_folder_closed_xpm, "New Directory", FileBrowserNewDirectory, 0);
    browser->rename_button =
        FileBrowserToolButton(browser, row, fb_rename_xpm, "Rename", FileBrowserStartRename, 0);
    browser->refresh_button =
        FileBrowserToolButton(browser, row, fb_refresh_xpm, "Refresh", FileBrowserRefresh, 0);
    // The style toggles get a box without spacing, so that they stand together as one group, set
    // off from the other buttons by the row's 5 pixels.
    GtkWidget *toggles = gtk_hbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), toggles, FALSE, FALSE, 0);
    browser->standard_toggle = FileBrowserToolButton(browser, toggles, fb_listing_standard_xpm,
                                                     "Standard Listing", nullptr, 1);
    browser->vertical_toggle = FileBrowserToolButton(browser, toggles, fb_listing_vertical_xpm,
                                                     "Vertical Listing", nullptr, 1);
    browser->detailed_toggle = FileBrowserToolButton(browser, toggles, fb_listing_detailed_xpm,
                                                     "Detailed Listing", nullptr, 1);
}

static GtkWidget *FileBrowserScrollBar(FileBrowser *browser, int vertical)
{
    // The page of 1 fills the whole range from 0 to 1, so the value can only be 0 and there is
    // nothing to scroll until real sizes are set.
    GtkObject *adjustment = gtk_adjustment_new(0, 0, 1, 0, 0, 1);
    // Listening to the adjustment rather than to the bar also catches changes of the value made by
    // code.
    g_signal_connect(adjustment, "value_changed", G_CALLBACK(FileBrowserScrolled), browser);
    return vertical ? gtk_vscrollbar_new(GTK_ADJUSTMENT(adjustment))
                    : gtk_hscrollbar_new(GTK_ADJUSTMENT(adjustment));
}

static void FileBrowserBuildHeaderArea(FileBrowser *browser, GtkWidget *box)
{
    // Pointer motion, entering and leaving are asked for on top of the common events, because this
    // area also follows the pointer between button presses.
    GtkWidget *area = browser->header_area =
        FileBrowserFocusArea(gtk_drawing_area_new(), "Column headings", 22,
                             kFileBrowserAreaEvents | GDK_POINTER_MOTION_MASK |
                                 GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    static const char *const signals[] = {"configure_event",     "expose_event",
                                          "focus_in_event",      "focus_out_event",
                                          "button_press_event",  "button_release_event",
                                          "motion_notify_event", "enter_notify_event",
                                          "leave_notify_event",  nullptr};
    FileBrowserConnectEvents(area, signals, G_CALLBACK(FileBrowserHeadingEvent), browser);
    gtk_box_pack_start(GTK_BOX(box), area, FALSE, FALSE, 0);
}

static void FileBrowserBuildListArea(FileBrowser *browser, GtkWidget *box)
{
    GtkWidget *area = browser->list_area =
        FileBrowserFocusArea(FileBrowserListAreaNew(), "Objects", 150, kFileBrowserAreaEvents);
    gtk_box_pack_start(GTK_BOX(box), area, TRUE, TRUE, 0);
    // The area gets its GDK window now, before drag and drop is set up on it. This works because
    // FileBrowserBuildWindow has already put the enclosing boxes into the toplevel.
    gtk_widget_realize(area);
    /* The drag source watches the button events too, and the list's own handler ends their
     * emission, so the source is set up first. */
    FileBrowserMakeDropTarget(browser, area);
    // A drag may start with button 1 or 2 and offers copy, move and link; the receiver chooses
    // among them.
    GUIDNDSetSrc(area, kFileBrowserTargets, G_N_ELEMENTS(kFileBrowserTargets),
                 GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK),
                 GdkModifierType(GDK_BUTTON1_MASK | GDK_BUTTON2_MASK), nullptr,
                 FileBrowserDragDataGet, FileBrowserDragDataDelete, nullptr, browser);
    static const char *const signals[] = {
        "configure_event",    "expose_event",         "focus_in_event",
        "focus_out_event",    "key_press_event",      "key_release_event",
        "button_press_event", "button_release_event", nullptr};
    FileBrowserConnectEvents(area, signals, G_CALLBACK(FileBrowserListEvent), browser);
}

static void FileBrowserBuildListBlock(FileBrowser *browser, GtkWidget *vbox)
{
    // The list's frame takes the top left cell, the vertical bar the cell to its right and the
    // horizontal bar the one below. Only the frame expands, so the bars keep their thickness when
    // the window grows.
    GtkWidget *table = gtk_table_new(2, 2, FALSE);
    gtk_table_set_row_spacing(GTK_TABLE(table), 0, 2);
    gtk_table_set_col_spacing(GTK_TABLE(table), 0, 2);
    gtk_box_pack_start(GTK_BOX(vbox), table, TRUE, TRUE, 0);
    GtkAttachOptions all = GtkAttachOptions(GTK_EXPAND | GTK_SHRINK | GTK_FILL);
    GtkWidget *frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
    gtk_table_attach(GTK_TABLE(table), frame, 0, 1, 0, 1, all, all, 0, 0);
    GtkWidget *box = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(frame), box);
    // The headings are packed before the list and so stand above it; both share the frame, which
    // keeps them equally wide.
    FileBrowserBuildHeaderArea(browser, box);
    FileBrowserBuildListArea(browser, box);
    browser->vscrollbar = FileBrowserScrollBar(browser, 1);
    gtk_table_attach(GTK_TABLE(table), browser->vscrollbar, 1, 2, 0, 1, GtkAttachOptions(0),
                     GTK_FILL, 0, 0);
    browser->hscrollbar = FileBrowserScrollBar(browser, 0);
    gtk_table_attach(GTK_TABLE(table), browser->hscrollbar, 0, 1, 1, 2, GTK_FILL,
                     GtkAttachOptions(0), 0, 0);
}

// The entries' keys go into the accelerator group that is attached to the window, so they work
// while the menu is closed. The group must therefore exist before this runs.
static void FileBrowserBuildMenu(FileBrowser *browser)
{
    struct Entry {
        int kind;
        GUIXpm icon;
        const char *text;
        guint key;
        GdkModifierType mods;
        GUIMenuHandler handler;
    };
    const GdkModifierType none = GdkModifierType(0);
    // The handlers are the same ones the toolbar buttons and the name entry use, with the record
    // as their data. A separator needs just its kind; its other fields stay empty.
    const Entry entries[] = {
        {GUIMenuItemKindEntry, fb_select_xpm, "Select", GDK_Return, none, FileBrowserActivateName},
        {GUIMenuItemKindSeparator, nullptr, nullptr, 0, none, nullptr},
        {GUIMenuItemKindEntry, fb_folder_parent_xpm, "Parent", GDK_BackSpace, none,
         FileBrowserGoToParent},
        {GUIMenuItemKindEntry, fb_refresh_xpm, "Refresh", GDK_F5, none, FileBrowserRefresh},
        {GUIMenuItemKindSeparator, nullptr, nullptr, 0, none, nullptr},
        {GUIMenuItemKindEntry, fb_folder_closed_xpm, "New Directory", GDK_Insert, none,
         FileBrowserNewDirectory},
        {GUIMenuItemKindEntry, fb_rename_xpm, "Rename", GDK_F2, none, FileBrowserStartRename},
        {GUIMenuItemKindEntry, fb_change_mode_xpm, "Change Mode", GDK_F9, none,
         FileBrowserChangeMode},
        {GUIMenuItemKindEntry, fb_delete_xpm, "Delete", GDK_Delete, none, FileBrowserDelete},
        {GUIMenuItemKindSeparator, nullptr, nullptr, 0, none, nullptr},
        {GUIMenuItemKindEntry, nullptr, "Select All", GDK_a, GDK_CONTROL_MASK,
         FileBrowserSelectAll},
        {GUIMenuItemKindEntry, nullptr, "Unselect All", GDK_u, GDK_CONTROL_MASK,
         FileBrowserUnselectAll},
        {GUIMenuItemKindEntry, nullptr, "Invert Selection", GDK_i, GDK_CONTROL_MASK,
         FileBrowserInvertSelection},
    };
    /* The menu belongs to no container; the browser holds it by a reference of its own. */
    browser->menu = GUIMenuNew();
    // Turns the new menu's floating reference into one the record owns; FileBrowserDestroyWidgets
    // gives it back.
    if (browser->menu)
        g_object_ref_sink(browser->menu);
    for (const Entry &entry : entries)
        GUIMenuAppend(browser->menu, entry.kind, browser->accel_group, entry.icon, entry.text,
                      entry.key, entry.mods, nullptr, browser, entry.handler);
}

// Fits FileBrowserTypeChanged to the combo's three-argument callback. The history can be ignored,
// since that function reads the chosen type from the combo's entry.
static void FileBrowserTypeComboChanged(GtkWidget *combo, gpointer data, GList *history)
{
    (void)history;
    FileBrowserTypeChanged(combo, data);
}

// Hands the text's label back through `label`, so that FileBrowserQuery can replace "OK" or
// "Cancel" with its caller's wording without rebuilding the button.
static GtkWidget *FileBrowserBigButton(GtkWidget *box, GUIXpm xpm, const char *text,
                                       GtkWidget **label)
{
    GtkWidget *button = GUIButtonPixmapLabel(xpm, text, label);
    if (!button)
        return nullptr;
    gtk_widget_set_size_request(button, 106, 36);
    gtk_widget_set_can_default(button, TRUE);
    gtk_box_pack_start(GTK_BOX(box), button, TRUE, FALSE, 0);
    return button;
}

static void FileBrowserBuildBottomRow(FileBrowser *browser, GtkWidget *vbox)
{
    gtk_box_pack_start(GTK_BOX(vbox), gtk_hseparator_new(), FALSE, FALSE, 0);
    GtkWidget *row = gtk_hbox_new(FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), row, FALSE, FALSE, 0);

    GtkWidget *prompts = gtk_vbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(row), prompts, TRUE, TRUE, 0);
    GtkWidget *bar = GUIPromptBar(nullptr, "File Name:", nullptr, &browser->name_entry);
    gtk_box_pack_start(GTK_BOX(prompts), bar, FALSE, FALSE, 0);
    if (browser->name_entry) {
        g_signal_connect(browser->name_entry, "activate", G_CALLBACK(FileBrowserActivateName),
                         browser);
        GUISetTip(browser->name_entry, "Enter the name of the object, you may specify more "
                                       "than one object (separate each name with a ',' "
                                       "character)");
        // The entry is already packed into the window here, which realizing it requires; like the
        // list, it gets its GDK window before it becomes a drop target.
        gtk_widget_realize(browser->name_entry);
        FileBrowserMakeDropTarget(browser, browser->name_entry);
    }
    // FileBrowserTypeChanged reads such a label back as the name "All files" and the pattern
    // "*.*". The text is a constant, so only the list's nodes are freed after the combo is made.
    GList *types = g_list_append(nullptr, const_cast<char *>("All files (*.*)"));
    GtkWidget *table =
        GUIComboHistoryNew("File Type:", "All files (*.*)", types, 100, &browser->type_combo,
                           browser, nullptr, FileBrowserTypeComboChanged);
    g_list_free(types);
    gtk_box_pack_start(GTK_BOX(prompts), table, FALSE, FALSE, 0);
    if (browser->type_combo) {
        GtkWidget *entry = GTK_COMBO(browser->type_combo)->entry;
        // The entry's text is parsed as "Name (pattern)", so the user may pick a type but not type
        // one.
        gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
        GUISetTip(entry, "Select the type of file that you are looking for");
    }

    // The box is homogeneous: OK and Cancel get slots of equal height.
    GtkWidget *buttons = gtk_vbox_new(TRUE, 2);
    gtk_box_pack_start(GTK_BOX(row), buttons, FALSE, FALSE, 0);
    browser->ok_button = FileBrowserBigButton(buttons, fb_ok_xpm, "OK", &browser->ok_label);
    if (browser->ok_button)
        g_signal_connect(browser->ok_button, "clicked", G_CALLBACK(FileBrowserConfirm), browser);
    browser->cancel_button =
        FileBrowserBigButton(buttons, fb_cancel_xpm, "Cancel", &browser->cancel_label);
    if (browser->cancel_button) {
        g_signal_connect(browser->cancel_button, "clicked", G_CALLBACK(FileBrowserCancel), browser);
        // Escape acts as a click on Cancel, but FileBrowserWindowKey lets the focused widget have
        // the key first.
        gtk_widget_add_accelerator(browser->cancel_button, "clicked", browser->accel_group,
                                   GDK_Escape, GdkModifierType(0), GTK_ACCEL_VISIBLE);
    }
}

static void FileBrowserBuildWindow(FileBrowser *browser)
{
    GtkWidget *window = browser->toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_widget_set_size_request(window, 480, -1);
    // Realizing without showing creates the GDK window early: the decorations below can be set
    // before the window manager sees it, and the widgets realized later have a parent window.
    gtk_widget_realize(window);
    gtk_window_set_title(GTK_WINDOW(window), "Select File");
    if (window->window) {
        GUISetWMFrame(window->window,
                      GdkWMDecoration(GDK_DECOR_TITLE | GDK_DECOR_MENU | GDK_DECOR_MINIMIZE),
                      GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE));
    }
    gtk_container_set_border_width(GTK_CONTAINER(window), 0);
    g_signal_connect(window, "delete_event", G_CALLBACK(FileBrowserDeleteEvent), browser);
    g_signal_connect(window, "key_press_event", G_CALLBACK(FileBrowserWindowKey), browser);
    gtk_window_add_accel_group(GTK_WINDOW(window), browser->accel_group);

    GtkWidget *vbox = browser->main_vbox = gtk_vbox_new(FALSE, 5);
    gtk_container_set_border_width(GTK_CONTAINER(vbox), 5);
    // The box joins the window before its rows are built, because the list area and the name entry
    // are realized while they are being built and need a toplevel above them.
    gtk_container_add(GTK_CONTAINER(window), vbox);
    // Rows appear from top to bottom in the order of these calls; the menu is not packed, so its
    // place among them does not show.
    FileBrowserBuildTopRow(browser, vbox);
    FileBrowserBuildListBlock(browser, vbox);
    FileBrowserBuildMenu(browser);
    FileBrowserBuildBottomRow(browser, vbox);
}

// Fills the icon table that object type codes index.
static void FileBrowserLoadIcons(FileBrowser *browser)
{
    // The rows must stay in the order of the FileBrowserType codes: the sixth row, for instance,
    // has index 5, FileBrowserTypeDirectoryHome. A new code needs its row at the same position, or
    // the types after it show the wrong icon.
    const struct {
        GUIXpm xpm;
        const char *kind;
    } icons[FileBrowserTypeCount] = {
        {fb_file_xpm, "text/plain"},
        {fb_folder_closed_xpm, "directory"},
        {fb_folder_open_xpm, "directory"},
        {fb_folder_parent_xpm, "directory"},
        {fb_folder_noaccess_xpm, "directory"},
        {fb_folder_home_xpm, "directory"},
        {fb_link_xpm, "link"},
        {fb_pipe_xpm, "pipe"},
        {fb_socket_xpm, "socket"},
        {fb_device_block_xpm, "device/block"},
        {fb_device_character_xpm, "device/character"},
        {fb_executable_xpm, "executable"},
        {fb_drive_fixed_xpm, "drive/fixed"},
        {fb_drive_root_xpm, "drive/root"},
    };
    for (const auto &icon : icons)
        FileBrowserAddIcon(browser, icon.xpm, icon.kind);
}

// Prepares the record without touching GTK widgets. A second call while the browser exists changes
// nothing, and both cases return 0.
int FileBrowserCreate(void)
{
    if (file_browser)
        return 0;
    FileBrowser *browser = file_browser = &file_browser_record;
    memset(browser, 0, sizeof *browser);
    browser->home = g_strdup(g_get_home_dir());
    // Index 0 is a real object, so -1 has to stand for no focus; the zeroed record would otherwise
    // point at the first one.
    browser->focus_index = -1;
    return 0;
}

/* Nobody sees the hidden window before its first use, and the program's start does not wait
 * for it: the first FileBrowserGet builds it. */
static void FileBrowserBuild(FileBrowser *browser)
{
    // Set before anything is built: code called on the way may use FileBrowserGet, which would
    // otherwise start a second build inside the first.
    file_browser_built = true;
    // The window, the menu and the Cancel button all register with this group, so it comes before
    // them.
    browser->accel_group = gtk_accel_group_new();
    browser->busy_cursor = gdk_cursor_new(GDK_WATCH);
    browser->resize_cursor = gdk_cursor_new(GDK_SB_H_DOUBLE_ARROW);

    FileBrowserBuildWindow(browser);
    FileBrowserLoadIcons(browser);
    // Shows the contents but not the window itself, which stays hidden until FileBrowserMap shows
    // it for a query.
    gtk_widget_show_all(browser->main_vbox);
    // These hides must follow the show above, which makes every widget in the box visible. The
    // headings come back with the detailed style.
    gtk_widget_hide(browser->vertical_toggle);
    gtk_widget_hide(browser->vscrollbar);
    gtk_widget_hide(browser->hscrollbar);
    gtk_widget_hide(browser->header_area);

    // The zeroed record already reads as the standard style, and FileBrowserSetListingStyle would
    // return at once. The value -1 matches no style, so the toggles, columns and first listing are
    // really set up.
    browser->listing_style = -1;
    FileBrowserSetListingStyle(browser, FileBrowserStyleStandard);
}

// The usual way to the record: null when no browser exists, and the first call after
// FileBrowserCreate also builds the window, which takes longer than a plain lookup.
FileBrowser *FileBrowserGet(void)
{
    if (file_browser && !file_browser_built)
        FileBrowserBuild(file_browser);
    return file_browser;
}

// Drops the references to the pictures, either of which may be missing, and frees the owned kind
// strings. The count returns to 0, so a second call finds nothing to free.
static void FileBrowserFreeIcons(FileBrowser *browser)
{
    for (int i = 0; i < browser->icon_count; i++) {
        FileBrowserIcon *icon = browser->icons[i];
        if (icon->pixmap)
            g_object_unref(icon->pixmap);
        if (icon->mask)
            g_object_unref(icon->mask);
        g_free(icon->kind);
        g_free(icon);
    }
    g_free(browser->icons);
    browser->icons = nullptr;
    browser->icon_count = 0;
}

// Frees the record's lists and strings that do not depend on the widgets' end. Results and the
// type pair that FileBrowserQuery handed out are lent from here, so callers may not use them after
// this.
static void FileBrowserFreeData(FileBrowser *browser)
{
    FileBrowserEndPrompt(browser);
    g_free(browser->type_name);
    g_free(browser->type_pattern);
    browser->type_name = browser->type_pattern = nullptr;
    StrListFree(browser->results, browser->result_count);
    browser->results = nullptr;
    browser->result_count = 0;
    browser->focus_index = -1;
    // The selection goes before the objects, since clearing it looks up each selected object to
    // reset its mark.
    FileBrowserSelectionClear(browser);
    FileBrowserClearObjects(browser);
    FileBrowserFreeIcons(browser);
    FileBrowserClearColumns(browser);
    StrListFree(browser->drives, browser->drive_count);
    browser->drives = nullptr;
    browser->drive_count = 0;
}

static void FileBrowserDestroyWidgets(FileBrowser *browser)
{
    // GUIDestroyWidget is given the address of the field, so the pointer is kept aside for
    // releasing the reference taken in FileBrowserBuildMenu.
    GtkWidget *menu = browser->menu;
    GUIDestroyWidget(&browser->menu);
    if (menu)
        g_object_unref(menu);
    // Inner widgets come before main_vbox and the toplevel: destroying a container destroys its
    // children too, and fields still pointing at them would then be stale.
    GtkWidget **widgets[] = {
        &browser->location_area,   &browser->location_button,
        &browser->parent_button,   &browser->new_directory_button,
        &browser->rename_button,   &browser->refresh_button,
        &browser->standard_toggle, &browser->vertical_toggle,
        &browser->detailed_toggle, &browser->header_area,
        &browser->list_area,       &browser->vscrollbar,
        &browser->hscrollbar,      &browser->name_entry,
        &browser->type_combo,      &browser->ok_button,
        &browser->cancel_button,   &browser->main_vbox,
        &browser->toplevel,
    };
    for (GtkWidget **widget : widgets)
        GUIDestroyWidget(widget);
    // The two labels live inside the OK and Cancel buttons and went with them; only the pointers
    // are left to clear.
    browser->ok_label = browser->cancel_label = nullptr;
}

void FileBrowserDestroy(void)
{
    // Reads the pointer directly, because FileBrowserGet would build the whole window of an unused
    // browser just to destroy it.
    FileBrowser *browser = file_browser;
    if (!browser)
        return;
    FileBrowserFreeData(browser);
    // Asks the loop of a running query to end. When FileBrowserQuery regains control it finds no
    // browser and returns 0, with the outputs it cleared at its start.
    for (; browser->run_level > 0; browser->run_level--)
        gtk_main_quit();
    PopupListDestroy(browser->location_list);
    browser->location_list = nullptr;
    if (browser->layout)
        g_object_unref(browser->layout);
    browser->layout = nullptr;
    FileBrowserNameMeterFree(browser->name_meter);
    browser->name_meter = nullptr;
    FileBrowserDestroyWidgets(browser);
    if (browser->back_buffer)
        g_object_unref(browser->back_buffer);
    // A browser that was created but never used has no cursors and no accelerator group, and
    // releasing null pointers here would raise GLib and GDK warnings.
    if (file_browser_built) {
        gdk_cursor_unref(browser->busy_cursor);
        gdk_cursor_unref(browser->resize_cursor);
        g_object_unref(browser->accel_group);
    }
    g_free(browser->home);
    g_free(browser->location);
    // The record is static and is not freed itself; zeroing it drops the remaining stale pointers,
    // back_buffer among them.
    memset(browser, 0, sizeof *browser);
    file_browser = nullptr;
    // With the pointer null and this flag down, a later FileBrowserCreate and FileBrowserGet build
    // a fresh window.
    file_browser_built = false;
}
