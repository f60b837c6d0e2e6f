/*
 * Builds the real main window on an X display and checks its look, its reactions and its lifetime.
 * Layout tests read widget properties and allocations; behaviour tests move the X pointer, call
 * the window's handlers with hand-made events, or change the window's fields and ask for an
 * update. Most results are read back from the status line, which slider moves, pointer crossings
 * and connecting all write to, so tests often put a known text there first. The fixture makes one
 * window per test and destroys it afterwards, while the tests of construction arguments and
 * destruction manage their own.
 */
#include "app/main_window.h"
#include "platform/message_box.h"
#include "tests/app/app_fixture.h"
#include "tests/harness/harness.h"

#include <gtest/gtest.h>

/* After gtest: Xlib defines None and Bool as macros. */
#include "tests/harness/x_window.h"
#include "tests/toolkit/toolkit_test_util.h"
#include <gdk/gdkx.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Gives each test a connected, mapped window and fails the test if a message box came up at any
// time. TearDown also runs when SetUp stops early; w is then still null, which MainWindowDestroy
// accepts.
class MainWindowTest : public ::testing::Test {
  protected:
    MainWindow *w = nullptr;
    std::vector<std::string> messages;

    void SetUp() override
    {
        ASSERT_TRUE(HarnessHaveDisplay()) << "needs the X server of the test command";
        // The hook goes in before the window is made, so a box raised during start-up is recorded
        // as well.
        PlatformMessageBoxSetHook(HarnessRecordMessage, &messages);
        w = MainWindowNew(0, nullptr);
        ASSERT_NE(w, nullptr);
        // Mapping is asynchronous under X. Allocations and pointer positions mean little before
        // it, and the short run after it lets the remaining layout events settle.
        ASSERT_TRUE(HarnessRunUntil([&] { return gtk_widget_get_mapped(w->toplevel); }, 3000));
        HarnessRunFor(50);
    }

    void TearDown() override
    {
        // The window goes first while the hook is still in place, so a box raised by the
        // destruction also reaches the check below.
        MainWindowDestroy(w);
        PlatformMessageBoxSetHook(nullptr, nullptr);
        EXPECT_EQ(messages, std::vector<std::string>{});
    }
};

void Size(GtkWidget *widget, int *width, int *height)
{
    // This is the requested size, not the allocated one; GTK reports -1 for a dimension that was
    // never requested.
    gtk_widget_get_size_request(widget, width, height);
}

std::vector<GtkWidget *> Descendants(GtkWidget *widget)
{
    // The widget itself comes first, then each child followed by its own descendants, so the order
    // follows the containers. Internal children are not listed by gtk_container_get_children and
    // so are left out.
    std::vector<GtkWidget *> all{widget};
    if (GTK_IS_CONTAINER(widget)) {
        GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList *l = children; l; l = l->next)
            for (GtkWidget *child : Descendants(GTK_WIDGET(l->data)))
                all.push_back(child);
        // Only the list belongs to the caller; the widgets in it stay owned by their containers.
        g_list_free(children);
    }
    return all;
}

std::vector<std::string> LabelTexts(GtkWidget *widget)
{
    std::vector<std::string> texts;
    for (GtkWidget *child : Descendants(widget))
        if (GTK_IS_LABEL(child))
            texts.push_back(HarnessText(child));
    return texts;
}

/* The _MOTIF_WM_HINTS words: flags, functions, decorations. */
std::vector<long> MotifHints(GdkWindow *window)
{
    Display *display = GDK_WINDOW_XDISPLAY(window);
    Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    // The property holds five words, of which the first three are kept. A window without it yields
    // fewer than three, which the caller must check before indexing.
    std::vector<long> words =
        HarnessXProperty(display, GDK_WINDOW_XID(window), "_MOTIF_WM_HINTS", hints, 5);
    if (words.size() > 3)
        words.resize(3);
    return words;
}

TEST_F(MainWindowTest, WindowTitleSizeAndWindowManagerHints)
{
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w->toplevel)), "Brelvo");
    int width = 0, height = 0;
    Size(w->toplevel, &width, &height);
    EXPECT_EQ(width, 350);
    EXPECT_EQ(height, 280);
    EXPECT_EQ(gtk_window_get_type_hint(GTK_WINDOW(w->toplevel)), GDK_WINDOW_TYPE_HINT_DIALOG);
    EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(w->toplevel)), 0u);

    GdkWindow *window = gtk_widget_get_window(w->toplevel);
    // The hints have to reach the X server before they are read back from it as a property.
    gdk_flush();
    std::vector<long> motif = MotifHints(window);
    ASSERT_EQ(motif.size(), 3u) << "no _MOTIF_WM_HINTS on the window";
    // Equality and not a bit test: a window that also offered resize or maximize would fail here.
    EXPECT_EQ(motif[1], GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE);
    EXPECT_EQ(motif[2], GDK_DECOR_TITLE | GDK_DECOR_MENU | GDK_DECOR_MINIMIZE);

    unsigned icon_width = 0, icon_height = 0;
    ASSERT_TRUE(HarnessWMIconSize(window, &icon_width, &icon_height)) << "no icon pixmap";
    EXPECT_EQ(icon_width, 48u);
    EXPECT_EQ(icon_height, 48u);
    EXPECT_TRUE(HarnessScreenshot(w->toplevel, "main_window.png"));
}

TEST_F(MainWindowTest, TextsAndControlSizes)
{
    EXPECT_EQ(HarnessText(w->location_entry), "127.0.0.1:9433");
    EXPECT_EQ(HarnessText(w->file_entry), "");
    EXPECT_EQ(HarnessText(w->status_label), "Connected to Quarn server");
    // The texts come in container order, so this checks the arrangement as well as the wording.
    // The buttons contribute nothing, which means that giving one a text label would change this
    // list.
    std::vector<std::string> labels = LabelTexts(w->toplevel);
    /* The list's column titles are its internals; ModeListColumns checks them. */
    std::vector<std::string> expected = {"Location:", "Audio Modes",
                                         "Sound File:", "Connected to Quarn server"};
    EXPECT_EQ(labels, expected);

    const struct {
        GtkWidget *widget;
        int width, height;
    } sizes[] = {
        {w->play_button, 60, 20},
        {w->stop_button, 60, 20},
        {w->repeat_toggle, 60, 20},
        {w->browse_button, 22, 22},
    };
    for (const auto &s : sizes) {
        int width = 0, height = 0;
        Size(s.widget, &width, &height);
        EXPECT_EQ(width, s.width) << gtk_widget_get_name(s.widget);
        EXPECT_EQ(height, s.height) << gtk_widget_get_name(s.widget);
    }
    EXPECT_TRUE(GTK_IS_TOGGLE_BUTTON(w->repeat_toggle));
    // A toggle button is also a plain button in GTK, so only this negative check tells the two
    // kinds apart.
    EXPECT_FALSE(GTK_IS_TOGGLE_BUTTON(w->play_button));

    // The frame is expected exactly four levels above the label. If the chain ends sooner, the
    // pointer becomes null and the frame check fails cleanly instead of reading further.
    GtkWidget *status_frame = w->status_label;
    for (int up = 0; up < 4 && status_frame; up++)
        status_frame = gtk_widget_get_parent(status_frame);
    ASSERT_TRUE(GTK_IS_FRAME(status_frame));
    EXPECT_EQ(gtk_frame_get_shadow_type(GTK_FRAME(status_frame)), GTK_SHADOW_OUT);
    EXPECT_EQ(gtk_widget_get_parent(status_frame), w->main_vbox);
    int width = 0, height = 0;
    Size(status_frame, &width, &height);
    // No width is requested, so the frame follows the window. The height is checked twice, as
    // request and as allocation, to show that the layout neither stretched nor squeezed it.
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, 26);
    EXPECT_EQ(status_frame->allocation.height, 26);
}

TEST_F(MainWindowTest, ModeListColumns)
{
    GtkCList *list = GTK_CLIST(w->mode_list);
    // This must stop the test on a mismatch, because the loop below indexes four columns.
    ASSERT_EQ(list->columns, 4);
    const struct {
        const char *title;
        int width;
        GtkJustification justification;
    } columns[] = {
        {"Name", 150, GTK_JUSTIFY_LEFT},
        {"Rate", 45, GTK_JUSTIFY_RIGHT},
        {"Bits", 30, GTK_JUSTIFY_RIGHT},
        {"Chs", 20, GTK_JUSTIFY_RIGHT},
    };
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(gtk_clist_get_column_title(list, i), columns[i].title);
        EXPECT_EQ(list->column[i].width, columns[i].width) << columns[i].title;
        EXPECT_EQ(list->column[i].justification, columns[i].justification) << columns[i].title;
        // A passive title button does not react to clicks, so the titles cannot be mistaken for
        // sort buttons.
        EXPECT_TRUE(list->column[i].button_passive) << columns[i].title;
    }
    EXPECT_EQ(list->selection_mode, GTK_SELECTION_BROWSE);
    EXPECT_FALSE(GTK_CLIST_REORDERABLE(list));
    EXPECT_EQ(list->rows, 17) << "the server's modes";
    // GtkCList scrolls by itself, so it sits directly in the scrolled window without a viewport
    // between them.
    GtkWidget *scrolled = gtk_widget_get_parent(w->mode_list);
    ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(scrolled));
    GtkPolicyType horizontal, vertical;
    gtk_scrolled_window_get_policy(GTK_SCROLLED_WINDOW(scrolled), &horizontal, &vertical);
    EXPECT_EQ(horizontal, GTK_POLICY_AUTOMATIC);
    EXPECT_EQ(vertical, GTK_POLICY_AUTOMATIC);
}

TEST_F(MainWindowTest, ScaleAdjustments)
{
    // All scales start at 0, but the meaning differs: for the rate it is no deviance, for a volume
    // it is full volume, since the percentage shown is (1 - value) * 100.
    const struct {
        GtkWidget *scale;
        bool horizontal;
        double upper, step, page;
    } scales[] = {
        {w->rate_scale, true, 100000, 1000, 5000},
        {w->left_scale, false, 1, 0.1, 0.25},
        {w->right_scale, false, 1, 0.1, 0.25},
    };
    for (const auto &s : scales) {
        SCOPED_TRACE(s.upper);
        EXPECT_EQ(GTK_IS_HSCALE(s.scale), s.horizontal);
        EXPECT_EQ(GTK_IS_VSCALE(s.scale), !s.horizontal);
        EXPECT_FALSE(gtk_scale_get_draw_value(GTK_SCALE(s.scale)));
        GtkAdjustment *adjustment = gtk_range_get_adjustment(GTK_RANGE(s.scale));
        EXPECT_EQ(gtk_adjustment_get_value(adjustment), 0);
        EXPECT_EQ(gtk_adjustment_get_lower(adjustment), 0);
        EXPECT_EQ(gtk_adjustment_get_upper(adjustment), s.upper);
        EXPECT_EQ(gtk_adjustment_get_step_increment(adjustment), s.step);
        EXPECT_EQ(gtk_adjustment_get_page_increment(adjustment), s.page);
        EXPECT_EQ(gtk_adjustment_get_page_size(adjustment), 0);
    }
    // A shared adjustment would pass every check above, yet moving one volume would move the
    // other.
    EXPECT_NE(gtk_range_get_adjustment(GTK_RANGE(w->left_scale)),
              gtk_range_get_adjustment(GTK_RANGE(w->right_scale)));
}

double Value(GtkWidget *scale)
{
    return gtk_adjustment_get_value(gtk_range_get_adjustment(GTK_RANGE(scale)));
}

/* Moves the X server's pointer to a point of the widget and runs the mouse buttons through
 * XTest, as a person's mouse does: `actions` are xdotool commands such as "click 1". Returns
 * once the events they caused are handled: xdotool has waited for the server, and the round
 * trip brings everything the server sent before it. */
void Mouse(GtkWidget *widget, int x, int y, const std::string &actions)
{
    HarnessPointerTo(widget, x, y);
    // A failing xdotool command is reported but does not end the test, so the checks that follow
    // may fail because of it.
    EXPECT_TRUE(ToolkitXdotool(actions)) << actions;
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending())
        gtk_main_iteration();
}

// The scale runs downwards: value 0 is 100%, 0.5 is 50% and 0.6 is 40%. Rounding keeps a binary
// fraction just below a whole percent from losing one. The suffix fits only a mode that is shown
// as Mono, as at start-up.
std::string VolumeStatus(const char *side, double value)
{
    return std::string(side) + " volume " + std::to_string(std::lround((1 - value) * 100)) +
           "%  (Mono)";
}

TEST_F(MainWindowTest, VolumeScalesTravelAndFollowClicksDragsAndTheWheel)
{
    EXPECT_TRUE(HarnessScreenshot(w->toplevel, "main_window_volume.png"));
    const struct {
        GtkWidget *scale;
        const char *side;
    } volumes[] = {{w->left_scale, "Left"}, {w->right_scale, "Right"}};
    for (const auto &v : volumes) {
        SCOPED_TRACE(v.side);
        GtkWidget *scale = v.scale;
        int width = scale->allocation.width, height = scale->allocation.height;
        // The positions and the drag distance below need a scale of some length.
        EXPECT_GE(height, 60);
        ASSERT_EQ(Value(scale), 0);

        // One click in the middle has to bring the slider there. A page step would reach only 0.25
        // and miss the lower bound of 0.3.
        Mouse(scale, width / 2, height / 2, "click 1");
        double middle = Value(scale);
        EXPECT_GT(middle, 0.3);
        EXPECT_LT(middle, 0.7);
        EXPECT_EQ(HarnessText(w->status_label), VolumeStatus(v.side, middle));

        // X reports the wheel as buttons: 5 is a notch down, 4 a notch up. A notch must move by
        // the step of 0.1, not the page of 0.25. Two notches up after one down end at middle + 0.1
        // - 0.2, which is middle - 0.1.
        Mouse(scale, width / 2, height / 2, "click 5");
        EXPECT_NEAR(Value(scale), middle + 0.1, 1e-9) << "one notch down";
        EXPECT_EQ(HarnessText(w->status_label), VolumeStatus(v.side, Value(scale)));
        Mouse(scale, width / 2, height / 2, "click 4 click 4");
        EXPECT_NEAR(Value(scale), middle - 0.1, 1e-9) << "two notches up";

        /* The slider is dragged from where it was taken, without a jump. */
        int start = 0, end = 0;
        // Pressing at the centre of the slider takes hold of it; a press beside it would land in
        // the trough and act as a click there.
        gtk_range_get_slider_range(GTK_RANGE(scale), &start, &end);
        double before = Value(scale);
        /* Each step is handled before the next, as a hand is slower than the window: a
         * window manager that takes the press first would otherwise see the moves too. */
        Mouse(scale, width / 2, (start + end) / 2, "mousedown 1");
        // Mouse moves the pointer itself, so "sleep 0" is only a command without effect. The loop
        // makes two moves of 4 pixels, 8 in all.
        for (int y = (start + end) / 2 + 4; y <= (start + end) / 2 + 8; y += 4)
            Mouse(scale, width / 2, y, "sleep 0");
        Mouse(scale, width / 2, (start + end) / 2 + 8, "mouseup 1");
        double dragged = Value(scale);
        // Eight pixels give between 0.1 and 0.35 when the slider's travel is between about 23 and
        // 80 pixels. A larger change would mean that the slider jumped when it was taken.
        EXPECT_GT(dragged, before + 0.1);
        EXPECT_LT(dragged, before + 0.35);
        EXPECT_EQ(HarnessText(w->status_label), VolumeStatus(v.side, dragged));
    }

    /* The deviance scale moves by one step per notch as well. */
    GtkWidget *rate = w->rate_scale;
    Mouse(rate, rate->allocation.width / 2, rate->allocation.height / 2, "click 5");
    EXPECT_EQ(Value(rate), 1000);
    EXPECT_EQ(HarnessText(w->status_label), "Sample Rate Devience 1000 Hz  (Actual 11025 Hz)");
}

/* A crossing that the pointer did not make itself leaves the status line alone. */
TEST_F(MainWindowTest, HintsComeOnlyFromThePointersOwnCrossings)
{
    // Crossings on an insensitive control are ignored, so Play has to be usable for the mode and
    // the sent flag alone to decide.
    gtk_widget_set_sensitive(w->play_button, TRUE);
    // Only a normal crossing that the server itself reported counts. The other modes arise from
    // grabs and from widgets changing state under a resting pointer.
    const struct {
        GdkCrossingMode mode;
        bool sent;
        bool hint;
    } crossings[] = {
        {GDK_CROSSING_NORMAL, false, true},         {GDK_CROSSING_NORMAL, true, false},
        {GDK_CROSSING_STATE_CHANGED, false, false}, {GDK_CROSSING_GTK_GRAB, false, false},
        {GDK_CROSSING_GTK_UNGRAB, false, false},    {GDK_CROSSING_GRAB, false, false},
        {GDK_CROSSING_UNGRAB, false, false},
    };
    for (const auto &c : crossings) {
        for (GdkEventType type : {GDK_ENTER_NOTIFY, GDK_LEAVE_NOTIFY}) {
            // The text is set again before each event, so a refused crossing shows as this text
            // and an accepted one as the hint or as nothing.
            MainWindowSetStatus(w, "Sound object stopped", 1);
            GdkEventCrossing event = {};
            event.type = type;
            event.mode = c.mode;
            event.send_event = c.sent;
            EXPECT_EQ(MainWindowCrossing(w->play_button, &event, w), c.hint)
                << "mode " << c.mode << " sent " << c.sent << " type " << type;
            const char *expected = !c.hint                    ? "Sound object stopped"
                                   : type == GDK_ENTER_NOTIFY ? "Click to start playing"
                                                              : "";
            EXPECT_EQ(HarnessText(w->status_label), expected)
                << "mode " << c.mode << " sent " << c.sent << " type " << type;
        }
    }
}

/* The label's right edge in the toplevel's coordinates. */
int RightEdge(GtkWidget *widget, GtkWidget *toplevel)
{
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(widget, toplevel, widget->allocation.width, 0, &x, &y);
    return x;
}

TEST_F(MainWindowTest, LongStatusEndsInAnEllipsisAndTheTooltipHoldsItAll)
{
    const char *longest = "Sample Rate Devience 100000 Hz  (Actual 11025 Hz)";
    // 100000 is the scale's upper end, which gives the longest deviance text. Setting the
    // adjustment emits its change signal, so the status is written as after a user's move.
    gtk_adjustment_set_value(gtk_range_get_adjustment(GTK_RANGE(w->rate_scale)), 100000);
    HarnessRunFor(100);
    GtkLabel *label = GTK_LABEL(w->status_label);
    ASSERT_EQ(HarnessText(w->status_label), longest);
    EXPECT_EQ(w->toplevel->allocation.width, 350) << "the window grew with the text";
    EXPECT_LE(RightEdge(w->status_label, w->toplevel), w->toplevel->allocation.width);
    PangoLayout *layout = gtk_label_get_layout(label);
    int text_width = 0;
    // The layout's own width is measured because the label keeps the full text; the shortening
    // exists only in what is drawn.
    pango_layout_get_pixel_size(layout, &text_width, nullptr);
    EXPECT_LE(text_width, w->status_label->allocation.width);
    EXPECT_TRUE(pango_layout_is_ellipsized(layout)) << "cut without an ellipsis";
    gchar *tip = gtk_widget_get_tooltip_text(w->status_label);
    EXPECT_STREQ(tip, longest);
    g_free(tip);
    EXPECT_TRUE(HarnessScreenshot(w->toplevel, "main_window_long_status.png"));

    // The same label must recover: a short text is drawn whole again and replaces the old tooltip.
    // An empty text removes the tooltip altogether.
    MainWindowSetStatus(w, "Ready", 1);
    EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(label)));
    tip = gtk_widget_get_tooltip_text(w->status_label);
    EXPECT_STREQ(tip, "Ready");
    g_free(tip);
    MainWindowSetStatus(w, "", 1);
    EXPECT_EQ(gtk_widget_get_tooltip_text(w->status_label), nullptr);
    EXPECT_LE(RightEdge(w->status_label, w->toplevel), w->toplevel->allocation.width);
}

/* The selected row's top and bottom lie inside the list's scrolled view. */
bool SelectedRowWhollyShown(GtkCList *list)
{
    // Exactly one row must be selected. An empty selection or a second entry counts as not shown.
    if (!list->selection || list->selection->next)
        return false;
    int row = GPOINTER_TO_INT(list->selection->data);
    // GtkCList leaves one pixel between rows, so row 6 with a row height of 15 starts at 6 * 16 +
    // 1 = 97. With the view scrolled to 60 and 50 pixels high, its bottom at 112 lies past 110 and
    // the row is cut.
    double top = row * (list->row_height + 1) + 1;
    double shown = gtk_adjustment_get_value(list->vadjustment);
    return top >= shown && top + list->row_height <= shown + list->clist_window_height &&
           gtk_clist_row_is_visible(list, row) == GTK_VISIBILITY_FULL;
}

TEST_F(MainWindowTest, SelectedModeRowIsWhollyShownAfterConnecting)
{
    GtkCList *list = GTK_CLIST(w->mode_list);
    ASSERT_EQ(list->rows, 17);
    // If most of the list fitted into the view, the selected row would be visible without
    // scrolling and the test would prove nothing.
    ASSERT_LT(list->clist_window_height, 5 * list->row_height) << "the whole list is in view";
    EXPECT_TRUE(SelectedRowWhollyShown(list)) << "at start-up";
    EXPECT_TRUE(HarnessScreenshot(w->toplevel, "main_window_connected.png"));

    gtk_adjustment_set_value(list->vadjustment, 0);
    HarnessRunFor(50);
    // The selected row has to be out of view first, so that only the scrolling done by the
    // reconnect can bring it back.
    ASSERT_FALSE(SelectedRowWhollyShown(list));
    MainWindowConnect(w->location_entry, w);
    HarnessRunFor(50);
    EXPECT_TRUE(SelectedRowWhollyShown(list)) << "after a reconnect";
}

TEST(MainWindowFirstWord, FirstWordBecomesTheSoundFile)
{
    ASSERT_TRUE(HarnessHaveDisplay()) << "needs the X server of the test command";
    // The space shows that a word is taken whole, and the second word shows that later ones are
    // ignored. The arrays are writable because the words are passed as char pointers.
    char first[] = "/tmp/a b.wav", second[] = "second.wav";
    char *words[] = {first, second};
    MainWindow *w = MainWindowNew(2, words);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(HarnessText(w->file_entry), "/tmp/a b.wav");
    MainWindowDestroy(w);

    // The count decides, not the array: with 0 the words are still there but must not be read.
    w = MainWindowNew(0, words);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(HarnessText(w->file_entry), "");
    MainWindowDestroy(w);
}

/* The widgets whose sensitivity the window decides, in the record's order. */
std::vector<GtkWidget *> Controls(MainWindow *w)
{
    return {w->location_entry, w->mode_list,     w->file_entry, w->browse_button, w->play_button,
            w->stop_button,    w->repeat_toggle, w->rate_scale, w->left_scale,    w->right_scale};
}

TEST_F(MainWindowTest, SensitivityFollowsConnectionAndPlayback)
{
    ASSERT_NE(w->connection, nullptr);
    // The flags follow the order of Controls. Here only the sixth, Stop, is off, because nothing
    // plays.
    EXPECT_EQ(AppSensitivity(w), "1111101111") << "connected and idle";
    /* The stand-in is only compared with null here; it is never used. The real connection
     * goes back before the window is destroyed. */
    SoundConnection *connection = w->connection;
    int stand_in = 0;
    // While an object plays, only Stop and the three sliders stay usable. Without a connection
    // only the location entry does, so that the user can connect again.
    const struct {
        bool connected;
        int playing_id;
        const char *flags;
    } cases[] = {
        {true, 0, "1111101111"},
        {true, 3, "0000010111"},
        {false, 0, "1000000000"},
    };
    for (const auto &c : cases) {
        w->connection = c.connected ? reinterpret_cast<SoundConnection *>(&stand_in) : nullptr;
        w->playing_id = c.playing_id;
        MainWindowUpdateSensitivity(w);
        EXPECT_EQ(AppSensitivity(w), c.flags)
            << "connected " << c.connected << " playing " << c.playing_id;
    }
    w->connection = connection;
    w->playing_id = 0;
    // A null window must be accepted and ignored.
    MainWindowUpdateSensitivity(nullptr);
}

TEST_F(MainWindowTest, PointerHintsOnEnterAndEmptyOnLeave)
{
    // Stop is insensitive while nothing plays and would show no hint, so all controls are enabled
    // by hand.
    for (GtkWidget *widget : Controls(w))
        gtk_widget_set_sensitive(widget, TRUE);
    HarnessRunFor(50);
    const struct {
        GtkWidget *widget;
        const char *hint;
    } hints[] = {
        {w->browse_button, "Click to select a sound object"},
        {w->play_button, "Click to start playing"},
        {w->stop_button, "Click to stop playing"},
        {w->repeat_toggle, "Toggle to enable repeating"},
        {w->rate_scale, "Adjust sample rate devience"},
        {w->left_scale, "Adjust left volume"},
        {w->right_scale, "Adjust right volume"},
    };
    for (const auto &h : hints) {
        MainWindowSetStatus(w, "before", 1);
        HarnessPointerTo(h.widget, h.widget->allocation.width / 2, h.widget->allocation.height / 2);
        // Real pointer moves come back as events through the X server, so the text is awaited for
        // up to two seconds instead of being read at once.
        EXPECT_TRUE(HarnessRunUntil([&] { return HarnessText(w->status_label) == h.hint; }, 2000))
            << "expected [" << h.hint << "] got [" << HarnessText(w->status_label) << "]";
        // The status label serves as neutral ground: moving there leaves the control, which must
        // clear its hint.
        HarnessPointerTo(w->status_label, 1, 1);
        EXPECT_TRUE(HarnessRunUntil([&] { return HarnessText(w->status_label).empty(); }, 2000))
            << "leaving " << h.hint << " left [" << HarnessText(w->status_label) << "]";
    }

    // The hint for Repeat depends on its state: when it is on, the text offers to disable it.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->repeat_toggle), TRUE);
    HarnessPointerTo(w->repeat_toggle, 5, 5);
    EXPECT_TRUE(HarnessRunUntil(
        [&] { return HarnessText(w->status_label) == "Toggle to disable repeating"; }, 2000))
        << "got [" << HarnessText(w->status_label) << "]";
    HarnessPointerTo(w->status_label, 1, 1);

    /* A control without a hint changes nothing on enter. */
    MainWindowSetStatus(w, "kept", 1);
    HarnessPointerTo(w->location_entry, 5, 5);
    HarnessRunFor(100);
    EXPECT_EQ(HarnessText(w->status_label), "kept");
}

TEST_F(MainWindowTest, InsensitiveControlLeavesTheStatusLine)
{
    ASSERT_FALSE(gtk_widget_get_sensitive(w->stop_button));
    MainWindowSetStatus(w, "Ready", 1);
    HarnessPointerTo(w->stop_button, 5, 5);
    HarnessRunFor(150);
    HarnessPointerTo(w->status_label, 1, 1);
    HarnessRunFor(150);
    EXPECT_EQ(HarnessText(w->status_label), "Ready");

    /* Also when the event reaches the handler. */
    GdkEventCrossing event = {};
    event.type = GDK_ENTER_NOTIFY;
    EXPECT_FALSE(MainWindowCrossing(w->stop_button, &event, w));
    event.type = GDK_LEAVE_NOTIFY;
    EXPECT_FALSE(MainWindowCrossing(w->stop_button, &event, w));
    EXPECT_EQ(HarnessText(w->status_label), "Ready");
    gtk_widget_set_sensitive(w->stop_button, TRUE);
    // The event is still the leave from above. The same call that was refused now succeeds and
    // clears the text, which shows that sensitivity made the difference.
    EXPECT_TRUE(MainWindowCrossing(w->stop_button, &event, w));
    EXPECT_EQ(HarnessText(w->status_label), "");
    // Event types other than enter and leave, a null event and a null window are all refused with
    // FALSE.
    event.type = GDK_BUTTON_PRESS;
    EXPECT_FALSE(MainWindowCrossing(w->stop_button, &event, w));
    EXPECT_FALSE(MainWindowCrossing(w->stop_button, nullptr, w));
    EXPECT_FALSE(MainWindowCrossing(w->stop_button, &event, nullptr));
}

TEST_F(MainWindowTest, StatusWithPumpRunsPendingEvents)
{
    int ran = 0;
    // The callback returns FALSE, so GLib drops it after one run and the count cannot pass 1.
    auto count = [](gpointer data) -> gboolean {
        (*static_cast<int *>(data))++;
        return FALSE;
    };
    g_idle_add(count, &ran);
    // With a last argument of 0 the text changes but the idle callback stays pending. With 1 the
    // call also runs what is pending, so callers must expect other handlers to run inside it. A
    // null text shows as empty.
    MainWindowSetStatus(w, "quiet", 0);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(HarnessText(w->status_label), "quiet");
    MainWindowSetStatus(w, nullptr, 1);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(HarnessText(w->status_label), "");
    MainWindowSetStatus(nullptr, "nothing", 0);
}

TEST_F(MainWindowTest, CloseEndsTheLoopButKeepsTheWindow)
{
    // The callbacks capture nothing, since GLib takes plain function pointers, so their data
    // travels through this struct. It stays valid because gtk_main returns before the test body
    // ends.
    struct Step {
        MainWindow *w;
        bool timed_out = false;
    } step{w};
    g_idle_add(
        [](gpointer data) -> gboolean {
            GdkEvent *event = gdk_event_new(GDK_DELETE);
            // gdk_event_free releases the event's window, so the event needs a reference of its
            // own; without it the toplevel would lose one it still needs.
            event->any.window = GDK_WINDOW(
                g_object_ref(gtk_widget_get_window(static_cast<Step *>(data)->w->toplevel)));
            gtk_main_do_event(event);
            gdk_event_free(event);
            return FALSE;
        },
        &step);
    // Without this guard a delete event that failed to end the loop would hang the test run. It
    // gives up after five seconds.
    guint guard = g_timeout_add(
        5000,
        [](gpointer data) -> gboolean {
            static_cast<Step *>(data)->timed_out = true;
            gtk_main_quit();
            return FALSE;
        },
        &step);
    gtk_main();
    EXPECT_FALSE(step.timed_out) << "the delete event did not end the main loop";
    // A guard that fired has removed itself by returning FALSE, so it may only be removed here if
    // it did not.
    if (!step.timed_out)
        g_source_remove(guard);
    // GTK destroys a window on a delete event unless a handler prevents it. The window has to
    // survive here because TearDown destroys it through MainWindowDestroy.
    EXPECT_TRUE(GTK_IS_WINDOW(w->toplevel));
    EXPECT_TRUE(gtk_widget_get_visible(w->toplevel));
}

/* Start-up pumps events before the main loop runs; a close request handled then still ends
 * the loop once it runs. */
TEST_F(MainWindowTest, CloseBeforeTheMainLoopEndsItOnceItRuns)
{
    // At level 0 there is no running loop to quit, so the close request has to be remembered until
    // one runs.
    ASSERT_EQ(gtk_main_level(), 0u);
    EXPECT_TRUE(MainWindowClose(w->toplevel, nullptr, w));
    // This runs pending events outside the main loop, as start-up does; the remembered request
    // must survive that.
    MainWindowSetStatus(w, "Ready", 1);
    bool timed_out = false;
    guint guard = g_timeout_add(
        5000,
        [](gpointer data) -> gboolean {
            *static_cast<bool *>(data) = true;
            gtk_main_quit();
            return FALSE;
        },
        &timed_out);
    gtk_main();
    EXPECT_FALSE(timed_out) << "the close request was lost";
    if (!timed_out)
        g_source_remove(guard);
}

TEST(MainWindowDestroy, RemovesTheTimerAndTheWindow)
{
    ASSERT_TRUE(HarnessHaveDisplay()) << "needs the X server of the test command";
    MainWindowDestroy(nullptr);
    MainWindow *w = MainWindowNew(0, nullptr);
    ASSERT_NE(w, nullptr);
    // A poll_timer of -1 means that no timer is set; any other value is a GLib source id.
    ASSERT_NE(w->poll_timer, -1);
    EXPECT_NE(w->connection, nullptr);
    EXPECT_EQ(w->playing_id, 0);
    GtkWidget *toplevel = w->toplevel;
    // GObject sets this local pointer to null when the window goes away, so the check at the end
    // does not touch a dead object.
    g_object_add_weak_pointer(G_OBJECT(toplevel), reinterpret_cast<gpointer *>(&toplevel));
    // The id is copied now because w must not be read once it has been destroyed.
    guint timer = static_cast<guint>(w->poll_timer);
    EXPECT_NE(g_main_context_find_source_by_id(nullptr, timer), nullptr);
    MainWindowDestroy(w);
    EXPECT_EQ(g_main_context_find_source_by_id(nullptr, timer), nullptr);
    EXPECT_EQ(toplevel, nullptr) << "the window outlived MainWindowDestroy";
}

} // namespace
