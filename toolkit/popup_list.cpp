/*
 * Shows a modal list of text rows in a popup window and hands the chosen text back as a plain
 * return value. PopupListMap places and shows the window, grabs input and blocks in a nested
 * gtk_main. The event handlers run inside that loop: they store a choice in list->result, or leave
 * it null, and call PopupListEndLoop, after which the map drops the grabs, hides the window and
 * returns. The mapped, run_level and destroy_pending fields tie both sides together, so a handler
 * that ends or destroys the list leaves the cleanup to the map.
 */
#include "toolkit/popup_list.h"

#include <gdk/gdkkeysyms.h>

#include "toolkit/gui.h"

// Pixels. The popup's height is the row count times this, so the default 10 rows ask for 200.
static constexpr int kRowHeight = 20;
static constexpr int kDefaultRows = 10;
// Used when there is no relative widget with a window to take the width from.
static constexpr int kDefaultWidth = 320;

// Motion is included so that a drag begun on the opener reaches PopupListMotionEvent, and releases
// because they are what picks a row.
static const GdkEventMask kPointerGrabMask =
    GdkEventMask(GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);

/* Text of column 0 of a row: a text cell or a text-with-pixmap cell; null for others. */
static const char *PopupListRowText(GtkCList *clist, int row)
{
    gchar *text = nullptr;
    GdkPixmap *pixmap = nullptr;
    GdkBitmap *mask = nullptr;
    guint8 spacing = 0;
    switch (gtk_clist_get_cell_type(clist, row, 0)) {
    case GTK_CELL_TEXT:
        gtk_clist_get_text(clist, row, 0, &text);
        break;
    case GTK_CELL_PIXTEXT:
        gtk_clist_get_pixtext(clist, row, 0, &text, &spacing, &pixmap, &mask);
        break;
    default:
        break;
    }
    // The text still belongs to the clist, so a caller that keeps it past a change to the rows has
    // to copy it, as PopupListPick does.
    return text;
}

// Scans from the top and compares whole strings, case included, so among duplicate texts the
// lowest row wins. Returns -1 when nothing matches.
static int PopupListFindRow(PopupList *list, const char *text)
{
    GtkCList *clist = GTK_CLIST(list->clist);
    for (int row = 0; row < clist->rows; row++) {
        const char *row_text = PopupListRowText(clist, row);
        // A row without text is skipped first because g_strcmp0 treats two nulls as equal.
        if (row_text && g_strcmp0(row_text, text) == 0)
            return row;
    }
    return -1;
}

/* Quits exactly the main loop levels this list started. */
static void PopupListEndLoop(PopupList *list)
{
    // The count drops before each quit, so a second call, such as a destroy right after a pick,
    // finds 0 and leaves the program's outer loops running.
    while (list->run_level > 0) {
        list->run_level--;
        gtk_main_quit();
    }
}

/* The GTK grab routes the application's own events to the list. */
static void PopupListGrab(PopupList *list)
{
    // Nothing is added when the list is already the current grab widget, as it can be when the
    // idle takes the grabs again.
    if (gtk_grab_get_current() != list->clist)
        gtk_grab_add(list->clist);
}

/* An owner-events pointer grab on the popup window: presses outside every window of the
 * program arrive at it (outside its area), and a drag that started on the opener is reported
 * to the list's own windows. */
static void PopupListGrabPointer(PopupList *list)
{
    // The mark on the window records that the grab succeeded. PopupListUngrabPointer looks for it,
    // so a failed grab is not followed by an ungrab that could end somebody else's.
    if (gdk_pointer_grab(list->window->window, TRUE, kPointerGrabMask, nullptr, nullptr,
                         GDK_CURRENT_TIME) == GDK_GRAB_SUCCESS)
        g_object_set_data(G_OBJECT(list->window), "popup-list-pointer-grab", list);
}

static void PopupListUngrabPointer(PopupList *list)
{
    if (!list->window || !g_object_get_data(G_OBJECT(list->window), "popup-list-pointer-grab"))
        return;
    g_object_set_data(G_OBJECT(list->window), "popup-list-pointer-grab", nullptr);
    gdk_pointer_ungrab(GDK_CURRENT_TIME);
}

static void PopupListUngrab(PopupList *list)
{
    // The pending idle holds a bare pointer to the list. It is removed here, before the map can
    // free the list, and so that it cannot grab again for a hidden popup.
    if (list->regrab_source) {
        g_source_remove(list->regrab_source);
        list->regrab_source = 0;
    }
    PopupListUngrabPointer(list);
    if (list->clist)
        gtk_grab_remove(list->clist);
}

static gboolean PopupListRegrab(gpointer data)
{
    PopupList *list = static_cast<PopupList *>(data);
    // Returning FALSE removes the source, so its id is forgotten at once; a stale id would block
    // later regrabs and be passed to g_source_remove.
    list->regrab_source = 0;
    if (list->mapped && !list->destroy_pending) {
        PopupListGrab(list);
        PopupListGrabPointer(list);
    }
    return FALSE;
}

/* GtkCList's own release handler, which runs after ours, ends the grabs its press took: the
 * list's grabs are taken again once it has finished, before the next event. */
static void PopupListRegrabLater(PopupList *list)
{
    // One idle is enough however many releases arrive before it runs. G_PRIORITY_HIGH sorts ahead
    // of the default priority that GDK events use.
    if (!list->regrab_source)
        list->regrab_source = g_idle_add_full(G_PRIORITY_HIGH, PopupListRegrab, list, nullptr);
}

// Turns the clist's current selection into the map's result and ends the loop. With nothing
// selected the result stays null, so the map returns as if dismissed.
static void PopupListPick(PopupList *list)
{
    GtkCList *clist = GTK_CLIST(list->clist);
    GList *last = clist->selection ? g_list_last(clist->selection) : nullptr;
    if (last) {
        int row = GPOINTER_TO_INT(last->data);
        // The index is checked against the current row count before it is used to read a cell.
        const char *text = row >= 0 && row < clist->rows ? PopupListRowText(clist, row) : nullptr;
        if (text) {
            g_free(list->result);
            list->result = g_strdup(text);
        }
    }
    PopupListEndLoop(list);
}

/* Sets the opener's pointer-inside and button-down bits so that it keeps looking pressed. */
static void PopupListHoldOpener(GtkWidget *opener)
{
    if (!opener || !GTK_IS_BUTTON(opener))
        return;
    GtkButton *button = GTK_BUTTON(opener);
    button->in_button = TRUE;
    button->button_down = TRUE;
}

static void PopupListReleaseOpener(PopupList *list)
{
    GtkWidget *opener = list->opener;
    if (!opener || !GTK_IS_BUTTON(opener))
        return;
    // GtkButton's own released handler does nothing unless button_down is set, so both bits are
    // set again before the signals. The leave that follows takes the pointer-inside look away.
    PopupListHoldOpener(opener);
    g_signal_emit_by_name(opener, "released");
    g_signal_emit_by_name(opener, "leave");
}

/* GtkCList ignores its cursor keys while it holds the GTK grab and the pointer is grabbed,
 * so the list moves its selected row itself, by one row and into view. */
static void PopupListMoveSelection(PopupList *list, int step)
{
    GtkCList *clist = GTK_CLIST(list->clist);
    // No selection counts as row -1, so Down gives 0, and Up gives -2, which is raised to 0. With
    // 5 rows, Down on row 4 gives 5 and is cut back to 4.
    int row = (clist->selection ? GPOINTER_TO_INT(clist->selection->data) : -1) + step;
    if (clist->rows <= 0)
        return;
    if (row < 0)
        row = 0;
    if (row >= clist->rows)
        row = clist->rows - 1;
    clist->focus_row = row;
    gtk_clist_select_row(clist, row, 0);
    // Scrolls only if the row is not fully visible: to the top edge when moving up, to the bottom
    // edge when moving down. Column -1 leaves the horizontal position alone.
    if (gtk_clist_row_is_visible(clist, row) != GTK_VISIBILITY_FULL)
        gtk_clist_moveto(clist, row, -1, step < 0 ? 0.0f : 1.0f, 0.0f);
}

static void PopupListScroll(GtkAdjustment *adj, double value)
{
    // The lower bound is applied last so that it wins when the page is larger than the content:
    // with lower 0, upper 100 and page 200 the value goes to -100, then to 0.
    if (value > adj->upper - adj->page_size)
        value = adj->upper - adj->page_size;
    if (value < adj->lower)
        value = adj->lower;
    adj->value = value;
    // The value field was written directly, which notifies nobody; the signal makes the list and
    // scrollbar follow.
    g_signal_emit_by_name(adj, "value_changed");
}

/* Returns true for the keys the popup handles itself. */
static bool PopupListKey(PopupList *list, GdkEventKey *event)
{
    // Keys act on the press, but their release is claimed as well, so GtkCList sees neither half.
    // The paging, Home and End keys scroll the view and leave the selected row as it is.
    bool press = event->type == GDK_KEY_PRESS;
    GtkAdjustment *adj = gtk_clist_get_vadjustment(GTK_CLIST(list->clist));
    switch (event->keyval) {
    case GDK_Return:
    case GDK_KP_Enter:
    case GDK_ISO_Enter:
    case GDK_3270_Enter:
    case GDK_space:
        if (press)
            PopupListPick(list);
        return true;
    case GDK_Escape:
        if (press)
            PopupListEndLoop(list);
        return true;
    case GDK_Up:
    case GDK_KP_Up:
    case GDK_Down:
    case GDK_KP_Down:
        if (press)
            PopupListMoveSelection(list,
                                   event->keyval == GDK_Up || event->keyval == GDK_KP_Up ? -1 : 1);
        return true;
    case GDK_Page_Up:
    case GDK_KP_Page_Up:
        if (press && adj)
            PopupListScroll(adj, adj->value - adj->page_increment);
        return true;
    case GDK_Page_Down:
    case GDK_KP_Page_Down:
        if (press && adj)
            PopupListScroll(adj, adj->value + adj->page_increment);
        return true;
    case GDK_Home:
    case GDK_KP_Home:
        if (press && adj)
            PopupListScroll(adj, adj->lower);
        return true;
    case GDK_End:
    case GDK_KP_End:
        if (press && adj)
            PopupListScroll(adj, adj->upper - adj->page_size);
        return true;
    default:
        return false;
    }
}

static gboolean PopupListKeyEvent(GtkWidget *widget, GdkEventKey *event, gpointer data)
{
    PopupList *list = static_cast<PopupList *>(data);
    if (!widget || !GTK_IS_CLIST(widget) || !event || !list)
        return FALSE;
    if (!PopupListKey(list, event))
        return FALSE;
    // One handler serves both key signals, so the event type decides which emission to stop.
    g_signal_stop_emission_by_name(widget, event->type == GDK_KEY_PRESS ? "key_press_event"
                                                                        : "key_release_event");
    return TRUE;
}

static bool PopupListIsOwnPart(PopupList *list, GtkWidget *widget)
{
    // The frame and the vbox have no window of their own in GTK 2, so a press on them is reported
    // for the popup window.
    return widget == list->vscrollbar || widget == list->hscrollbar ||
           widget == list->scrolled_window || widget == list->window;
}

/* Under the owner-events pointer grab a press outside the application arrives at the popup
 * window with coordinates outside it. */
static bool PopupListOutsideWindow(PopupList *list, GtkWidget *widget, GdkEventButton *event)
{
    if (widget != list->window)
        return false;
    int width = 0, height = 0;
    gdk_drawable_get_size(list->window->window, &width, &height);
    // Coordinates count from the popup's own corner: with a width of 320, x 319 is inside and 320
    // is outside. An event from a different window is treated as outside, since its coordinates
    // have another origin.
    return event->window != list->window->window || event->x < 0 || event->y < 0 ||
           event->x >= width || event->y >= height;
}

static void PopupListButtonPress(PopupList *list, GtkWidget *event_widget, GdkEventButton *event)
{
    // The GTK grab sends presses meant for other widgets here. One on the popup's own parts is
    // passed on, so the scrollbars still work; any other dismisses the list with a null result. A
    // press on the clist itself needs nothing here, as GtkCList selects the row afterwards.
    if (event_widget != list->clist) {
        if (event_widget && PopupListIsOwnPart(list, event_widget) &&
            !PopupListOutsideWindow(list, event_widget, event)) {
            gtk_widget_event(event_widget, reinterpret_cast<GdkEvent *>(event));
        } else {
            PopupListEndLoop(list);
            PopupListReleaseOpener(list);
        }
    }
    // Records that a button 1 press has been seen during this map, a synthetic one included, which
    // stops PopupListMotionEvent from making another.
    if (event->button == 1 && !list->pressed_inside)
        list->pressed_inside = 1;
}

// Releasing button 1 over the clist picks the selected row. Elsewhere, as after dragging out at y
// -5 or using a scrollbar, the popup stays up and its grabs are renewed. The opener is let go on
// the release of whichever button it was.
static void PopupListButtonRelease(PopupList *list, GtkWidget *event_widget, GdkEventButton *event)
{
    if (event->button == 1) {
        GtkWidget *clist = list->clist;
        int x = int(event->x), y = int(event->y);
        if (event_widget == clist && x >= 0 && x < clist->allocation.width && y >= 0 &&
            y < clist->allocation.height)
            PopupListPick(list);
        else if (list->mapped)
            PopupListRegrabLater(list);
    }
    PopupListReleaseOpener(list);
}

static gboolean PopupListButtonEvent(GtkWidget *widget, GdkEventButton *event, gpointer data)
{
    PopupList *list = static_cast<PopupList *>(data);
    if (!widget || !event || !list)
        return FALSE;
    // The signal's widget is the clist, even for redirected events; this finds the widget whose
    // window the event really belongs to.
    GtkWidget *event_widget = gtk_get_event_widget(reinterpret_cast<GdkEvent *>(event));

    if (event->type == GDK_BUTTON_PRESS)
        PopupListButtonPress(list, event_widget, event);
    else if (event->type == GDK_BUTTON_RELEASE)
        PopupListButtonRelease(list, event_widget, event);
    // FALSE lets GtkCList's own handlers run next, and those select the pressed row.
    return FALSE;
}

/* While button 1 pressed on the opener is held over the list, a synthetic press lets the
 * list select the row under the pointer, so that the release there picks it. */
static gboolean PopupListMotionEvent(GtkWidget *widget, GdkEventMotion *event, gpointer data)
{
    PopupList *list = static_cast<PopupList *>(data);
    if (!widget || !GTK_IS_CLIST(widget) || !event || !list || list->pressed_inside)
        return FALSE;
    if (gtk_get_event_widget(reinterpret_cast<GdkEvent *>(event)) != list->clist)
        return FALSE;
    // The press must name the window that holds the rows, because GtkCList ignores presses from
    // its other windows when it selects.
    GdkWindow *rows = GTK_CLIST(widget)->clist_window;
    if (!rows)
        return FALSE;
    int x = 0, y = 0;
    GdkModifierType mask = GdkModifierType(0);
    // Asks for the present button state, so a button already released by now does not cause a
    // press.
    gdk_window_get_pointer(rows, &x, &y, &mask);
    if (!(mask & GDK_BUTTON1_MASK))
        return FALSE;
    GdkEvent *press = gdk_event_new(GDK_BUTTON_PRESS);
    // gdk_event_free drops a reference on the event's window, so the event needs one of its own.
    press->button.window = GDK_WINDOW(g_object_ref(rows));
    press->button.send_event = 1;
    press->button.time = 0;
    press->button.x = event->x;
    press->button.y = event->y;
    press->button.x_root = event->x_root;
    press->button.y_root = event->y_root;
    press->button.state = mask;
    press->button.button = 1;
    press->button.device = gdk_device_get_core_pointer();
    // This runs through PopupListButtonEvent too, which sets pressed_inside, so the synthetic
    // press is made once per map.
    gtk_widget_event(widget, press);
    gdk_event_free(press);
    return FALSE;
}

PopupList *PopupListNew(void)
{
    PopupList *list = g_try_new0(PopupList, 1);
    if (!list)
        return nullptr;
    list->window = GUIPopupWindowNew();

    list->vbox = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(list->window), list->vbox);
    gtk_widget_show(list->vbox);

    GtkWidget *frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_OUT);
    gtk_box_pack_start(GTK_BOX(list->vbox), frame, TRUE, TRUE, 0);
    gtk_widget_show(frame);

    list->scrolled_window = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(list->scrolled_window), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(frame), list->scrolled_window);
    gtk_widget_show(list->scrolled_window);
    GtkScrolledWindow *scrolled = GTK_SCROLLED_WINDOW(list->scrolled_window);
    list->vscrollbar = gtk_scrolled_window_get_vscrollbar(scrolled);
    list->hscrollbar = gtk_scrolled_window_get_hscrollbar(scrolled);

    list->clist = gtk_clist_new(1);
    gtk_widget_set_can_focus(list->clist, TRUE);
    gtk_widget_set_can_default(list->clist, TRUE);
    gtk_widget_add_events(list->clist, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                           GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK |
                                           GDK_KEY_RELEASE_MASK);
    g_signal_connect(list->clist, "key_press_event", G_CALLBACK(PopupListKeyEvent), list);
    g_signal_connect(list->clist, "key_release_event", G_CALLBACK(PopupListKeyEvent), list);
    /* GtkCList's own button handlers end the emission when they act on a row, so the
     * buttons are seen before them; a press has selected its row by the time of the
     * release either way. */
    g_signal_connect(list->clist, "button_press_event", G_CALLBACK(PopupListButtonEvent), list);
    g_signal_connect(list->clist, "button_release_event", G_CALLBACK(PopupListButtonEvent), list);
    g_signal_connect_after(list->clist, "motion_notify_event", G_CALLBACK(PopupListMotionEvent),
                           list);
    GtkCList *clist = GTK_CLIST(list->clist);
    gtk_clist_set_column_width(clist, 0, 100);
    gtk_clist_set_row_height(clist, kRowHeight);
    gtk_clist_set_shadow_type(clist, GTK_SHADOW_IN);
    // Browse mode keeps at most one row selected, which PopupListPick and PopupListMoveSelection
    // rely on when they read a single entry of the selection.
    gtk_clist_set_selection_mode(clist, GTK_SELECTION_BROWSE);
    gtk_container_add(GTK_CONTAINER(list->scrolled_window), list->clist);
    // Realizing needs a parent chain up to the toplevel, so it comes after the clist has been
    // added to the scrolled window.
    gtk_widget_realize(list->clist);
    gtk_widget_show(list->clist);
    return list;
}

static void PopupListFree(PopupList *list)
{
    // Contents are destroyed before their containers. The scrollbars belong to the scrolled
    // window, so their pointers are just cleared.
    GUIDestroyWidget(&list->clist);
    list->vscrollbar = nullptr;
    list->hscrollbar = nullptr;
    GUIDestroyWidget(&list->scrolled_window);
    GUIDestroyWidget(&list->vbox);
    GUIDestroyWidget(&list->window);
    g_free(list->result);
    g_free(list);
}

/* A list destroyed while its map runs (from a handler inside the map's loop) is only marked:
 * the map still reads it when its loop returns, and frees it then. */
void PopupListDestroy(PopupList *list)
{
    if (!list || list->destroy_pending)
        return;
    // Quitting only marks the nested loop to end. Control still returns through the calling
    // handler to PopupListMap, which needs the struct until then.
    PopupListEndLoop(list);
    if (list->mapped) {
        list->destroy_pending = 1;
        return;
    }
    PopupListFree(list);
}

/* Appends a row of placeholder cells; returns its index or -1. */
static int PopupListAppendRow(PopupList *list)
{
    GtkCList *clist = GTK_CLIST(list->clist);
    // One slot beyond the columns stays null and ends the vector for g_strfreev: a single column
    // gives "X" and null. The clist copies the strings, so the vector can go on return.
    g_auto(GStrv) cells = g_new0(gchar *, clist->columns + 1);
    for (int i = 0; i < clist->columns; i++)
        cells[i] = g_strdup("X");
    return gtk_clist_append(clist, cells);
}

static void PopupListAppendCell(PopupList *list, const char *text, GdkPixmap *pixmap,
                                GdkBitmap *mask, gpointer data, GDestroyNotify destroy)
{
    if (!list || !list->clist)
        return;
    int row = PopupListAppendRow(list);
    if (row < 0 || !text)
        return;
    GtkCList *clist = GTK_CLIST(list->clist);
    // The two branches make the two cell types that PopupListRowText can read back, so rows with
    // and without an icon are found and picked alike.
    if (pixmap)
        gtk_clist_set_pixtext(clist, row, 0, text, 2, pixmap, mask);
    else
        gtk_clist_set_text(clist, row, 0, text);
    gtk_clist_set_row_data_full(clist, row, data, destroy);
}

void PopupListAppend(PopupList *list, const char *text, gpointer data, GDestroyNotify destroy)
{
    PopupListAppendCell(list, text, nullptr, nullptr, data, destroy);
}

void PopupListAppendWithIcon(PopupList *list, const char *text, GdkPixmap *pixmap, GdkBitmap *mask,
                             gpointer data, GDestroyNotify destroy)
{
    PopupListAppendCell(list, text, pixmap, mask, data, destroy);
}

void PopupListClear(PopupList *list)
{
    if (!list || !list->clist)
        return;
    GtkCList *clist = GTK_CLIST(list->clist);
    // Freezing holds back redraws until the rows are gone. Clearing also runs the destroy function
    // given with each row's data.
    gtk_clist_freeze(clist);
    gtk_clist_clear(clist);
    gtk_clist_thaw(clist);
}

gpointer PopupListGetData(PopupList *list, const char *text)
{
    if (!list || !list->clist || !text)
        return nullptr;
    int row = PopupListFindRow(list, text);
    // Null can mean either that no row has this text or that the row's data is itself null.
    return row < 0 ? nullptr : gtk_clist_get_row_data(GTK_CLIST(list->clist), row);
}

int PopupListIsMapped(PopupList *list)
{
    return list ? list->mapped : 0;
}

void PopupListUnmap(PopupList *list)
{
    // The list still counts as mapped when this returns, until the loop unwinds and PopupListMap
    // resets the flag.
    if (list && list->mapped)
        PopupListEndLoop(list);
}

// Keeps a span on the screen: value 1900 with size 320 on 1920 becomes 1600. A size of 2000 gives
// -80 and then 0, so an oversized popup keeps its left or top edge visible.
static int PopupListClamp(int value, int size, int screen)
{
    if (value > screen - size)
        value = screen - size;
    return value < 0 ? 0 : value;
}

static void PopupListPlace(PopupList *list, int width, int height, int placement,
                           GtkWidget *relative)
{
    GdkWindow *root = gdk_get_default_root_window();
    int screen_w = 0, screen_h = 0;
    gdk_drawable_get_size(root, &screen_w, &screen_h);
    int x = 0, y = 0;
    if (relative && relative->window) {
        int w = 0, h = 0;
        // Root coordinates are needed because the popup is moved relative to the screen. The left
        // edges line up; the placement changes only y.
        gdk_window_get_origin(relative->window, &x, &y);
        gdk_drawable_get_size(relative->window, &w, &h);
        // For a widget at y 500, 24 high, and a popup 200 high: bottom aligned gives 324, top
        // aligned 500, above 300, below 524, and centred, also used for unknown values, 412.
        switch (placement) {
        case PopupListPlaceBottomAligned:
            y = y + h - height;
            break;
        case PopupListPlaceTopAligned:
            break;
        case PopupListPlaceAbove:
            y = y - height;
            break;
        case PopupListPlaceBelow:
            y = y + h;
            break;
        default:
            y = y + h / 2 - height / 2;
            break;
        }
    } else {
        gdk_window_get_pointer(root, &x, &y, nullptr);
        x -= width / 2;
        y -= height / 2;
    }
    gtk_window_move(GTK_WINDOW(list->window), PopupListClamp(x, width, screen_w),
                    PopupListClamp(y, height, screen_h));
}

static void PopupListTakeOpener(PopupList *list, GtkWidget *opener)
{
    list->opener = opener;
    if (!opener)
        return;
    // The opener's GTK grab is given up so that the list can take over input, and the button is
    // then kept looking pressed while the popup is open.
    gtk_grab_remove(opener);
    PopupListHoldOpener(opener);
}

const char *PopupListMap(PopupList *list, const char *text, int rows, int placement,
                         GtkWidget *relative, GtkWidget *opener)
{
    // A list that is already shown refuses a second map, since both would share one result and one
    // set of grabs.
    if (!list || list->mapped || !list->window || !list->clist)
        return nullptr;
    g_free(list->result);
    list->result = nullptr;
    list->pressed_inside = 0;

    bool has_relative = relative && relative->window;
    int width = kDefaultWidth;
    if (has_relative)
        gdk_drawable_get_size(relative->window, &width, nullptr);
    int height = (rows < 0 ? kDefaultRows : rows) * kRowHeight;

    PopupListTakeOpener(list, opener);
    // When the text is null or not found, the selection is left as it was, possibly from the
    // previous map.
    int initial_row = text ? PopupListFindRow(list, text) : -1;
    if (initial_row >= 0)
        gtk_clist_select_row(GTK_CLIST(list->clist), initial_row, 0);

    PopupListPlace(list, width, height, placement, has_relative ? relative : nullptr);
    gtk_widget_set_size_request(list->window, width, height);
    gtk_widget_queue_resize(list->window);
    gtk_widget_show(list->window);
    if (GTK_IS_WINDOW(list->window))
        gdk_window_raise(list->window->window);

    // Set before the loop starts, so that handlers calling PopupListUnmap or PopupListDestroy see
    // a running map.
    list->mapped = 1;
    gtk_widget_grab_focus(list->clist);
    PopupListGrab(list);
    // The X server refuses a pointer grab on a window that is not viewable, so this follows the
    // show.
    PopupListGrabPointer(list);
    if (initial_row >= 0)
        gtk_clist_moveto(GTK_CLIST(list->clist), initial_row, -1, 0.5f, 0.0f);

    if (list->run_level < 0)
        list->run_level = 0;
    list->run_level++;
    // Blocks here while handlers change the list. They may have ended it, set a result or marked
    // it for destruction by the time this returns.
    gtk_main();

    PopupListUngrab(list);
    gtk_widget_hide(list->window);
    list->mapped = 0;
    list->opener = nullptr;
    // Checked last because the lines above still use the struct. The result is freed with the
    // list, so there is no text left to return.
    if (list->destroy_pending) {
        PopupListFree(list);
        return nullptr;
    }
    return list->result;
}

GtkWidget *PopupListNewArrowButton(GtkArrowType arrow_type, GtkShadowType shadow_type,
                                   void (*pressed)(GtkWidget *button, gpointer data), gpointer data)
{
    GtkWidget *button = gtk_button_new();
    gtk_widget_set_size_request(button, 17, 17);
    // Connected after the default handler, so a callback that calls PopupListMap and blocks there
    // finds the button already in its pressed state.
    if (pressed)
        g_signal_connect_after(button, "pressed", G_CALLBACK(pressed), data);
    /* Named for assistive technology; a tip (GUISetTip) renames it. */
    GUISetAccessibleName(button, "Open list");
    GtkWidget *arrow = gtk_arrow_new(arrow_type, shadow_type);
    gtk_container_add(GTK_CONTAINER(button), arrow);
    gtk_widget_show(arrow);
    return button;
}
