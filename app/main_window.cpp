#include "app/main_window.h"
#include "app/main_window_browse.h"

#include "toolkit/gui.h"

#include "images/app/brelvo_icon.xpm"
#include "images/app/location.xpm"
#include "images/app/play.xpm"
#include "images/app/repeat.xpm"
#include "images/app/sample_rate.xpm"
#include "images/app/sound_file.xpm"
#include "images/app/stop.xpm"
#include "images/app/volume_left.xpm"
#include "images/app/volume_right.xpm"

static void MainWindowPack(GtkWidget *box, GtkWidget *child, gboolean expand, gboolean fill,
                           guint padding)
{
    if (!child)
        return;
    gtk_box_pack_start(GTK_BOX(box), child, expand, fill, padding);
    gtk_widget_show(child);
}

/* The widget's own crossing handler runs first: a button takes a click only once it knows the
 * pointer is in, and the hint's status update may already deliver the click. GTK ends an
 * emission at the first handler that returns TRUE, so it also runs only here. */
static gboolean MainWindowCrossingAfterWidget(GtkWidget *widget, GdkEventCrossing *event,
                                              gpointer data)
{
    GtkWidgetClass *own = GTK_WIDGET_GET_CLASS(widget);
    gboolean (*handler)(GtkWidget *, GdkEventCrossing *) =
        event->type == GDK_ENTER_NOTIFY ? own->enter_notify_event : own->leave_notify_event;
    if (handler)
        handler(widget, event);
    MainWindowCrossing(widget, event, data);
    return TRUE;
}

static void MainWindowConnectCrossing(MainWindow *w, GtkWidget *widget)
{
    g_signal_connect(widget, "enter_notify_event", G_CALLBACK(MainWindowCrossingAfterWidget), w);
    g_signal_connect(widget, "leave_notify_event", G_CALLBACK(MainWindowCrossingAfterWidget), w);
}

/* One wheel notch moves a scale by one step. GTK 2 derives a scale's wheel step from the page
 * size, which is 0 here, so the wheel would do nothing. */
static gboolean MainWindowScaleScroll(GtkWidget *scale, GdkEventScroll *event, gpointer)
{
    GtkAdjustment *adjustment = gtk_range_get_adjustment(GTK_RANGE(scale));
    double step = gtk_adjustment_get_step_increment(adjustment);
    if (event->direction == GDK_SCROLL_UP || event->direction == GDK_SCROLL_LEFT)
        step = -step;
    double upper = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
    double value = gtk_adjustment_get_value(adjustment) + step;
    gtk_adjustment_set_value(adjustment, CLAMP(value, gtk_adjustment_get_lower(adjustment), upper));
    return TRUE;
}

static void MainWindowBuildToplevel(MainWindow *w)
{
    w->toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_type_hint(GTK_WINDOW(w->toplevel), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_widget_set_size_request(w->toplevel, 350, 280);
    gtk_widget_realize(w->toplevel);
    gtk_window_set_title(GTK_WINDOW(w->toplevel), "Brelvo");
    GdkWindow *window = gtk_widget_get_window(w->toplevel);
    GUISetWMFrame(window, GdkWMDecoration(GDK_DECOR_TITLE | GDK_DECOR_MENU | GDK_DECOR_MINIMIZE),
                  GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE));
    GUISetWMIcon(window, brelvo_icon_xpm);
    g_signal_connect(w->toplevel, "delete_event", G_CALLBACK(MainWindowClose), w);
    gtk_container_set_border_width(GTK_CONTAINER(w->toplevel), 0);
}

static void MainWindowBuildLocation(MainWindow *w, GtkWidget *content)
{
    GtkWidget *row = gtk_hbox_new(FALSE, 5);
    MainWindowPack(content, row, FALSE, FALSE, 0);
    GtkWidget *bar = GUIPromptBar(location_xpm, "Location:", nullptr, &w->location_entry);
    MainWindowPack(row, bar, TRUE, TRUE, 0);
    gtk_entry_set_text(GTK_ENTRY(w->location_entry), "127.0.0.1:9433");
    g_signal_connect(w->location_entry, "activate", G_CALLBACK(MainWindowConnect), w);
}

static void MainWindowBuildModes(MainWindow *w, GtkWidget *content)
{
    GtkWidget *row = gtk_hbox_new(FALSE, 5);
    MainWindowPack(content, row, TRUE, TRUE, 0);
    GtkWidget *frame = gtk_frame_new("Audio Modes");
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
    MainWindowPack(row, frame, TRUE, TRUE, 0);
    GtkWidget *vbox = gtk_vbox_new(FALSE, 5);
    gtk_container_set_border_width(GTK_CONTAINER(vbox), 5);
    gtk_container_add(GTK_CONTAINER(frame), vbox);
    gtk_widget_show(vbox);
    GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    MainWindowPack(vbox, scrolled, TRUE, TRUE, 0);

    const gchar *titles[] = {"Name", "Rate", "Bits", "Chs"};
    static constexpr int kColumnWidths[] = {150, 45, 30, 20};
    w->mode_list = gtk_clist_new_with_titles(4, const_cast<gchar **>(titles));
    GtkCList *list = GTK_CLIST(w->mode_list);
    gtk_clist_column_titles_passive(list);
    gtk_clist_set_reorderable(list, FALSE);
    gtk_clist_set_selection_mode(list, GTK_SELECTION_BROWSE);
    for (int column = 0; column < 4; column++) {
        gtk_clist_set_column_width(list, column, kColumnWidths[column]);
        gtk_clist_set_column_justification(list, column,
                                           column == 0 ? GTK_JUSTIFY_LEFT : GTK_JUSTIFY_RIGHT);
    }
    GUISetAccessibleName(w->mode_list, "Audio Modes");
    g_signal_connect(w->mode_list, "select_row", G_CALLBACK(MainWindowModeSelected), w);
    gtk_container_add(GTK_CONTAINER(scrolled), w->mode_list);
    gtk_widget_show(w->mode_list);
}

static GtkWidget *MainWindowPlayButton(MainWindow *w, GtkWidget *box, GtkWidget *button,
                                       const char *name)
{
    GUISetAccessibleName(button, name);
    gtk_widget_set_size_request(button, 60, 20);
    MainWindowPack(box, button, FALSE, FALSE, 0);
    MainWindowConnectCrossing(w, button);
    return button;
}

static void MainWindowBuildFileColumn(MainWindow *w, GtkWidget *column, int argc, char **argv)
{
    GtkWidget *bar = GUIPromptBarBrowse(sound_file_xpm, "Sound File:", nullptr, &w->file_entry,
                                        &w->browse_button, w, MainWindowBrowse);
    MainWindowPack(column, bar, FALSE, FALSE, 0);
    if (argc > 0 && argv && argv[0])
        gtk_entry_set_text(GTK_ENTRY(w->file_entry), argv[0]);
    g_signal_connect(w->file_entry, "activate", G_CALLBACK(MainWindowPlay), w);
    if (w->browse_button)
        MainWindowConnectCrossing(w, w->browse_button);

    GtkWidget *buttons = gtk_hbox_new(TRUE, 0);
    MainWindowPack(column, buttons, FALSE, FALSE, 0);
    GtkWidget *box = gtk_hbox_new(FALSE, 0);
    MainWindowPack(buttons, box, FALSE, FALSE, 0);
    w->play_button = MainWindowPlayButton(w, box, GUIButtonPixmap(play_xpm), "Play");
    w->stop_button = MainWindowPlayButton(w, box, GUIButtonPixmap(stop_xpm), "Stop");
    w->repeat_toggle = MainWindowPlayButton(w, box, GUIToggleButtonPixmap(repeat_xpm), "Repeat");
    g_signal_connect(w->play_button, "clicked", G_CALLBACK(MainWindowPlay), w);
    g_signal_connect(w->stop_button, "clicked", G_CALLBACK(MainWindowStop), w);

    GtkWidget *rate_row = gtk_hbox_new(FALSE, 2);
    MainWindowPack(column, rate_row, FALSE, FALSE, 0);
    MainWindowPack(rate_row, GUIPixmapNew(sample_rate_xpm), FALSE, FALSE, 0);
    GtkObject *rate = gtk_adjustment_new(0, 0, 100000, 1000, 5000, 0);
    w->rate_scale = gtk_hscale_new(GTK_ADJUSTMENT(rate));
    GUISetAccessibleName(w->rate_scale, "Sample rate deviance");
    gtk_scale_set_draw_value(GTK_SCALE(w->rate_scale), FALSE);
    g_signal_connect(rate, "value_changed", G_CALLBACK(MainWindowRateChanged), w);
    MainWindowPack(rate_row, w->rate_scale, TRUE, TRUE, 0);
    MainWindowConnectCrossing(w, w->rate_scale);
    g_signal_connect(w->rate_scale, "scroll_event", G_CALLBACK(MainWindowScaleScroll), nullptr);
}

static const char *const kMainWindowWarped = "main-window-warped";

/* GTK 2 pages toward a first-button press in the trough and moves the slider to the pointer
 * only for the middle button. A volume scale takes the value under the pointer, so such a
 * press, and its release, are handed on as the middle button's; a press on the slider stays a
 * plain drag. */
static gboolean MainWindowVolumePress(GtkWidget *scale, GdkEventButton *event, gpointer)
{
    int start = 0, end = 0;
    gtk_range_get_slider_range(GTK_RANGE(scale), &start, &end);
    int y = static_cast<int>(event->y);
    if (event->type != GDK_BUTTON_PRESS || event->button != 1 || (y >= start && y < end))
        return FALSE;
    event->button = 2;
    g_object_set_data(G_OBJECT(scale), kMainWindowWarped, GINT_TO_POINTER(1));
    return FALSE;
}

static gboolean MainWindowVolumeRelease(GtkWidget *scale, GdkEventButton *event, gpointer)
{
    if (event->button == 1 && g_object_get_data(G_OBJECT(scale), kMainWindowWarped)) {
        event->button = 2;
        g_object_set_data(G_OBJECT(scale), kMainWindowWarped, nullptr);
    }
    return FALSE;
}

/* The volume scales' slider is half the usual length, so that it travels along most of their
 * short trough and leaves trough to click in. */
static constexpr const char *kMainWindowVolumeStyle =
    "style \"main-window-volume\" { GtkScale::slider-length = 16 }\n"
    "widget \"*.main-window-volume\" style \"main-window-volume\"\n";

/* A volume column: its icon over a scale that starts at the top, which is full volume. The
 * scale takes the column's whole height, and at least enough to drag its slider along. */
static GtkWidget *MainWindowBuildVolume(MainWindow *w, GtkWidget *row, GUIXpm icon,
                                        const char *name, GCallback changed)
{
    GtkWidget *column = gtk_vbox_new(FALSE, 2);
    MainWindowPack(row, column, FALSE, FALSE, 0);
    MainWindowPack(column, GUIPixmapNew(icon), FALSE, FALSE, 0);
    GtkObject *volume = gtk_adjustment_new(0, 0, 1, 0.1, 0.25, 0);
    GtkWidget *scale = gtk_vscale_new(GTK_ADJUSTMENT(volume));
    GUISetAccessibleName(scale, name);
    g_signal_connect(volume, "value_changed", changed, w);
    gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
    gtk_widget_set_name(scale, "main-window-volume");
    gtk_widget_set_size_request(scale, -1, 60);
    MainWindowPack(column, scale, TRUE, TRUE, 0);
    MainWindowConnectCrossing(w, scale);
    g_signal_connect(scale, "scroll_event", G_CALLBACK(MainWindowScaleScroll), nullptr);
    g_signal_connect(scale, "button_press_event", G_CALLBACK(MainWindowVolumePress), nullptr);
    g_signal_connect(scale, "button_release_event", G_CALLBACK(MainWindowVolumeRelease), nullptr);
    return scale;
}

static void MainWindowBuildControls(MainWindow *w, GtkWidget *content, int argc, char **argv)
{
    GtkWidget *row = gtk_hbox_new(FALSE, 5);
    MainWindowPack(content, row, FALSE, FALSE, 0);
    GtkWidget *column = gtk_vbox_new(FALSE, 5);
    MainWindowPack(row, column, TRUE, TRUE, 0);
    MainWindowBuildFileColumn(w, column, argc, argv);
    MainWindowPack(row, gtk_vseparator_new(), FALSE, FALSE, 0);
    w->left_scale = MainWindowBuildVolume(w, row, volume_left_xpm, "Left volume",
                                          G_CALLBACK(MainWindowVolumeChangedLeft));
    w->right_scale = MainWindowBuildVolume(w, row, volume_right_xpm, "Right volume",
                                           G_CALLBACK(MainWindowVolumeChangedRight));
}

static void MainWindowBuildStatus(MainWindow *w)
{
    GtkWidget *outer = gtk_frame_new(nullptr);
    gtk_widget_set_size_request(outer, -1, 26);
    gtk_frame_set_shadow_type(GTK_FRAME(outer), GTK_SHADOW_OUT);
    MainWindowPack(w->main_vbox, outer, FALSE, FALSE, 0);
    GtkWidget *hbox = gtk_hbox_new(FALSE, 2);
    gtk_container_set_border_width(GTK_CONTAINER(hbox), 1);
    gtk_container_add(GTK_CONTAINER(outer), hbox);
    gtk_widget_show(hbox);
    GtkWidget *inner = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(inner), GTK_SHADOW_IN);
    MainWindowPack(hbox, inner, TRUE, TRUE, 0);
    GtkWidget *box = gtk_hbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(inner), box);
    gtk_widget_show(box);
    /* A text longer than the line ends in an ellipsis, and the tooltip shows all of it; the
     * label fills the line so that it has the width to show. */
    w->status_label = gtk_label_new("");
    gtk_label_set_justify(GTK_LABEL(w->status_label), GTK_JUSTIFY_LEFT);
    gtk_label_set_ellipsize(GTK_LABEL(w->status_label), PANGO_ELLIPSIZE_END);
    gtk_misc_set_alignment(GTK_MISC(w->status_label), 0.0, 0.5);
    /* Assistive technology reads the whole text as the label's name. Without a description of
     * its own GAIL would describe the label by a copy of its tooltip, and leak that copy on
     * every query. */
    atk_object_set_description(gtk_widget_get_accessible(w->status_label), "");
    MainWindowPack(box, w->status_label, TRUE, TRUE, 2);
}

MainWindow *MainWindowNew(int argc, char **argv)
{
    MainWindow *w = g_try_new0(MainWindow, 1);
    if (!w)
        return nullptr;
    w->poll_timer = -1;

    gtk_rc_parse_string(kMainWindowVolumeStyle);
    MainWindowBuildToplevel(w);
    w->main_vbox = gtk_vbox_new(FALSE, 5);
    gtk_container_set_border_width(GTK_CONTAINER(w->main_vbox), 0);
    gtk_container_add(GTK_CONTAINER(w->toplevel), w->main_vbox);
    gtk_widget_show(w->main_vbox);

    GtkWidget *content = gtk_vbox_new(FALSE, 5);
    gtk_container_set_border_width(GTK_CONTAINER(content), 5);
    MainWindowPack(w->main_vbox, content, TRUE, TRUE, 0);
    MainWindowBuildLocation(w, content);
    MainWindowBuildModes(w, content);
    MainWindowBuildControls(w, content, argc, argv);
    MainWindowBuildStatus(w);

    gtk_widget_show(w->toplevel);
    w->poll_timer = static_cast<int>(g_timeout_add(200, MainWindowPoll, w));
    MainWindowConnect(nullptr, w);
    return w;
}

void MainWindowDestroy(MainWindow *w)
{
    if (!w)
        return;
    MainWindowDisconnect(nullptr, w);
    if (w->poll_timer != -1) {
        g_source_remove(w->poll_timer);
        w->poll_timer = -1;
    }
    GtkWidget **order[] = {
        &w->location_entry, &w->mode_list,     &w->file_entry, &w->browse_button, &w->play_button,
        &w->stop_button,    &w->repeat_toggle, &w->rate_scale, &w->left_scale,    &w->right_scale,
        &w->status_label,   &w->main_vbox,     &w->toplevel,
    };
    for (GtkWidget **widget : order)
        GUIDestroyWidget(widget);
    g_free(w);
}

void MainWindowSetStatus(MainWindow *w, const char *text, int pump)
{
    if (w && w->status_label) {
        gtk_label_set_text(GTK_LABEL(w->status_label), text ? text : "");
        gtk_widget_set_tooltip_text(w->status_label, text && *text ? text : nullptr);
    }
    if (pump)
        while (gtk_events_pending())
            gtk_main_iteration();
}

static void MainWindowSetSensitive(GtkWidget *widget, bool sensitive)
{
    if (widget)
        gtk_widget_set_sensitive(widget, sensitive);
}

void MainWindowUpdateSensitivity(MainWindow *w)
{
    if (!w)
        return;
    bool connected = w->connection != nullptr;
    bool idle = w->playing_id == 0;
    MainWindowSetSensitive(w->location_entry, idle);
    MainWindowSetSensitive(w->mode_list, connected && idle);
    MainWindowSetSensitive(w->file_entry, connected && idle);
    MainWindowSetSensitive(w->browse_button, connected && idle);
    MainWindowSetSensitive(w->play_button, connected && idle);
    MainWindowSetSensitive(w->stop_button, connected && !idle);
    MainWindowSetSensitive(w->repeat_toggle, connected && idle);
    MainWindowSetSensitive(w->rate_scale, connected);
    MainWindowSetSensitive(w->left_scale, connected);
    MainWindowSetSensitive(w->right_scale, connected);
}

static const char *MainWindowHint(MainWindow *w, GtkWidget *widget)
{
    if (widget == w->browse_button)
        return "Click to select a sound object";
    if (widget == w->play_button)
        return "Click to start playing";
    if (widget == w->stop_button)
        return "Click to stop playing";
    if (widget == w->repeat_toggle)
        return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget))
                   ? "Toggle to disable repeating"
                   : "Toggle to enable repeating";
    if (widget == w->rate_scale)
        return "Adjust sample rate devience";
    if (widget == w->left_scale)
        return "Adjust left volume";
    if (widget == w->right_scale)
        return "Adjust right volume";
    return nullptr;
}

gboolean MainWindowCrossing(GtkWidget *widget, GdkEventCrossing *event, gpointer data)
{
    MainWindow *w = static_cast<MainWindow *>(data);
    if (!widget || !event || !w || !gtk_widget_get_sensitive(widget))
        return FALSE;
    /* Only the pointer's own moves give hints. GTK also sends crossings of its own, for
     * example an enter when a control under the resting pointer becomes usable again; such an
     * enter would put a hint over the message that made it usable. */
    if (event->mode != GDK_CROSSING_NORMAL || event->send_event)
        return FALSE;
    if (event->type == GDK_LEAVE_NOTIFY) {
        MainWindowSetStatus(w, "", 1);
        return TRUE;
    }
    if (event->type != GDK_ENTER_NOTIFY)
        return FALSE;
    const char *hint = MainWindowHint(w, widget);
    if (hint)
        MainWindowSetStatus(w, hint, 1);
    return TRUE;
}

static gboolean MainWindowQuitOnceRunning(gpointer)
{
    if (gtk_main_level() == 0)
        return TRUE;
    gtk_main_quit();
    return FALSE;
}

gboolean MainWindowClose(GtkWidget *widget, GdkEvent *event, gpointer data)
{
    (void)widget;
    (void)event;
    (void)data;
    /* A request handled while start-up still pumps events comes before the main loop runs;
     * it waits for the loop instead of being lost. A timeout, not an idle: an idle would keep
     * the status line's pumping busy for ever. */
    if (gtk_main_level() == 0)
        g_timeout_add(50, MainWindowQuitOnceRunning, nullptr);
    else
        gtk_main_quit();
    return TRUE;
}
