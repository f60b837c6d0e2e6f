/*
 * Checks the popup list from opening to result. PopupListMap blocks in a nested main loop until a
 * row is picked or the list is dismissed, so a test queues its actions beforehand and they run
 * inside that loop, as MapDuring arranges. The actions send synthetic events or real XTest input,
 * record what they see in locals, and the checks follow once the map has returned. The list's
 * run_level shows whether the loop is running, and mapped whether the popup is up.
 */
#include "toolkit/popup_list.h"
#include "toolkit/gui.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/toolkit/toolkit_test_util.h"

namespace {

struct PopupListFixture : testing::Test {
    // A test that destroys the list itself must set this to null, since both MapDuring and
    // TearDown use it afterwards.
    PopupList *list = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(HarnessHaveDisplay()) << "no X server (DISPLAY) for the popup list";
        list = PopupListNew();
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override
    {
        PopupListDestroy(list);
    }
    void Fill(int rows)
    {
        // Rows are numbered from 0 and appended to those already there, so a refill needs
        // PopupListClear first if the numbers are to match the rows.
        for (int i = 0; i < rows; i++) {
            std::string text = "row " + std::to_string(i);
            PopupListAppend(list, text.c_str(), nullptr, nullptr);
        }
    }
    /* Waits inside the nested loop until the popup is on the screen and drawn. */
    bool WaitShown()
    {
        return HarnessRunUntil(
                   [&] {
                       // An allocated height above 1 shows that the list has been laid out; before
                       // that, positions and sizes mean nothing.
                       return list->mapped && gtk_widget_get_mapped(list->clist) &&
                              list->clist->allocation.height > 1;
                   },
                   2000) &&
               (HarnessRunFor(100), true);
    }
    /* Runs `during` inside the map's nested loop; a list still up afterwards is unmapped. */
    const char *MapDuring(const char *text, int rows, int placement, GtkWidget *relative,
                          GtkWidget *opener, std::function<void()> during)
    {
        // The actions are queued before the map, because the map does not return until they have
        // ended it. If the popup never appears they are skipped, and the unmap still ends the loop
        // so the test cannot hang. The list is read at that moment, so it may be null by then.
        ToolkitLater(10, [this, during] {
            if (WaitShown())
                during();
            PopupListUnmap(list);
        });
        return PopupListMap(list, text, rows, placement, relative, opener);
    }
};

void WindowOrigin(PopupList *list, int *x, int *y)
{
    // Lets pending moves settle before the position is read.
    HarnessRunFor(50);
    gdk_window_get_origin(list->window->window, x, y);
}

TEST_F(PopupListFixture, PlacementBesideAWidgetAndUnderThePointer)
{
    int screen_w = 0, screen_h = 0;
    gdk_drawable_get_size(gdk_get_default_root_window(), &screen_w, &screen_h);
    // The popup is 20 pixels high per row asked for, so five rows make 100.
    const int rows = 5, height = rows * 20;
    struct Case {
        const char *name;
        // A widget case places a window 200 wide and 40 high here, and the popup takes over its
        // width. Without a widget the popup is 320 wide and centred on the pointer.
        int wx, wy; /* relative window position; wx < 0: no relative widget */
        int px, py; /* pointer position for the no-widget cases */
        int placement;
        int x, y; /* expected popup origin */
        int width;
    };
    const int h = 40;
    // With the widget at 100, 300 the popup starts at y 340 below it, 200 above it and 240 when
    // the bottoms align. A placement not among the named ones, such as 7, centres it at 300 + 20 -
    // 50 = 270. A popup that would leave the screen is pushed back: with the pointer at 3, 3 the
    // origin would be negative and becomes 0, 0.
    const Case cases[] = {
        {"below", 100, 300, 0, 0, PopupListPlaceBelow, 100, 300 + h, 200},
        {"above", 100, 300, 0, 0, PopupListPlaceAbove, 100, 300 - height, 200},
        {"top aligned", 100, 300, 0, 0, PopupListPlaceTopAligned, 100, 300, 200},
        {"bottom aligned", 100, 300, 0, 0, PopupListPlaceBottomAligned, 100, 300 + h - height, 200},
        {"centred", 100, 300, 0, 0, 7, 100, 300 + h / 2 - height / 2, 200},
        {"below at the screen bottom", 100, screen_h - h, 0, 0, PopupListPlaceBelow, 100,
         screen_h - height, 200},
        {"right edge", screen_w - 50, 300, 0, 0, PopupListPlaceTopAligned, screen_w - 200, 300,
         200},
        {"pointer", -1, 0, 500, 400, PopupListPlaceBelow, 500 - 160, 400 - height / 2, 320},
        {"pointer near the corner", -1, 0, 3, 3, PopupListPlaceBelow, 0, 0, 320},
        {"pointer at the far corner", -1, 0, screen_w - 1, screen_h - 1, 0, screen_w - 320,
         screen_h - height, 320},
    };
    // Three rows of text against the five asked for: the height must follow the request, not the
    // contents.
    Fill(3);
    for (const Case &c : cases) {
        GtkWidget *relative = nullptr;
        if (c.wx >= 0)
            relative = ToolkitWindowAt(c.wx, c.wy, 200, h);
        else
            HarnessPointerToScreen(c.px, c.py);
        int x = -1, y = -1, width = 0, height_seen = 0;
        // The geometry has to be read while the list is up, since the popup is already unmapped
        // when the map returns.
        MapDuring(nullptr, rows, c.placement, relative, nullptr, [&] {
            WindowOrigin(list, &x, &y);
            width = list->window->allocation.width;
            height_seen = list->window->allocation.height;
        });
        EXPECT_EQ(x, c.x) << c.name;
        EXPECT_EQ(y, c.y) << c.name;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height_seen, height) << c.name;
        EXPECT_FALSE(PopupListIsMapped(list)) << c.name;
        if (relative)
            gtk_widget_destroy(relative);
    }
}

TEST_F(PopupListFixture, ReturnOnTheSecondRowReturnsItsTextWhichOutlivesTheMap)
{
    Fill(3);
    const char *result = MapDuring(nullptr, -1, 0, nullptr, nullptr, [&] {
        // The list opens on its first row, so one step down leads to "row 1".
        HarnessKeyTap(list->clist, GDK_Down);
        HarnessKeyPress(list->clist, GDK_Return);
    });
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result, "row 1");
    EXPECT_FALSE(PopupListIsMapped(list));
    // Clearing frees the rows. The result must survive that, because it is the list's own copy and
    // not the row's text.
    PopupListClear(list);
    HarnessRunFor(20);
    EXPECT_STREQ(result, "row 1");
    EXPECT_EQ(result, list->result);
}

TEST_F(PopupListFixture, InitialTextSelectsItsRowAndEscapeReturnsNone)
{
    Fill(30);
    int selected = -1;
    double scrolled = 0;
    const char *result = MapDuring("row 20", 5, 0, nullptr, nullptr, [&] {
        HarnessRunFor(50);
        GtkCList *clist = GTK_CLIST(list->clist);
        // GtkCList keeps the selection as a list of row numbers packed into pointers; an empty
        // selection is a null list.
        selected = clist->selection ? GPOINTER_TO_INT(clist->selection->data) : -1;
        // Row 20 lies beyond the five visible rows, so it can be seen only if the list has
        // scrolled.
        scrolled = gtk_clist_get_vadjustment(clist)->value;
        // A row is selected at this point, but Escape must still return nothing.
        HarnessKeyPress(list->clist, GDK_Escape);
    });
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(selected, 20);
    EXPECT_GT(scrolled, 0.0) << "the initial row is scrolled into the middle";
}

TEST_F(PopupListFixture, PressOutsideReturnsNoneButAReleaseOutsideKeepsItUp)
{
    Fill(3);
    // A second window of the same program, well away from the popup, to receive the events outside
    // it.
    GtkWidget *other = ToolkitWindowAt(700, 700, 100, 60);
    bool up_after_release = false;
    const char *result = MapDuring(nullptr, 3, 0, nullptr, nullptr, [&] {
        // A release can be the tail of the click that opened the list, so only a press outside may
        // dismiss it.
        HarnessButtonRelease(other, 10, 10);
        up_after_release = PopupListIsMapped(list) && list->run_level == 1;
        HarnessButtonPress(other, 10, 10);
        HarnessRunUntil([&] { return !list->run_level; }, 500);
    });
    EXPECT_TRUE(up_after_release);
    EXPECT_EQ(result, nullptr);
    gtk_widget_destroy(other);
}

/* Real pointer and keys through XTest: the keys go to the window under the pointer (there is
 * no window manager to focus one), which only the list's GTK grab brings to the list. */
TEST_F(PopupListFixture, AfterPressInsideDragOutAndReleaseOutsideTheKeysStillReachTheList)
{
    struct Case {
        const char *keys;
        const char *result;
    };
    // The drag begins on row 1, so Down followed by Return must pick row 2, while Escape picks
    // nothing.
    const Case cases[] = {{"Escape", nullptr}, {"Down Return", "row 2"}};
    Fill(4);
    /* Beside the list, at the height of its rows: the drag out does not move the selection. */
    GtkWidget *other = ToolkitWindowAt(600, 250, 200, 100);
    for (const Case &c : cases) {
        bool up_after_release = false, ended_by_keys = false;
        HarnessPointerToScreen(300, 300);
        const char *result = MapDuring(nullptr, 4, 0, nullptr, nullptr, [&] {
            int lx = 0, ly = 0;
            ToolkitOrigin(list->clist, &lx, &ly);
            // Rows are 21 pixels apart below the title area, so 21 + 10 is the middle of the
            // second row, "row 1".
            int row_y = GTK_CLIST(list->clist)->column_title_area.height + 21 + 10;
            ToolkitXdotool("mousemove " + std::to_string(lx + 30) + " " +
                           std::to_string(ly + row_y) + " mousedown 1");
            HarnessRunFor(100);
            // x 700 falls inside the other window, which spans 600 to 800, so the button comes up
            // outside the list.
            ToolkitXdotool("mousemove 700 " + std::to_string(ly + row_y));
            HarnessRunFor(100);
            ToolkitXdotool("mouseup 1");
            HarnessRunFor(150);
            up_after_release = list->mapped && list->run_level == 1;
            ToolkitXdotool("key " + std::string(c.keys));
            // Waits for the keys to end the loop. If they do not arrive, MapDuring unmaps the list
            // and the flag stays false.
            ended_by_keys = HarnessRunUntil([&] { return !list->run_level; }, 1000);
        });
        EXPECT_TRUE(up_after_release) << c.keys;
        EXPECT_TRUE(ended_by_keys) << c.keys;
        if (c.result) {
            ASSERT_NE(result, nullptr) << c.keys;
            EXPECT_STREQ(result, c.result);
        } else {
            EXPECT_EQ(result, nullptr) << c.keys;
        }
    }
    gtk_widget_destroy(other);
}

// No window of the program lies under this click, so the press can reach the list only through its
// pointer grab. The initially selected row must not be returned.
TEST_F(PopupListFixture, PressOutsideEveryWindowOfTheProgramEndsItWithoutAPick)
{
    Fill(3);
    bool ended = false;
    const char *result = MapDuring("row 1", 3, 0, nullptr, nullptr, [&] {
        ToolkitXdotool("mousemove 1270 1010 click 1");
        ended = HarnessRunUntil([&] { return !list->run_level; }, 1000);
    });
    EXPECT_TRUE(ended) << "a press on the bare screen ends the list";
    EXPECT_EQ(result, nullptr);
}

TEST_F(PopupListFixture, DestroyedWhileShownIsFreedWhenTheMapReturns)
{
    Fill(3);
    // Keeps the address, because the member is cleared while the nested loop is still running.
    PopupList *shown = list;
    const char *result = MapDuring("row 1", 3, 0, nullptr, nullptr, [&] {
        HarnessKeyTap(list->clist, GDK_Down);
        PopupListDestroy(shown);
        // The unmap at the end of MapDuring and the destroy in TearDown now get null, which both
        // accept, and not a list that is already gone.
        list = nullptr;
    });
    EXPECT_EQ(result, nullptr) << "a destroyed list returns nothing";
}

TEST_F(PopupListFixture, ButtonReleaseOverARowPicksIt)
{
    Fill(4);
    const char *result = MapDuring(nullptr, 4, 0, nullptr, nullptr, [&] {
        GdkWindow *rows = GTK_CLIST(list->clist)->clist_window;
        // Coordinates in the row window start below the titles, so no title height is added: 2 *
        // 21 + 10 = 52 lies within row 2, which covers 42 to 62.
        ToolkitButtonOn(rows, 20, 2 * 21 + 10, GDK_BUTTON_PRESS);
        ToolkitButtonOn(rows, 20, 2 * 21 + 10, GDK_BUTTON_RELEASE);
    });
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result, "row 2");
}

TEST_F(PopupListFixture, PageKeysScrollOnlyAsFarAsTheListGoes)
{
    struct Case {
        int rows;
        guint key;
        bool moved;
    };
    // Three rows fit in a popup of five, so there is nowhere to scroll; forty rows leave room for
    // both keys.
    const Case cases[] = {
        {3, GDK_Page_Down, false}, {40, GDK_Page_Down, true}, {40, GDK_End, true}};
    for (const Case &c : cases) {
        PopupListClear(list);
        Fill(c.rows);
        double before = -1, after = -1;
        // Two different start values, so the comparison at the end fails if the actions never ran.
        int selected_before = -2, selected_after = -3;
        MapDuring(nullptr, 5, 0, nullptr, nullptr, [&] {
            GtkCList *clist = GTK_CLIST(list->clist);
            GtkAdjustment *adj = gtk_clist_get_vadjustment(clist);
            before = adj->value;
            // The focus row is the current row of the list. The scrolling keys may move the view
            // but not this.
            selected_before = clist->focus_row;
            HarnessKeyTap(list->clist, c.key);
            HarnessRunFor(50);
            after = adj->value;
            selected_after = clist->focus_row;
        });
        EXPECT_EQ(before, 0.0) << c.rows;
        EXPECT_EQ(after > 0.0, c.moved) << c.rows << " rows, key " << c.key << ": " << after;
        EXPECT_EQ(selected_before, selected_after) << "scrolling keys leave the selection";
    }
}

// Mapping a list from inside its own loop must not start a second loop. The level stays at 1
// inside and is back at 0 when the first map has returned.
TEST_F(PopupListFixture, SecondMapWhileShownReturnsNoneAtOnce)
{
    Fill(2);
    bool refused = false;
    int level_inside = -1;
    MapDuring(nullptr, 2, 0, nullptr, nullptr, [&] {
        refused = PopupListMap(list, nullptr, 2, 0, nullptr, nullptr) == nullptr;
        level_inside = list->run_level;
    });
    EXPECT_TRUE(refused);
    EXPECT_EQ(level_inside, 1);
    EXPECT_EQ(list->run_level, 0);
}

// Carries a test's list and actions into the button's press handler and brings the outcome back.
// The flag is needed beside the result because a null result is also a valid end.
struct Opener {
    PopupList *list;
    const char *result;
    bool returned;
    std::function<void()> during; /* run inside the list's loop */
};

void OpenerPressed(GtkWidget *button, gpointer data)
{
    Opener *opener = static_cast<Opener *>(data);
    // Queued before the map for the same reason as in MapDuring: the handler blocks in the list's
    // loop from the next statement on.
    ToolkitLater(10, opener->during);
    opener->result = PopupListMap(opener->list, nullptr, 4, PopupListPlaceBelow,
                                  gtk_widget_get_parent(button), button);
    opener->returned = true;
}

// One real press opens the list from a button, and the same held button is dragged to a row and
// released there. The press handler is still running all this time, so the actions take place
// inside the nested loop.
TEST_F(PopupListFixture, PressOnTheOpenerDragIntoTheListAndReleasePicksARow)
{
    Fill(4);
    GtkWidget *window = ToolkitWindowAt(200, 200, 200, 40);
    GtkWidget *box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);
    Opener opener = {list, nullptr, false, nullptr};
    GtkWidget *button =
        PopupListNewArrowButton(GTK_ARROW_DOWN, GTK_SHADOW_OUT, OpenerPressed, &opener);
    // With zero scale the alignment keeps the button at its natural width of 17 instead of
    // stretching it over the window.
    GtkWidget *align = gtk_alignment_new(0, 0, 0, 0);
    gtk_container_add(GTK_CONTAINER(box), align);
    gtk_container_add(GTK_CONTAINER(align), button);
    gtk_widget_show_all(window);
    ASSERT_TRUE(HarnessRunUntil([&] { return button->allocation.width == 17; }, 2000));

    int bx = 0, by = 0;
    ToolkitOrigin(button, &bx, &by);
    opener.during = [&] {
        EXPECT_TRUE(WaitShown());
        int lx = 0, ly = 0;
        ToolkitOrigin(list->clist, &lx, &ly);
        GtkCList *clist = GTK_CLIST(list->clist);
        int row_y = clist->column_title_area.height + 2 * 21 + 10;
        // The pointer enters near the top of the list first and then moves down to the row, as a
        // real drag would.
        ToolkitXdotool("mousemove " + std::to_string(lx + 30) + " " + std::to_string(ly + 5));
        HarnessRunFor(50);
        ToolkitXdotool("mousemove " + std::to_string(lx + 30) + " " + std::to_string(ly + row_y));
        HarnessRunFor(100);
        ToolkitXdotool("mouseup 1");
        HarnessRunUntil([&] { return !list->mapped; }, 1000);
        // Ends the loop if the release picked nothing; otherwise the press handler would never
        // return.
        PopupListUnmap(list);
    };
    ASSERT_TRUE(ToolkitXdotool("mousemove " + std::to_string(bx + 8) + " " +
                               std::to_string(by + 8) + " mousedown 1"));
    // Running the main loop here delivers the press, whose handler starts the nested loop.
    ASSERT_TRUE(HarnessRunUntil([&] { return opener.returned; }, 4000));
    // Makes sure the real button is up again, in case the actions stopped before their own
    // release.
    ToolkitXdotool("mouseup 1");
    ASSERT_NE(opener.result, nullptr);
    EXPECT_STREQ(opener.result, "row 2");
    HarnessRunFor(50);
    // The release went to the list, so the button never saw it. The map has to reset the opener's
    // state, or it would stay drawn as pressed.
    EXPECT_FALSE(GTK_BUTTON(button)->button_down);
    EXPECT_FALSE(GTK_BUTTON(button)->depressed);
    EXPECT_NE(gtk_widget_get_state(button), GTK_STATE_ACTIVE) << "the opener is raised again";
    gtk_widget_destroy(window);
}

TEST_F(PopupListFixture, GetDataGivesTheFirstRowOfARepeatedTextAndClearReleasesData)
{
    int destroyed = 0;
    // Only the addresses matter: each row gets a distinct one, so the lookup shows which row it
    // found.
    static int first = 1, second = 2, other = 3;
    struct Counted {
        // The row's data is the counter itself, so each call of the destroy function adds one to
        // it.
        static void Free(gpointer data)
        {
            ++*static_cast<int *>(data);
        }
    };
    PopupListAppend(list, "same", &first, nullptr);
    PopupListAppend(list, "other", &other, nullptr);
    PopupListAppend(list, "same", &second, nullptr);
    PopupListAppend(list, "counted", &destroyed, Counted::Free);
    // Two rows carry this text and the earlier one wins; the data of the second cannot be reached
    // by text.
    EXPECT_EQ(PopupListGetData(list, "same"), &first);
    EXPECT_EQ(PopupListGetData(list, "other"), &other);
    EXPECT_EQ(PopupListGetData(list, "Same"), nullptr) << "the comparison is case-sensitive";
    EXPECT_EQ(PopupListGetData(list, "missing"), nullptr);
    EXPECT_EQ(PopupListGetData(list, nullptr), nullptr);
    PopupListClear(list);
    // Clearing calls the destroy function once for the row that has one; the rows appended with
    // null have nothing to release.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(PopupListGetData(list, "same"), nullptr);
}

TEST_F(PopupListFixture, ArrowButtonAndRowsAreSeenByAssistiveTechnology)
{
    ASSERT_NE(g_type_from_name("GailWidget"), G_TYPE_INVALID) << "gail is not loaded";
    GtkWidget *button = PopupListNewArrowButton(GTK_ARROW_DOWN, GTK_SHADOW_OUT, nullptr, nullptr);
    g_object_ref_sink(button);
    AtkObject *accessible = gtk_widget_get_accessible(button);
    // The button shows only an arrow, so it comes with a default name, which a tip then replaces.
    EXPECT_STREQ(atk_object_get_name(accessible), "Open list");
    EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_PUSH_BUTTON);
    GUISetTip(button, "Location list");
    EXPECT_STREQ(atk_object_get_name(accessible), "Location list") << "a tip renames it";
    gtk_widget_destroy(button);
    g_object_unref(button);

    Fill(3);
    // The rows are exposed as an accessible table even though the list has not been mapped.
    AtkObject *rows = gtk_widget_get_accessible(list->clist);
    ASSERT_TRUE(ATK_IS_TABLE(rows));
    EXPECT_EQ(atk_table_get_n_rows(ATK_TABLE(rows)), 3);
}

// Every operation accepts a null list. The map in particular must return null at once, without
// entering a loop that no list could ever end.
TEST(PopupListNull, OperationsOnNoListDoNothing)
{
    PopupListDestroy(nullptr);
    PopupListAppend(nullptr, "a", nullptr, nullptr);
    PopupListClear(nullptr);
    PopupListUnmap(nullptr);
    EXPECT_EQ(PopupListIsMapped(nullptr), 0);
    EXPECT_EQ(PopupListGetData(nullptr, "a"), nullptr);
    EXPECT_EQ(PopupListMap(nullptr, nullptr, 1, 0, nullptr, nullptr), nullptr);
}

} // namespace
