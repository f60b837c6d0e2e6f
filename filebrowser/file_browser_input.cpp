/*
 * Turns GDK events on the location, heading and list areas into changes of location, column edges,
 * focus, selection and scroll position, and redraws what changed. The three event functions take
 * the browser as user data, switch on the event type and return TRUE for what they consume.
 * Pointer positions are matched to the layout with the scroll offset, since objects and column
 * edges are stored unscrolled. A column drag runs from press through motion to release, its state
 * kept in the column's dragging, drag_x and line_x. Clicks and cursor keys share focus_index, and
 * scroll the focus object into view if needed.
 */
#include <gdk/gdkkeysyms.h>
#include <string.h>

#include "filebrowser/file_browser_input.h"
#include "filebrowser/file_browser_draw.h"
#include "filebrowser/file_browser_layout.h"
#include "filebrowser/file_browser_listing.h"
#include "filebrowser/file_browser_operations.h"
#include "filebrowser/file_browser_query.h"
#include "filebrowser/file_browser_selection.h"
#include "filebrowser/file_browser_window.h"
#include "toolkit/dnd.h"
#include "toolkit/value_prompt.h"

/* The handlers of the location, heading and list areas: pointer and keys. */

/* What a cursor key does to the focus object. */
enum {
    // Kept apart from real indices and from -1, which focus_index holds when no object has the
    // focus.
    FileBrowserFocusStays = -2, /* the key moves nothing or is no cursor key */
};

// Tells which scrollbar moves the list: the vertical one in these two styles, the horizontal one
// in the others. Hit tests, visibility and the scroll keys all rely on it, so a new style that
// scrolls downwards must be added here.
static int FileBrowserScrollsVertically(FileBrowser *browser)
{
    return browser->listing_style == FileBrowserStyleVertical ||
           browser->listing_style == FileBrowserStyleDetailed;
}

/* A click anywhere on a row of the detailed listing hits that row. */
int FileBrowserHitTest(FileBrowser *browser, int x, int y)
{
    if (!browser)
        return -1;
    int vertical = FileBrowserScrollsVertically(browser);
    int rows = browser->listing_style == FileBrowserStyleDetailed;
    int offset = vertical ? FileBrowserScrollOffset(browser->vscrollbar)
                          : FileBrowserScrollOffset(browser->hscrollbar);
    for (int i = 0; i < browser->object_count; i++) {
        FileBrowserObject *object = browser->objects[i];
        // An object without a size covers no point, so it can't be hit, not even by the whole-row
        // rule of the detailed listing.
        if (object->width <= 0 || object->height <= 0)
            continue;
        // Only the scrolling axis is shifted. With a vertical offset of 40, an object at y 100 and
        // 20 high is hit from y 60 to 79. The far edge is excluded, so objects that touch don't
        // share a pixel.
        int left = vertical ? object->x : object->x - offset;
        int top = vertical ? object->y - offset : object->y;
        int across = rows || (x >= left && x < left + object->width);
        if (across && y >= top && y < top + object->height)
            return i;
    }
    // No object under the pointer; callers take a negative index as a click on empty space.
    return -1;
}

// Compares the object's span on the scrolling axis with the size of the list window; the other
// axis is ignored. A missing object or a window without a size counts as not visible.
int FileBrowserObjectVisibility(FileBrowser *browser, int index)
{
    if (!browser)
        return FileBrowserVisibilityNone;
    int width = 0, height = 0;
    FileBrowserWindowSize(browser->list_area, &width, &height);
    FileBrowserObject *object = FileBrowserGetObject(browser, index);
    if (width <= 0 || height <= 0 || !object)
        return FileBrowserVisibilityNone;
    int start, end, extent;
    if (FileBrowserScrollsVertically(browser)) {
        start = object->y - FileBrowserScrollOffset(browser->vscrollbar);
        end = start + object->height;
        extent = height;
    } else {
        start = object->x - FileBrowserScrollOffset(browser->hscrollbar);
        end = start + object->width;
        extent = width;
    }
    if (end <= 0 || start >= extent)
        return FileBrowserVisibilityNone;
    // In a window 200 high, an object from 190 to 210 is partly visible. One longer than the
    // window can never count as fully visible, so FileBrowserShowObject scrolls for it each time.
    if (start < 0 || end > extent)
        return FileBrowserVisibilityPartly;
    return FileBrowserVisibilityFully;
}

/* Scrolls an object that is not fully shown to the middle; 1 when it scrolled, which
 * redraws the list. */
static int FileBrowserShowObject(FileBrowser *browser, int index)
{
    if (FileBrowserObjectVisibility(browser, index) == FileBrowserVisibilityFully)
        return 0;
    FileBrowserScrollToObject(browser, index, 0.5f);
    return 1;
}

// Moves the focus without touching the selection. Scrolling already redraws the list, so it is
// drawn here only when nothing scrolled; without that draw the focus mark would stay on the old
// object.
static void FileBrowserMoveFocus(FileBrowser *browser, int index)
{
    browser->focus_index = index;
    if (!FileBrowserShowObject(browser, index))
        FileBrowserDrawList(browser);
}

// Uses the icon of the object's type as the drag picture, held at its centre. If the object or its
// pixmap is missing, the drag icon set earlier stays in force.
void FileBrowserSetDragIcon(FileBrowser *browser, int index)
{
    FileBrowserObject *object = FileBrowserGetObject(browser, index);
    FileBrowserIcon *icon = object ? FileBrowserGetIcon(browser, object->type) : nullptr;
    if (icon && icon->pixmap)
        GUIDNDSetIcon(icon->pixmap, icon->mask, icon->width / 2, icon->height / 2);
}

void FileBrowserOpenLocationList(GtkWidget *opener, gpointer data)
{
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!browser || !browser->location_list)
        return;
    // The popup list returns the text of the chosen entry; the path to go to is the data stored
    // under that text. Without a text or a path the location stays as it is.
    const char *text = PopupListMap(browser->location_list, nullptr, -1, PopupListPlaceBelow,
                                    browser->location_area, opener);
    if (!text)
        return;
    const char *path = static_cast<const char *>(PopupListGetData(browser->location_list, text));
    if (!path)
        return;
    FileBrowserSetLocation(browser, path);
}

void FileBrowserScrolled(GtkAdjustment *adjustment, gpointer data)
{
    (void)adjustment;
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    FileBrowserDrawList(browser);
    // The headings of the detailed listing shift with the horizontal scrollbar, so they must be
    // redrawn with the list or they would no longer stand over their columns.
    if (browser && browser->listing_style == FileBrowserStyleDetailed)
        FileBrowserDrawHeadings(browser);
}

/* ---- Location area ---- */

static int FileBrowserIsLocationKey(guint key)
{
    switch (key) {
    case GDK_space:
    case GDK_Return:
    case GDK_KP_Enter:
    case GDK_Up:
    case GDK_Down:
    case GDK_KP_Up:
    case GDK_KP_Down:
        return 1;
    default:
        return 0;
    }
}

gboolean FileBrowserLocationEvent(GtkWidget *widget, GdkEvent *event, gpointer data)
{
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!browser || !event)
        return FALSE;
    switch (event->type) {
    case GDK_EXPOSE:
    case GDK_FOCUS_CHANGE:
        FileBrowserDrawLocation(browser);
        return TRUE;
    case GDK_BUTTON_PRESS:
        if (!gtk_widget_has_focus(widget))
            gtk_widget_grab_focus(widget);
        // The other buttons just take the keyboard focus, but their press is consumed as well.
        if (event->button.button == 1)
            FileBrowserOpenLocationList(browser->location_button, browser);
        return TRUE;
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
        return TRUE;
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
        // Other keys are passed on, so that keyboard navigation such as Tab still works from this
        // area.
        if (!FileBrowserIsLocationKey(event->key.keyval))
            return FALSE;
        if (event->type == GDK_KEY_PRESS)
            FileBrowserOpenLocationList(browser->location_button, browser);
        // The release is stopped like the press, though only the press opens the list, so no later
        // handler sees half of a key stroke.
        g_signal_stop_emission_by_name(widget, event->type == GDK_KEY_PRESS ? "key_press_event"
                                                                            : "key_release_event");
        return TRUE;
    default:
        return FALSE;
    }
}

/* ---- Heading area ---- */

static int FileBrowserNearBoundary(const FileBrowserColumn *column, int x)
{
    // The grip reaches further to the right of the edge than to the left: for an edge at 100 it
    // takes x from 97 to 105.
    return x >= column->right - 3 && x < column->right + 6;
}

/* Heading x in list coordinates: the headings scroll sideways with the detailed listing. */
static int FileBrowserHeadingX(FileBrowser *browser, double x)
{
    // With the listing scrolled by 120, a pointer at 50 in the heading window is at 170 in the
    // list, which is the scale of the columns' right edges.
    return int(x) + FileBrowserScrollOffset(browser->hscrollbar);
}

// Starts a press on a heading or a column drag. The first loop resets the pressed flag and drag
// mark of all columns; the second then marks at most one column as dragged, which the motion and
// release handlers count on.
static void FileBrowserHeadingPress(FileBrowser *browser, GtkWidget *widget, GdkEventButton *event)
{
    if (!gtk_widget_has_focus(widget))
        gtk_widget_grab_focus(widget);
    int x = FileBrowserHeadingX(browser, event->x);
    int previous = 0;
    for (int i = 0; i < browser->column_count; i++) {
        FileBrowserColumn *column = browser->columns[i];
        // A column starts where the one before it ends. Between edges at 100 and 200 the heading
        // is pressed for x from 103 to 196.
        if (previous + 3 <= x && x < column->right - 3)
            column->flags |= FileBrowserColumnPressed;
        else
            column->flags &= ~FileBrowserColumnPressed;
        column->dragging = 0;
        previous = column->right;
    }
    FileBrowserDrawHeadings(browser);
    // Searched from the right so that the last of several columns sharing an edge is taken. If two
    // edges lie at 100, the second column, shrunk to nothing, can be pulled open again; taking the
    // first would only move both.
    for (int i = browser->column_count - 1; i >= 0; i--) {
        FileBrowserColumn *column = browser->columns[i];
        if (!FileBrowserNearBoundary(column, x))
            continue;
        column->dragging = 1;
        column->drag_x = column->right;
        FileBrowserDrawGuideLine(browser, column->drag_x);
        // line_x remembers where the guide line is on the screen, because the next motion has to
        // draw over it there to remove it.
        column->line_x = column->drag_x;
        break;
    }
}

// During a drag this moves only the guide line; the column's right edge stays unchanged until the
// release. Without a drag it just picks the cursor.
static void FileBrowserHeadingMotion(FileBrowser *browser, GtkWidget *widget, GdkEventMotion *event)
{
    int x = FileBrowserHeadingX(browser, event->x);
    int previous = 0;
    GdkCursor *cursor = nullptr;
    for (int i = 0; i < browser->column_count; i++) {
        FileBrowserColumn *column = browser->columns[i];
        if (column->dragging) {
            // The edge can't pass the end of the previous column, which keeps widths from going
            // negative, and is held to the visible right end of the headings. With a previous edge
            // at 100, no scrolling and a window 400 wide, x 80 gives 100 and x 450 gives 400.
            int boundary =
                MIN(MAX(x, previous), FileBrowserHeadingX(browser, widget->allocation.width));
            column->drag_x = boundary;
            // The line is inverted, so drawing it again at the old place erases it; the second
            // call shows it at the new one. Both calls are needed even if the position is the
            // same, as they then cancel out and redraw in pairs.
            FileBrowserDrawGuideLine(browser, column->line_x);
            FileBrowserDrawGuideLine(browser, column->drag_x);
            column->line_x = column->drag_x;
            cursor = browser->resize_cursor;
            break;
        }
        previous = column->right;
        if (FileBrowserNearBoundary(column, x))
            cursor = browser->resize_cursor;
    }
    // A null cursor brings back the one inherited from the parent window. The flush sends the
    // change to the display at once.
    if (widget->window) {
        gdk_window_set_cursor(widget->window, cursor);
        gdk_flush();
    }
}

/* Columns left of the dragged boundary keep their edges; those right of it move with it. */
static void FileBrowserHeadingRelease(FileBrowser *browser)
{
    // Stays 0 up to the dragged column, then carries its shift to the rest. With edges 100, 200
    // and 300, dragging the second to 230 gives a delta of 30 and edges 100, 230 and 330. A
    // release without a drag leaves the edges as they were.
    int delta = 0;
    for (int i = 0; i < browser->column_count; i++) {
        FileBrowserColumn *column = browser->columns[i];
        if (column->dragging) {
            delta = column->drag_x - column->right;
            column->right = column->drag_x;
            column->dragging = 0;
            // Set by any release that ends a drag, even if the pointer never moved and the edge is
            // unchanged.
            browser->columns_dragged = 1;
        } else {
            column->right += delta;
        }
    }
    FileBrowserColumnsResized(browser);
    FileBrowserDrawHeadings(browser);
    FileBrowserDrawList(browser);
}

gboolean FileBrowserHeadingEvent(GtkWidget *widget, GdkEvent *event, gpointer data)
{
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!browser || !event)
        return FALSE;
    switch (event->type) {
    case GDK_EXPOSE:
        FileBrowserDrawHeadings(browser);
        return TRUE;
    case GDK_CONFIGURE:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
        return TRUE;
    case GDK_ENTER_NOTIFY:
        return FALSE;
    case GDK_FOCUS_CHANGE:
        FileBrowserDrawHeadings(browser);
        return TRUE;
    case GDK_LEAVE_NOTIFY:
        // Takes off the resize cursor that a motion near an edge may have left behind.
        if (widget->window) {
            gdk_window_set_cursor(widget->window, nullptr);
            gdk_flush();
        }
        return TRUE;
    case GDK_BUTTON_PRESS:
        FileBrowserHeadingPress(browser, widget, &event->button);
        return TRUE;
    case GDK_MOTION_NOTIFY:
        FileBrowserHeadingMotion(browser, widget, &event->motion);
        return TRUE;
    case GDK_BUTTON_RELEASE:
        FileBrowserHeadingRelease(browser);
        return TRUE;
    default:
        return FALSE;
    }
}

/* ---- List area ---- */

static void FileBrowserListConfigure(FileBrowser *browser, GtkWidget *widget,
                                     GdkEventConfigure *event)
{
    // The browser holds one reference to its back buffer, dropped here before the pointer is
    // replaced. A pixmap can't be resized, so each configure event makes a new one.
    if (browser->back_buffer)
        g_object_unref(browser->back_buffer);
    browser->back_buffer = nullptr;
    // back_buffer stays null while the window is missing or has no area. Depth -1 takes the depth
    // of the window.
    if (event->width > 0 && event->height > 0 && widget->window)
        browser->back_buffer = gdk_pixmap_new(widget->window, event->width, event->height, -1);
}

// Extends the selection to the clicked object. The caller passes a valid index and redraws
// afterwards, as for the other click helpers.
static void FileBrowserShiftClick(FileBrowser *browser, int index)
{
    browser->focus_index = index;
    FileBrowserSelectionExtendTo(browser, index);
    FileBrowserSetDragIcon(browser, index);
    FileBrowserShowObject(browser, index);
}

static void FileBrowserControlClick(FileBrowser *browser, int index)
{
    browser->focus_index = index;
    // The drag icon changes only if the toggle returns nonzero; otherwise the former one is kept.
    if (FileBrowserSelectionToggle(browser, index))
        FileBrowserSetDragIcon(browser, index);
    FileBrowserShowObject(browser, index);
}

static void FileBrowserPlainClick(FileBrowser *browser, int index)
{
    // A click on empty space drops both selection and focus, so a following Space key finds no
    // object to toggle.
    if (index < 0) {
        FileBrowserSelectionClear(browser);
        browser->focus_index = -1;
        return;
    }
    FileBrowserSelectOnly(browser, index);
    browser->focus_index = index;
    FileBrowserSetDragIcon(browser, index);
    FileBrowserShowObject(browser, index);
}

static void FileBrowserMenuClick(FileBrowser *browser, int index, GdkEventButton *event)
{
    if (!browser->menu)
        return;
    // With Shift or Control held the selection is kept, so the menu can act on several objects;
    // only the focus moves, to none on empty space. Without them, an object under the pointer
    // becomes the whole selection, and a click on empty space changes neither.
    if (event->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK)) {
        browser->focus_index = index;
    } else if (index >= 0) {
        FileBrowserSelectOnly(browser, index);
        browser->focus_index = index;
        FileBrowserSetDragIcon(browser, index);
        /* The menu's Select confirms what the name entry shows. */
        FileBrowserUpdateNameEntry(browser);
    }
    gtk_menu_popup(GTK_MENU(browser->menu), nullptr, nullptr, nullptr, nullptr, event->button,
                   event->time);
}

// Dismisses an open value prompt and takes the keyboard focus before acting on the button. The
// list is drawn once at the end, after selection and focus are settled.
static void FileBrowserListPress(FileBrowser *browser, GtkWidget *widget, GdkEventButton *event)
{
    if (ValuePromptIsMapped())
        ValuePromptDismiss();
    if (!gtk_widget_has_focus(widget))
        gtk_widget_grab_focus(widget);
    int index = FileBrowserHitTest(browser, int(event->x), int(event->y));
    int control = event->state & GDK_CONTROL_MASK;
    int shift = event->state & GDK_SHIFT_MASK;
    if (event->button == 1) {
        // Control wins over Shift, so with both held the object is toggled. With either held, a
        // click on empty space matches no branch and the selection survives a near miss.
        if (control && index >= 0)
            FileBrowserControlClick(browser, index);
        else if (shift && !control && index >= 0)
            FileBrowserShiftClick(browser, index);
        else if (!control && !shift)
            FileBrowserPlainClick(browser, index);
        FileBrowserUpdateNameEntry(browser);
    } else if (event->button == 2 && index >= 0) {
        browser->focus_index = index;
        // Removing the index before appending it makes the object the last one in the selection
        // even if it was already selected. This must be done before the rename starts.
        FileBrowserSelectionRemove(browser, index);
        FileBrowserSelectionAppend(browser, index);
        FileBrowserSetDragIcon(browser, index);
        FileBrowserStartRename(widget, browser);
    } else if (event->button == 3) {
        FileBrowserMenuClick(browser, index, event);
    }
    FileBrowserDrawList(browser);
}

static void FileBrowserScrollKey(GtkWidget *scrollbar, guint key)
{
    GtkAdjustment *adjustment = FileBrowserAdjustment(scrollbar);
    if (!adjustment)
        return;
    // The highest value that still fills the page: upper 500 with a page of 200 gives 300. If the
    // content is shorter than the page, the result would fall below the lower bound, so that bound
    // is used.
    double top = MAX(adjustment->upper - adjustment->page_size, adjustment->lower);
    switch (key) {
    case GDK_Home:
    case GDK_KP_Home:
        adjustment->value = adjustment->lower;
        break;
    case GDK_End:
    case GDK_KP_End:
        adjustment->value = top;
        break;
    case GDK_Page_Up:
    case GDK_KP_Page_Up:
        adjustment->value = MAX(adjustment->value - adjustment->page_increment, adjustment->lower);
        break;
    // Page Down, the one key left once FileBrowserIsScrollKey has let the call through. From 250
    // with an increment of 180 and a top of 300 it stops at 300.
    default:
        adjustment->value = MIN(adjustment->value + adjustment->page_increment, top);
        break;
    }
    // Writing the value field directly tells nobody, so the signal has to be sent by hand for the
    // scrollbar and its listeners to follow.
    gtk_adjustment_value_changed(adjustment);
}

static int FileBrowserIsScrollKey(guint key)
{
    switch (key) {
    case GDK_Home:
    case GDK_KP_Home:
    case GDK_End:
    case GDK_KP_End:
    case GDK_Page_Up:
    case GDK_KP_Page_Up:
    case GDK_Page_Down:
    case GDK_KP_Page_Down:
        return 1;
    default:
        return 0;
    }
}

/* The focus target of a cursor key, or FileBrowserFocusStays. */
static int FileBrowserFocusTarget(FileBrowser *browser, guint key)
{
    int focus = browser->focus_index;
    int last = browser->object_count - 1;
    // In the vertically scrolling styles Left and Right act as Up and Down. In the others Up and
    // Down step by one object, while Left and Right jump by column_rows.
    int vertical = FileBrowserScrollsVertically(browser);
    int back =
        key == GDK_Up || key == GDK_KP_Up || (vertical && (key == GDK_Left || key == GDK_KP_Left));
    int forward = key == GDK_Down || key == GDK_KP_Down ||
                  (vertical && (key == GDK_Right || key == GDK_KP_Right));
    if (back)
        return focus > 0 ? focus - 1 : FileBrowserFocusStays;
    if (forward)
        return focus < last ? focus + 1 : FileBrowserFocusStays;
    // Jumps are cut off at the ends of the list. With 10 rows and a last index of 27, Left goes
    // from 25 to 15 and from 7 to 0, Right from 12 to 22 and from 22 to 27.
    if (key == GDK_Left || key == GDK_KP_Left)
        return focus - browser->column_rows <= 0 ? 0 : focus - browser->column_rows;
    if (key == GDK_Right || key == GDK_KP_Right)
        return MIN(focus + browser->column_rows, last);
    return FileBrowserFocusStays;
}

static int FileBrowserIsCursorKey(guint key)
{
    switch (key) {
    case GDK_Up:
    case GDK_KP_Up:
    case GDK_Down:
    case GDK_KP_Down:
    case GDK_Left:
    case GDK_KP_Left:
    case GDK_Right:
    case GDK_KP_Right:
        return 1;
    default:
        return 0;
    }
}

static void FileBrowserToggleFocusObject(GtkWidget *widget, gpointer data)
{
    (void)widget;
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    /* Without a focus object there is nothing to toggle; a -1 in the selection would only
     * become a surprising Shift-click anchor. */
    if (!FileBrowserGetObject(browser, browser->focus_index))
        return;
    FileBrowserSelectionToggle(browser, browser->focus_index);
    // Tells the rest of the browser about the changed selection; the toggle alone is not enough
    // here, since no click handler follows to update and redraw.
    FileBrowserSelectionShown(browser);
}

/* The keys the list acts on itself, and what each does. */
static const struct {
    guint key;
    // Has the shape of a GTK callback with the browser as data, so functions that also serve as
    // signal handlers can be listed without a wrapper.
    void (*run)(GtkWidget *widget, gpointer data);
} kListCommands[] = {
    {GDK_space, FileBrowserToggleFocusObject}, {GDK_Return, FileBrowserActivateName},
    {GDK_KP_Enter, FileBrowserActivateName},   {GDK_ISO_Enter, FileBrowserActivateName},
    {GDK_3270_Enter, FileBrowserActivateName}, {GDK_BackSpace, FileBrowserGoToParent},
    {GDK_F2, FileBrowserStartRename},          {GDK_F5, FileBrowserRefresh},
    {GDK_Delete, FileBrowserDelete},
};

/* Runs the list's command for `key` on a press; 1 when `key` is one of them. */
static int FileBrowserListCommand(FileBrowser *browser, GtkWidget *widget, guint key, int press)
{
    for (const auto &command : kListCommands) {
        if (command.key != key)
            continue;
        // The command runs on the press alone, but the release counts as used too, so one key
        // stroke doesn't run it twice.
        if (press)
            command.run(widget, browser);
        return 1;
    }
    return 0;
}

// Tries cursor keys, then scroll keys, then the command table, and returns FALSE for keys that
// none of them knows, which lets other handlers have them.
static gboolean FileBrowserListKey(FileBrowser *browser, GtkWidget *widget, GdkEventKey *event)
{
    guint key = event->keyval;
    int press = event->type == GDK_KEY_PRESS;
    if (FileBrowserIsCursorKey(key)) {
        int target = FileBrowserFocusTarget(browser, key);
        if (press && target != FileBrowserFocusStays)
            FileBrowserMoveFocus(browser, target);
        // Cursor keys are consumed even when the focus can't move. Otherwise, at the end of the
        // list, GTK would use the arrow to move the keyboard focus to another widget.
        g_signal_stop_emission_by_name(widget, press ? "key_press_event" : "key_release_event");
        return TRUE;
    }
    if (FileBrowserIsScrollKey(key)) {
        if (press)
            FileBrowserScrollKey(FileBrowserScrollsVertically(browser) ? browser->vscrollbar
                                                                       : browser->hscrollbar,
                                 key);
        return TRUE;
    }
    return FileBrowserListCommand(browser, widget, key, press);
}

gboolean FileBrowserListEvent(GtkWidget *widget, GdkEvent *event, gpointer data)
{
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!browser || !event)
        return FALSE;
    switch (event->type) {
    case GDK_CONFIGURE:
        FileBrowserListConfigure(browser, widget, &event->configure);
        return TRUE;
    case GDK_EXPOSE:
    case GDK_FOCUS_CHANGE:
        FileBrowserDrawList(browser);
        return TRUE;
    case GDK_BUTTON_PRESS:
        FileBrowserListPress(browser, widget, &event->button);
        return TRUE;
    case GDK_2BUTTON_PRESS:
        // GDK delivers the ordinary presses of a double click first, so FileBrowserListPress has
        // already updated the selection and the name entry by the time the name is activated.
        if (event->button.button == 1)
            FileBrowserActivateName(widget, browser);
        return TRUE;
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
        return TRUE;
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
        return FileBrowserListKey(browser, widget, &event->key);
    default:
        return FALSE;
    }
}
