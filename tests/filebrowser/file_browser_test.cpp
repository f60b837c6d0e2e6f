/*
 * Runs the GTK file browser against small directory trees and checks the listing, selection, name
 * entry, columns and scroll ranges it ends up with. A typical test creates files, lists their
 * directory with Show, sends input through the harness and then reads the browser's fields
 * directly. Object indexes follow the listing order, directories before files, so many
 * expectations rest on the names chosen. Drag and drop is tested both by emitting GTK's signals
 * with hand-made data and with a real pointer moved by xdotool while the main loop runs. Work that
 * GTK defers needs a harness wait before it is checked.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>
#include <utime.h>

#include <string>
#include <vector>

#include "filebrowser/file_browser_draw.h"
#include "filebrowser/file_browser_input.h"
#include "filebrowser/file_browser_layout.h"
#include "filebrowser/file_browser_listing.h"
#include "filebrowser/file_browser_window.h"
#include "filebrowser/paths.h"
#include "tests/filebrowser/browser_fixture.h"
#include "tests/harness/harness.h"

TEST_F(FileBrowserTest, DirectoriesFirstThenFilesInByteOrder)
{
    // Byte order puts "B" (0x42) before "a" (0x61), unlike a sort that ignores case. The directory
    // "z" would come last by name, so its first place shows that directories are grouped before
    // names are compared.
    for (const char *name : {"b", "B", "a"})
        Touch(name);
    MakeDir("z");
    Show(dir);
    EXPECT_EQ(Names(), (std::vector<std::string>{"z", "B", "a", "b"}));
}

TEST_F(FileBrowserTest, TypeFilterMatchesNameEndingsAndKeepsDirectories)
{
    for (const char *name : {"x.Wav", "x.wave", "y.mid", "readme"})
        Touch(name);
    MakeDir("sub.txt");
    Show(dir);
    // A pattern is a blank-separated list of name endings, compared without regard to case. ".wav"
    // takes x.Wav but not x.wave, and "ME" takes readme although no dot is involved. "*" and "*.*"
    // stand for every name, even one without a dot, but "*.wav" is a literal ending that no file
    // here has. A blank pattern matches no file. The directory sub.txt stays in all cases.
    struct {
        const char *pattern;
        std::vector<std::string> names;
    } cases[] = {
        {".wav .voc .mid", {"sub.txt", "x.Wav", "y.mid"}},
        {"*.*", {"sub.txt", "readme", "x.Wav", "x.wave", "y.mid"}},
        {"*", {"sub.txt", "readme", "x.Wav", "x.wave", "y.mid"}},
        {"*.wav", {"sub.txt"}},
        {" \t ", {"sub.txt"}},
        {"ME", {"sub.txt", "readme"}},
    };
    for (const auto &c : cases) {
        // Lists the same location again under another pattern, so the files are created once and
        // each case replaces the names of the one before.
        FileBrowserListDirectory(browser, c.pattern);
        EXPECT_EQ(Names(), c.names) << "pattern \"" << c.pattern << "\"";
    }
}

TEST_F(FileBrowserTest, ObjectTypes)
{
    int drive_count = 0;
    // The drive list is stored in the browser before the table below runs, because its first row
    // expects "/" to be reported as a drive and not as a plain directory.
    browser->drives = FileBrowserListDrives(&drive_count);
    browser->drive_count = drive_count;
    ASSERT_GE(drive_count, 1);
    EXPECT_STREQ(browser->drives[0], "/");
    MakeDir("dir");
    Touch("readme.txt");
    // Two ways to be executable: setup.EXE by its ending, in either case, and tool by its mode
    // bits. setup.EXE has the same default mode as readme.txt, which stays a plain file.
    Touch("setup.EXE");
    Touch("tool", 0755);
    Touch("target.txt");
    // The link targets are relative, so they resolve inside the test directory. A link to a file
    // and a dangling one count as links, while a link to a directory counts as a directory, which
    // keeps it grouped and opened like one.
    ASSERT_EQ(symlink("target.txt", Path("link").c_str()), 0);
    ASSERT_EQ(symlink("dir", Path("dirlink").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", Path("dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
    struct {
        std::string path;
        int type;
    } cases[] = {
        {"/", FileBrowserTypeDrive},
        {Path("dir"), FileBrowserTypeDirectory},
        {Path("readme.txt"), FileBrowserTypeFile},
        {Path("setup.EXE"), FileBrowserTypeExecutable},
        {Path("tool"), FileBrowserTypeExecutable},
        {Path("link"), FileBrowserTypeLink},
        {Path("dirlink"), FileBrowserTypeDirectory},
        {Path("dangling"), FileBrowserTypeLink},
        {Path("fifo"), FileBrowserTypePipe},
        {"/dev/null", FileBrowserTypeCharDevice},
    };
    for (const auto &c : cases) {
        // stat() follows links, so the status describes the target and the link itself must be
        // recognised from the path. For "dangling" the call fails and the status stays zeroed,
        // which the type function has to cope with; that is why the result is not asserted.
        struct stat status = {};
        stat(c.path.c_str(), &status);
        EXPECT_EQ(FileBrowserObjectType(browser, c.path.c_str(), &status), c.type) << c.path;
    }
    // The type stored by a listing has to agree with the one the direct call gave above.
    Show(dir);
    for (int i = 0; i < browser->object_count; i++) {
        if (!strcmp(browser->objects[i]->name, "fifo")) {
            EXPECT_EQ(browser->objects[i]->type, FileBrowserTypePipe);
        }
    }
}

TEST_F(FileBrowserTest, SetLocationNormalisesThePath)
{
    MakeDir("dir");
    MakeDir("dir/sub");
    Touch("dir/file.txt");
    std::string home = g_get_home_dir();
    // Trailing slashes go, except that "/" stays itself. A request for a file stores its
    // directory. For a path that does not exist just the last part is dropped: dir/gone/deeper
    // becomes dir/gone, although gone does not exist either. "~" is the home directory, and ".",
    // ".." and plain names are taken from the current location.
    struct {
        std::string from; /* empty: keep the location */
        std::string request;
        std::string stored;
    } cases[] = {
        {"", dir + "/dir//", dir + "/dir"},
        {"", dir + "/dir/file.txt", dir + "/dir"},
        {"", dir + "/dir/gone/deeper", dir + "/dir/gone"},
        {"", "~", home},
        {dir + "/dir", ".", dir + "/dir"},
        {dir + "/dir/sub", "..", dir + "/dir"},
        {dir + "/dir", "sub", dir + "/dir/sub"},
        {"", "/", "/"},
    };
    for (const auto &c : cases) {
        // Relative requests depend on where the browser is, so those rows first move it to a known
        // place.
        if (!c.from.empty())
            Show(c.from);
        Show(c.request);
        // Must stop the test here, since building a std::string from a null pointer is undefined.
        ASSERT_NE(browser->location, nullptr) << c.request;
        EXPECT_EQ(std::string(browser->location), c.stored) << "request \"" << c.request << "\"";
    }
}

TEST_F(FileBrowserTest, StandardListingFillsColumnsOfTheListHeight)
{
    // The numbers below hold for this height alone. Rows are 20 pixels high with a gap of 1,
    // starting at 2, so row 6 spans 128 to 148 and still fits, while row 7 would span 149 to 169.
    // That gives seven rows a column.
    ASSERT_EQ(browser->list_area->allocation.height, 150) << "the list is not at its own size";
    for (int i = 0; i < 10; i++)
        Touch("f" + std::to_string(i));
    Show(dir);
    ASSERT_EQ(browser->object_count, 10);
    int widest = 0;
    for (int i = 0; i < 7; i++) {
        FileBrowserObject *object = browser->objects[i];
        EXPECT_EQ(object->height, 20);
        EXPECT_EQ(object->x, 2);
        EXPECT_EQ(object->y, 2 + 21 * i) << i;
        // Only the first column's seven objects count, since the second column starts 5 pixels
        // after the widest of them.
        widest = MAX(widest, object->width);
    }
    EXPECT_EQ(browser->objects[7]->x, 2 + widest + 5);
    EXPECT_EQ(browser->objects[7]->y, 2);
    EXPECT_EQ(browser->column_rows, 7);

    FileBrowserSetListingStyle(browser, FileBrowserStyleVertical);
    GtkAdjustment *vertical = FileBrowserAdjustment(browser->vscrollbar);
    // The last object starts at 2 + 9 * 21 = 191 and ends at 211; the range of 213 leaves the same
    // 2 pixels below it as above the first one.
    EXPECT_EQ(int(vertical->upper), 213);
    EXPECT_EQ(browser->objects[9]->y, 2 + 9 * 21);
}

TEST_F(FileBrowserTest, ListingToggleSwitchesStyleAndHeadings)
{
    Touch("a");
    Show(dir);
    EXPECT_FALSE(gtk_widget_get_visible(browser->header_area));
    gtk_button_clicked(GTK_BUTTON(browser->detailed_toggle));
    // Showing the heading area takes effect through the main loop, so it has to run before the
    // mapped state is read.
    HarnessRunFor(50);
    EXPECT_EQ(browser->listing_style, FileBrowserStyleDetailed);
    EXPECT_TRUE(gtk_widget_get_mapped(browser->header_area));
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(browser->standard_toggle)));
    ASSERT_EQ(browser->column_count, 4);
    const char *titles[] = {"Name", "Size", "Permissions", "Last Modified"};
    int widths[] = {145, 70, 78, 160};
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(browser->columns[i]->title, titles[i]);
        // Each column stores the position of its right edge, not its width; the width is the
        // distance from the previous column's edge, or from 0 for the first.
        int left = i > 0 ? browser->columns[i - 1]->right : 0;
        EXPECT_GE(browser->columns[i]->right - left, widths[i]) << "at least its least width";
    }
    EXPECT_EQ(browser->columns[1]->align, FileBrowserAlignRight);

    /* Pressing the active toggle keeps it pressed and lists nothing anew. */
    FileBrowserObject *before = browser->objects[0];
    // GTK flips a toggle button on each click, so a click on the pressed one would release it
    // unless the browser pressed it again. The same object pointer afterwards shows that the list
    // was not rebuilt.
    gtk_button_clicked(GTK_BUTTON(browser->detailed_toggle));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(browser->detailed_toggle)));
    EXPECT_EQ(browser->objects[0], before);

    gtk_button_clicked(GTK_BUTTON(browser->standard_toggle));
    HarnessRunFor(50);
    EXPECT_EQ(browser->listing_style, FileBrowserStyleStandard);
    EXPECT_FALSE(gtk_widget_get_visible(browser->header_area));
    // The toggle for the vertical style stays hidden in the standard style too.
    EXPECT_FALSE(gtk_widget_get_visible(browser->vertical_toggle));
}

TEST_F(FileBrowserTest, DraggingAHeadingBoundaryMovesTheColumnsRightOfIt)
{
    FileBrowserSetListingStyle(browser, FileBrowserStyleDetailed);
    HarnessRunFor(50);
    // The undisturbed right edges, against which both drags below are measured.
    std::vector<int> start;
    for (int i = 0; i < browser->column_count; i++)
        start.push_back(browser->columns[i]->right);
    ASSERT_EQ(start.size(), 4u);
    const int boundary = start[1];
    // The first drag widens column 1 by 30. The second aims 40 pixels left of that column's own
    // left edge and stops at the edge, which leaves the column with no width.
    struct {
        int to;
        int moved; /* where the boundary ends */
    } cases[] = {
        {boundary + 30, boundary + 30},
        {start[0] - 40, start[0]}, /* never left of the previous boundary */
    };
    for (const auto &c : cases) {
        // Dragged widths survive a relisting, so the columns are reset by leaving the detailed
        // style and entering it again. Without this the second case would press where the boundary
        // no longer is.
        FileBrowserSetListingStyle(browser, FileBrowserStyleStandard);
        FileBrowserSetListingStyle(browser, FileBrowserStyleDetailed);
        HarnessRunFor(50);
        ASSERT_TRUE(HarnessButtonPress(browser->header_area, boundary, 10));
        EXPECT_EQ(browser->columns[1]->dragging, 1);
        EXPECT_EQ(browser->columns[2]->flags & FileBrowserColumnPressed, 0)
            << "a press at a boundary marks no heading";
        // The pointer stays pressed while it moves, so the resize cursor has to be showing during
        // the drag itself.
        HarnessPointerTo(browser->header_area, c.to, 10);
        EXPECT_EQ(gdk_window_get_cursor(browser->header_area->window), browser->resize_cursor);
        ASSERT_TRUE(HarnessButtonRelease(browser->header_area, c.to, 10));
        // Columns to the right keep their widths and shift by the same amount as the boundary.
        // With edges 145, 215, 293 and 453, a drag of 30 gives 145, 245, 323 and 483.
        int delta = c.moved - boundary;
        std::vector<int> expected{start[0], c.moved, start[2] + delta, start[3] + delta};
        std::vector<int> rights;
        for (int i = 0; i < browser->column_count; i++)
            rights.push_back(browser->columns[i]->right);
        EXPECT_EQ(rights, expected) << "drag to " << c.to;
        FileBrowserRefresh(nullptr, browser);
        EXPECT_EQ(browser->columns[1]->right, c.moved) << "a dragged width outlasts a relisting";
        // The first column is at least 145 wide, so x = 60 is well inside a heading and far from a
        // boundary. A null cursor means the window shows its parent's again.
        HarnessPointerTo(browser->header_area, 60, 10);
        EXPECT_EQ(gdk_window_get_cursor(browser->header_area->window), nullptr);
    }
}

/* Columns fit their headings and widest cells in the list's font; a listing wider than the
 * window scrolls sideways, headings with it, and a click anywhere on a row selects it. */
TEST_F(FileBrowserTest, DetailedColumnsFitTheirTextsAndScrollSideways)
{
    // The long name makes the first column push the others past the window's edge. In byte order
    // it comes before "short", so it is object 0 and "short" is object 1. The 100000 bytes give
    // the Size column a six-digit text to measure.
    std::string long_name(70, 'n');
    Touch(long_name);
    ASSERT_TRUE(HarnessWriteFile(Path("short"), std::vector<unsigned char>(100000, 'x')));
    Show(dir);
    FileBrowserSetListingStyle(browser, FileBrowserStyleDetailed);
    HarnessRunFor(100);
    ASSERT_EQ(browser->column_count, 4);
    int left = 0;
    for (int i = 0; i < 4; i++) {
        FileBrowserColumn *column = browser->columns[i];
        int width = column->right - left;
        // Headings need 10 pixels beyond their text and cells need 4, so a column of short cells
        // is governed by its title.
        EXPECT_GE(width, FileBrowserTextSize(browser, column->title, nullptr) + 10)
            << column->title;
        // The condition on i skips the cells of the name column, whose width also includes where
        // the object starts; that column is checked on its own after the loop.
        for (int j = 0; i > 0 && j < browser->object_count; j++) {
            char text[64];
            FileBrowserColumnText(browser->objects[j], i, text);
            EXPECT_GE(width, FileBrowserTextSize(browser, text, nullptr) + 4) << text;
        }
        left = column->right;
    }
    int name_cell = browser->objects[0]->x + browser->objects[0]->width;
    EXPECT_GE(browser->columns[0]->right, name_cell) << "the long name is not cut";

    GtkAdjustment *horizontal = FileBrowserAdjustment(browser->hscrollbar);
    // The scroll bar appears only after GTK has laid the window out again, hence the wait in place
    // of an immediate check.
    ASSERT_TRUE(HarnessRunUntil([&] { return gtk_widget_get_mapped(browser->hscrollbar); }, 2000))
        << "no horizontal scroll bar for a listing wider than the window";
    EXPECT_EQ(int(horizontal->upper), browser->columns[3]->right + 2);
    // An adjustment's highest value is its upper bound less one page, so this scrolls fully to the
    // right and brings the last column under the window's right edge.
    gtk_adjustment_set_value(horizontal, horizontal->upper - horizontal->page_size);
    HarnessRunFor(50);
    EXPECT_TRUE(HarnessScreenshot(browser->toplevel, "filebrowser-detailed-scrolled.png"));

    /* The right end of the second row, in the Last Modified column. */
    FileBrowserObject *row = browser->objects[1];
    // These are widget coordinates. The x needs no scroll correction because it is meant to be
    // near the visible right edge, but the row's y is in listing coordinates and has to lose the
    // vertical offset.
    int x = browser->list_area->allocation.width - 10;
    int y = row->y + row->height / 2 - FileBrowserScrollOffset(browser->vscrollbar);
    ASSERT_TRUE(HarnessClick(browser->list_area, x, y));
    EXPECT_EQ(Selection(), std::vector<int>{1});
    EXPECT_EQ(EntryText(), "short");

    /* A boundary dragged while scrolled moves where the pointer is. */
    int boundary = browser->columns[2]->right - int(horizontal->value);
    // The press is sent in window coordinates while the column edges are in listing coordinates,
    // so the scroll value was subtracted above. If the browser forgot that offset, no boundary
    // would be found here and dragging would stay 0.
    ASSERT_TRUE(HarnessButtonPress(browser->header_area, boundary, 10));
    ASSERT_EQ(browser->columns[2]->dragging, 1);
    HarnessPointerTo(browser->header_area, boundary + 20, 10);
    ASSERT_TRUE(HarnessButtonRelease(browser->header_area, boundary + 20, 10));
    EXPECT_EQ(browser->columns[2]->right - int(horizontal->value), boundary + 20);
    // The scroll range has to follow the widened columns, or their last pixels could not be
    // reached.
    EXPECT_EQ(int(horizontal->upper), browser->columns[3]->right + 2);
}

// Starts each test with twelve files, fa to fl, as objects 0 to 11, so an index maps straight to a
// letter: object 2 is fc. The list has the keyboard focus, so key taps reach it and not the name
// entry.
class FileBrowserSelectionTest : public FileBrowserTest {
  protected:
    void SetUp() override
    {
        // Has to come first: the base class sets up the browser and the directory that the lines
        // below use.
        FileBrowserTest::SetUp();
        for (int i = 0; i < 12; i++)
            Touch(std::string("f") + char('a' + i));
        Show(dir);
        ASSERT_EQ(browser->object_count, 12);
        ASSERT_GT(browser->column_rows, 0);
        FocusList();
    }
};

TEST_F(FileBrowserSelectionTest, ShiftClickAppendsTheRangeFromTheLastSelected)
{
    ClickObject(2);
    ClickObject(5, 1, GDK_SHIFT_MASK);
    // The clicked object is added first and the rest follow back towards the anchor, so 5, 4, 3
    // come after 2. Objects already selected keep their places and are not added twice, as the
    // next click shows.
    EXPECT_EQ(Selection(), (std::vector<int>{2, 5, 4, 3}));
    ClickObject(8, 1, GDK_SHIFT_MASK);
    EXPECT_EQ(Selection(), (std::vector<int>{2, 5, 4, 3, 8, 7, 6}));
    EXPECT_EQ(browser->focus_index, 8);
    // The entry lists the names in selection order, not in listing order: indexes 2, 5, 4, 3, 8,
    // 7, 6 give these letters.
    EXPECT_EQ(EntryText(), "fc,ff,fe,fd,fi,fh,fg");
}

TEST_F(FileBrowserSelectionTest, ControlClickTogglesAndTheEntryKeepsSelectionOrder)
{
    ClickObject(4);
    ClickObject(1, 1, GDK_CONTROL_MASK);
    ClickObject(7, 1, GDK_CONTROL_MASK);
    EXPECT_EQ(EntryText(), "fe,fb,fh");
    // A second Control-click takes object 1 out and closes the gap without reordering the others.
    // The focus still moves to it, so the focused object need not be a selected one.
    ClickObject(1, 1, GDK_CONTROL_MASK);
    EXPECT_EQ(Selection(), (std::vector<int>{4, 7}));
    EXPECT_EQ(EntryText(), "fe,fh");
    EXPECT_EQ(browser->focus_index, 1);
}

TEST_F(FileBrowserSelectionTest, PlainClickOnEmptySpaceClearsTheSelection)
{
    ClickObject(3);
    ClickObject(4, 1, GDK_CONTROL_MASK);
    int x = browser->list_area->allocation.width - 3;
    int y = browser->list_area->allocation.height - 3;
    // A precondition for both clicks below: the corner has to be free of objects. Twelve short
    // names leave it empty, but longer names or more files could fill it.
    ASSERT_EQ(FileBrowserHitTest(browser, x, y), -1);
    ASSERT_TRUE(HarnessClick(browser->list_area, x, y, 1, GDK_CONTROL_MASK));
    EXPECT_EQ(Selection(), (std::vector<int>{3, 4})) << "Control-click on nothing changes nothing";
    ASSERT_TRUE(HarnessClick(browser->list_area, x, y));
    EXPECT_TRUE(Selection().empty());
    EXPECT_EQ(browser->focus_index, -1);
    EXPECT_EQ(EntryText(), "");
}

TEST_F(FileBrowserSelectionTest, RightClickOnAnUnselectedObjectSelectsOnlyIt)
{
    ClickObject(0);
    ClickObject(1, 1, GDK_CONTROL_MASK);
    ClickObject(2, 1, GDK_CONTROL_MASK);
    // The second argument is the mouse button. The three selected objects are dropped because
    // object 6 was not among them, so the menu acts on what was clicked.
    ClickObject(6, 3);
    EXPECT_EQ(Selection(), (std::vector<int>{6}));
    EXPECT_EQ(browser->focus_index, 6);
    EXPECT_TRUE(HarnessRunUntil([this] { return gtk_widget_get_mapped(browser->menu); }, 2000))
        << "the menu did not pop up";
}

TEST_F(FileBrowserSelectionTest, MiddleClickMovesTheObjectToTheEndOfTheSelection)
{
    ClickObject(3);
    ClickObject(5, 1, GDK_CONTROL_MASK);
    // Taking 3 out and adding it at the end turns 3, 5 into 5, 3. The entry still reads "fd,ff",
    // the old order, so selection and entry differ on purpose here.
    ClickObject(3, 2);
    EXPECT_EQ(Selection(), (std::vector<int>{5, 3}));
    EXPECT_EQ(browser->focus_index, 3);
    EXPECT_EQ(EntryText(), "fd,ff") << "a middle click leaves the name entry alone";
}

TEST_F(FileBrowserSelectionTest, CursorKeysMoveTheFocusInTheStandardListing)
{
    int rows = browser->column_rows;
    int last = browser->object_count - 1;
    // Needs more than one column, or Left and Right would have nowhere to go.
    ASSERT_LT(rows, last);
    // Up and Down step by one, Left and Right by a whole column, and the result is held between 0
    // and the last index. With seven rows, Right takes 3 to 10, while from 10 it would reach 17
    // and stops at 11; Left from 6 would reach -1 and stops at 0. With no focus, -1, Down goes to
    // the first object. Keypad arrows behave like the others.
    struct {
        int from;
        guint key;
        int to;
    } cases[] = {
        {-1, GDK_Down, 0},       {0, GDK_Up, 0},           {3, GDK_Up, 2},
        {rows - 1, GDK_Left, 0}, {3, GDK_Right, 3 + rows}, {last - 1, GDK_Right, last},
        {last, GDK_Down, last},  {rows, GDK_KP_Left, 0},
    };
    for (const auto &c : cases) {
        // The focus is written directly, so no case depends on the one before and no click changes
        // the selection.
        browser->focus_index = c.from;
        ASSERT_TRUE(HarnessKeyTap(browser->list_area, c.key));
        EXPECT_EQ(browser->focus_index, c.to) << "from " << c.from << " key " << c.key;
    }
    EXPECT_TRUE(Selection().empty()) << "moving the focus selects nothing";
    browser->focus_index = 5;
    // Space selects the focused object and also fills the name entry, as a click would.
    ASSERT_TRUE(HarnessKeyTap(browser->list_area, GDK_space));
    EXPECT_EQ(Selection(), (std::vector<int>{5}));
    EXPECT_EQ(EntryText(), "ff");
}

TEST_F(FileBrowserSelectionTest, MenuShortcutsSelectAllUnselectAndInvert)
{
    ClickObject(1);
    ASSERT_TRUE(HarnessKeyTap(browser->list_area, GDK_i, GDK_CONTROL_MASK));
    // Inverting lists the new selection in index order. Object 1 is missing because it was the one
    // selected.
    std::vector<int> inverted = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(Selection(), inverted);
    ASSERT_TRUE(HarnessKeyTap(browser->list_area, GDK_u, GDK_CONTROL_MASK));
    EXPECT_TRUE(Selection().empty());
    ASSERT_TRUE(HarnessKeyTap(browser->list_area, GDK_a, GDK_CONTROL_MASK));
    EXPECT_EQ(int(Selection().size()), 12);
    EXPECT_EQ(browser->focus_index, 1) << "selecting never moves the focus";
}

TEST_F(FileBrowserSelectionTest, TypingInTheNameEntryIsNotTakenByShortcuts)
{
    // A copy, since the browser's own string may be replaced when the location changes.
    std::string location = browser->location;
    gtk_widget_grab_focus(browser->name_entry);
    gtk_entry_set_text(GTK_ENTRY(browser->name_entry), "ab");
    // Position -1 puts the cursor at the end. At the start BackSpace would have nothing to delete,
    // and the entry would keep "ab".
    gtk_editable_set_position(GTK_EDITABLE(browser->name_entry), -1);
    ASSERT_TRUE(HarnessKeyTap(browser->name_entry, GDK_BackSpace));
    EXPECT_EQ(EntryText(), "a");
    EXPECT_EQ(std::string(browser->location), location) << "BackSpace went to the parent";
    FocusList();
    // The same key with the focus in the list does go to the parent, which shows that the focus
    // decides who handles it.
    ASSERT_TRUE(HarnessKeyTap(browser->list_area, GDK_BackSpace));
    EXPECT_EQ(std::string(browser->location), std::string(PathParent(location.c_str())));
}

/* ---- Drag and drop ---- */

static GtkSelectionData *NewSelection(const char *target)
{
    // Built by hand in place of the structure GTK makes during a real drag. The caller releases it
    // with FreeSelection.
    GtkSelectionData *selection = g_new0(GtkSelectionData, 1);
    selection->selection = GDK_SELECTION_PRIMARY;
    selection->target = gdk_atom_intern(target, FALSE);
    // GTK's mark for a selection without data. A handler that supplies nothing leaves it negative,
    // and DragData then returns an empty string.
    selection->length = -1;
    return selection;
}

static void FreeSelection(GtkSelectionData *selection)
{
    // The data may still be null if no handler filled it, which g_free() accepts.
    g_free(selection->data);
    g_free(selection);
}

static GdkDragContext *NewContext()
{
    // The context offers copying as its one action and belongs to no real drag. The caller owns
    // the reference and has to drop it.
    GdkDragContext *context = gdk_drag_context_new();
    context->protocol = GDK_DRAG_PROTO_LOCAL;
    context->actions = GDK_ACTION_COPY;
    context->action = GDK_ACTION_COPY;
    return context;
}

static std::string DragData(GtkWidget *widget, const char *target, guint info)
{
    GdkDragContext *context = NewContext();
    GtkSelectionData *selection = NewSelection(target);
    // Calls the browser's own handler directly, with no pointer or X selection involved. The info
    // number tells the handler which form is wanted.
    g_signal_emit_by_name(widget, "drag-data-get", context, selection, info, 0u);
    // The length is passed on explicitly because the text/plain form contains NUL bytes, at which
    // a plain C string conversion would stop.
    std::string data =
        selection->length > 0
            ? std::string(reinterpret_cast<char *>(selection->data), selection->length)
            : std::string();
    FreeSelection(selection);
    g_object_unref(context);
    return data;
}

static void Drop(GtkWidget *widget, const char *target, guint info, const std::string &bytes)
{
    GdkDragContext *context = NewContext();
    GtkSelectionData *selection = NewSelection(target);
    selection->type = selection->target;
    // Eight bits per unit, so the length counts bytes.
    selection->format = 8;
    selection->length = int(bytes.size());
    // One byte more than the length, holding a NUL as GTK adds to received data. It is not
    // counted, so a handler may read the bytes as a C string but must not take the NUL for data.
    selection->data = static_cast<guchar *>(g_malloc(bytes.size() + 1));
    memcpy(selection->data, bytes.data(), bytes.size());
    selection->data[bytes.size()] = 0;
    g_signal_emit_by_name(widget, "drag-data-received", context, 0, 0, selection, info, 0u);
    FreeSelection(selection);
    g_object_unref(context);
    // Gives work that the drop handler put off a chance to finish before the caller checks the
    // result.
    HarnessRunFor(20);
}

TEST_F(FileBrowserSelectionTest, DragOffersTheSelectionInSelectionOrder)
{
    ClickObject(3);
    ClickObject(1, 1, GDK_CONTROL_MASK);
    std::string items = "file://" + Path("fd") + '\0' + "file://" + Path("fb") + '\0';
    EXPECT_EQ(DragData(browser->list_area, "text/plain", 0), items);
    EXPECT_EQ(DragData(browser->list_area, "STRING", 2), items);
    char *first = g_filename_to_uri(Path("fd").c_str(), nullptr, nullptr);
    char *second = g_filename_to_uri(Path("fb").c_str(), nullptr, nullptr);
    EXPECT_EQ(DragData(browser->list_area, "text/uri-list", 1),
              std::string(first) + "\r\n" + second + "\r\n");
    g_free(first);
    g_free(second);
    /* A Control-click on empty space changes nothing; it keeps the next click on object 1
     * from being the second of a double click, which would confirm the name entry. */
    ASSERT_TRUE(HarnessClick(browser->list_area, browser->list_area->allocation.width - 3, 3, 1,
                             GDK_CONTROL_MASK));
    ClickObject(1, 1, GDK_CONTROL_MASK);
    ClickObject(3, 1, GDK_CONTROL_MASK);
    // Both objects are now toggled off, and an empty selection offers this word. The length of 6
    // takes in the terminating NUL, which the plain form also sends here.
    EXPECT_EQ(DragData(browser->list_area, "text/plain", 0), std::string("Error", 6));
}

TEST_F(FileBrowserTest, DropsChangeTheLocationOrFillTheNameEntry)
{
    MakeDir("one");
    MakeDir("two");
    Touch("a b.wav");
    Show(dir);
    std::string one = Path("one");
    // A single directory dropped on the list is opened, not written to the name entry.
    Drop(browser->list_area, "text/plain", 0, "file://" + one + '\0');
    EXPECT_EQ(std::string(browser->location), one);

    Drop(browser->list_area, "STRING", 2,
         "file://" + Path("one") + '\0' + '\0' + "FILE://" + Path("two") + '\0' + "file:x" + '\0');
    EXPECT_EQ(std::string(browser->location), one) << "two directories do not change it";
    EXPECT_EQ(EntryText(), Path("one") + "," + Path("two"));

    // The URI form needs three steps the plain one does not: "%20" becomes a blank, lines starting
    // with "#" are skipped, and CR LF separates the items.
    std::string uris = "file://" + dir + "/a%20b.wav\r\n# comment\r\nfile://" + dir + "/two\r\n";
    Drop(browser->name_entry, "text/uri-list", 1, uris);
    EXPECT_EQ(EntryText(), Path("a b.wav") + "," + Path("two"));
    // Opening a single directory has to work for the URI form as well.
    Drop(browser->list_area, "text/uri-list", 1, "file://" + dir + "/two\r\n");
    EXPECT_EQ(std::string(browser->location), Path("two"));
}

/* A real drag with the X server's pointer (xdotool), so that GTK's own drag and drop carries
 * the data between the browser's source and its targets. */
static void ScreenPoint(GtkWidget *widget, int x, int y, int *sx, int *sy)
{
    gdk_window_get_origin(widget->window, sx, sy);
    // A widget without a window of its own draws in its parent's, so the origin found above is the
    // parent's and the widget's offset inside it has to be added.
    if (!gtk_widget_get_has_window(widget)) {
        *sx += widget->allocation.x;
        *sy += widget->allocation.y;
    }
    *sx += x;
    *sy += y;
}

/* Presses at (fx, fy), moves in steps to (tx, ty) and releases there; `shift` is held only
 * for the press. Runs in the background while the test iterates the main loop. */
static void StartRealDrag(int fx, int fy, int tx, int ty, bool shift)
{
    // The first short move goes beyond the distance GTK requires before it starts a drag, 8 pixels
    // by default. The halfway stop and the pauses give both sides motion events to handle, and the
    // last pause lets the target answer before the button is released.
    char *command = g_strdup_printf(
        "xdotool mousemove %d %d sleep 0.2 %s mousedown 1 %s sleep 0.2 mousemove %d %d "
        "sleep 0.1 mousemove %d %d sleep 0.1 mousemove %d %d sleep 0.3 mouseup 1",
        fx, fy, shift ? "keydown shift" : "", shift ? "keyup shift" : "", fx + 15, fy + 5,
        (fx + tx) / 2, (fy + ty) / 2, tx, ty);
    GError *error = nullptr;
    // Has to be asynchronous: the browser can react to the pointer only while this process runs
    // its main loop, which a blocking call would stop.
    gboolean started = g_spawn_command_line_async(command, &error);
    g_free(command);
    // A failed ASSERT leaves just this helper, so the calling test goes on and then fails at its
    // own wait.
    ASSERT_TRUE(started) << "xdotool: " << (error ? error->message : "");
}

TEST_F(FileBrowserSelectionTest, RealDragFromTheListToTheNameEntry)
{
    ClickObject(4);
    ClickObject(2, 1, GDK_CONTROL_MASK);
    // The press has to land on a selected object. Object coordinates serve as widget coordinates
    // here because the list is not scrolled.
    FileBrowserObject *object = browser->objects[2];
    int fx, fy, tx, ty;
    ScreenPoint(browser->list_area, object->x + object->width / 2, object->y + 10, &fx, &fy);
    ScreenPoint(browser->name_entry, 20, 10, &tx, &ty);
    /* Shift on the press keeps the selection (the pressed object is the anchor) and is let go
     * before the pointer moves, so the drag offers copying. */
    StartRealDrag(fx, fy, tx, ty, true);
    // Selection order again: object 4 was clicked before object 2, so fe comes before fc.
    std::string expected = Path("fe") + "," + Path("fc");
    EXPECT_TRUE(HarnessRunUntil([&] { return EntryText() == expected; }, 5000))
        << "entry holds \"" << EntryText() << "\"";
    EXPECT_EQ(Selection(), (std::vector<int>{4, 2}));
}

TEST_F(FileBrowserTest, RealDragOfADirectoryOntoTheListOpensIt)
{
    MakeDir("sub");
    Touch("x");
    Show(dir);
    // The directory is listed before the file "x", so it is object 0. The drop point is near the
    // bottom right corner, away from both objects, so the drop is on the list as a whole.
    FileBrowserObject *object = browser->objects[0];
    int fx, fy, tx, ty;
    ScreenPoint(browser->list_area, object->x + object->width / 2, object->y + 10, &fx, &fy);
    ScreenPoint(browser->list_area, browser->list_area->allocation.width - 20,
                browser->list_area->allocation.height - 20, &tx, &ty);
    StartRealDrag(fx, fy, tx, ty, false);
    EXPECT_TRUE(
        HarnessRunUntil([&] { return std::string(browser->location) == Path("sub"); }, 5000))
        << "location is " << browser->location;
}

/* The drag source program beside this test: started with `args`, it tells where to press once
 * its window shows, and then which target each drop asked it for. */
class DragSource {
  public:
    // Screen position at which to press, filled in by Start from the program's "ready" line and
    // meaningless before that.
    int x = 0, y = 0;

    bool Start(const std::vector<std::string> &args)
    {
        // The link names the running test binary, so the helper is found beside it whatever the
        // working directory is.
        char *exe = g_file_read_link("/proc/self/exe", nullptr);
        char *folder = exe ? g_path_get_dirname(exe) : nullptr;
        std::string program = std::string(folder ? folder : ".") + "/drag_source";
        g_free(exe);
        g_free(folder);
        // The pointers refer to the strings in program and args, which stay alive until the spawn
        // call returns. The list has to end with a null pointer.
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr,
                                      nullptr, &pid_, nullptr, &out_, nullptr, nullptr))
            return false;
        // WaitFor polls this pipe from inside the main loop. A blocking read would freeze the
        // loop, and the drag with it, whenever the program had nothing to say.
        g_unix_set_fd_nonblocking(out_, TRUE, nullptr);
        // Waits for the end of the line before parsing, so a half-arrived number is not taken for
        // a whole one. Start succeeds only if both numbers were read.
        return WaitFor("\n", 5000) && sscanf(said.c_str(), "ready %d %d", &x, &y) == 2;
    }

    /* Reads what the program says until it has said `text`. */
    bool WaitFor(const std::string &text, int timeout_ms)
    {
        // What arrives is added to the text kept so far and the whole of it is searched, so a word
        // split between two reads is still found and one that came earlier counts at once. No
        // data, an error and a closed pipe all add nothing and let the time run out.
        return HarnessRunUntil(
            [&] {
                char buffer[128];
                ssize_t got = read(out_, buffer, sizeof buffer);
                if (got > 0)
                    said.append(buffer, size_t(got));
                return said.find(text) != std::string::npos;
            },
            timeout_ms);
    }

    ~DragSource()
    {
        if (out_ >= 0)
            close(out_);
        // The check matters beyond tidiness: kill() with a pid of 0 would signal the test's own
        // process group. The pid stays 0 if the program was not started.
        if (pid_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            g_spawn_close_pid(pid_);
        }
    }

    // Everything read so far, kept whole for later searches and for the failure messages.
    std::string said;

  private:
    GPid pid_ = 0;
    // -1 and not 0 marks a pipe that was never opened, because 0 is a valid descriptor.
    int out_ = -1;
};

/* Another program offers text/plain before text/uri-list, both a uri-list: the drop asks for the
 * uri-list, so a folder with a blank arrives as its path; a text/plain alone gives its lines. */
TEST_F(FileBrowserTest, RealDragFromAnotherProgram)
{
    MakeDir("dir with space");
    Touch("a b.wav");
    Show(dir);
    int tx = 0, ty = 0;
    {
        // The inner block ends this program before the second one starts, so two source windows
        // are not on the screen together.
        DragSource source;
        ASSERT_TRUE(source.Start({Path("dir with space")})) << source.said;
        ScreenPoint(browser->list_area, browser->list_area->allocation.width - 20,
                    browser->list_area->allocation.height - 20, &tx, &ty);
        StartRealDrag(source.x, source.y, tx, ty, false);
        EXPECT_TRUE(HarnessRunUntil(
            [&] { return std::string(browser->location) == Path("dir with space"); }, 5000))
            << "location is " << browser->location << ", name entry \"" << EntryText() << "\"";
        // The drop can take effect before the program's report has come through the pipe, so the
        // report is waited for before it is searched.
        EXPECT_TRUE(source.WaitFor("asked", 2000));
        EXPECT_NE(source.said.find("asked text/uri-list"), std::string::npos) << source.said;
        EXPECT_EQ(source.said.find("asked text/plain"), std::string::npos) << source.said;
    }

    Show(dir);
    DragSource source;
    // Two paths, one of them a file, and the name entry as target: the drop has to fill the entry
    // with both, blanks intact.
    ASSERT_TRUE(source.Start({"--plain", Path("a b.wav"), Path("dir with space")})) << source.said;
    ScreenPoint(browser->name_entry, 20, 10, &tx, &ty);
    StartRealDrag(source.x, source.y, tx, ty, false);
    std::string expected = Path("a b.wav") + "," + Path("dir with space");
    EXPECT_TRUE(HarnessRunUntil([&] { return EntryText() == expected; }, 5000))
        << "name entry \"" << EntryText() << "\"";
}

/* ---- Scrolling, location list, busy cursor, details ---- */

TEST_F(FileBrowserTest, RefreshKeepsTheScrollPosition)
{
    // Numbers from 1000 to 1119 all have four digits, so byte order equals numeric order and the
    // listing spans many columns.
    for (int i = 0; i < 120; i++)
        Touch("file" + std::to_string(1000 + i));
    Show(dir);
    GtkAdjustment *horizontal = FileBrowserAdjustment(browser->hscrollbar);
    // More than two pages are needed so that one Page Down is not cut short by the end of the
    // range.
    ASSERT_GT(horizontal->upper, horizontal->page_size * 2);
    FocusList();
    ASSERT_TRUE(HarnessKeyTap(browser->list_area, GDK_Page_Down));
    int value = int(horizontal->value);
    EXPECT_EQ(value, int(horizontal->page_increment));
    FileBrowserRefresh(nullptr, browser);
    EXPECT_EQ(int(horizontal->value), value);
    EXPECT_LT(FileBrowserDrawnCount(), browser->object_count) << "only visible objects draw";
    EXPECT_GT(FileBrowserDrawnCount(), 0);

    // Leaves ten of the 120 files, a much shorter listing than the one the scroll position belongs
    // to.
    for (int i = 0; i < 110; i++)
        unlink(Path("file" + std::to_string(1000 + i)).c_str());
    // Writes the field directly, so no signal is sent and the refresh alone has to pull the value
    // back into the new range. If everything fits on one page the highest value would be negative,
    // hence the limit at 0 below.
    horizontal->value = horizontal->upper - horizontal->page_size;
    FileBrowserRefresh(nullptr, browser);
    EXPECT_EQ(horizontal->value, MAX(horizontal->upper - horizontal->page_size, 0.0));
}

TEST_F(FileBrowserTest, LocationListHoldsTheAncestorsWithShortTexts)
{
    MakeDir("a-rather-long-directory-name");
    std::string deep = Path("a-rather-long-directory-name");
    Show(deep);
    GtkCList *clist = GTK_CLIST(browser->location_list->clist);
    std::vector<std::string> paths;
    // Collects the path and its ancestors by cutting at the last slash: /a/b, then /a, then an
    // empty string, which ends the loop. The root is therefore added by hand.
    for (std::string p = deep; !p.empty(); p = p.substr(0, p.rfind('/')))
        paths.push_back(p);
    paths.push_back("/");
    // At least, not exactly: the list may hold further rows after the ancestors.
    ASSERT_GE(clist->rows, int(paths.size()));
    for (size_t i = 0; i < paths.size(); i++) {
        gchar *text = nullptr;
        guint8 spacing = 0;
        GdkPixmap *pixmap = nullptr;
        GdkBitmap *mask = nullptr;
        // The text belongs to the list and must not be freed here.
        gtk_clist_get_pixtext(clist, int(i), 0, &text, &spacing, &pixmap, &mask);
        // A longer path keeps its last 22 characters after three dots, 25 in all. The row data
        // holds the full path, so picking a shortened row can still find its directory.
        std::string expected =
            paths[i].size() <= 25 ? paths[i] : "..." + paths[i].substr(paths[i].size() - 22);
        EXPECT_EQ(std::string(text ? text : ""), expected) << i;
        EXPECT_EQ(std::string(static_cast<char *>(gtk_clist_get_row_data(clist, int(i)))),
                  paths[i]);
    }
}

/* The 25-character rule counts characters, never cutting one in two; names are shown on one
 * line with their control characters escaped. */
TEST_F(FileBrowserTest, ShownNamesCountCharactersAndStayOnOneLine)
{
    const std::string e = "\xc3\xa9"; /* é, two bytes */
    std::string twenty_five, thirty;
    for (int i = 0; i < 25; i++)
        twenty_five += e;
    // Eight one-byte letters and 22 two-byte ones make 30 characters in 52 bytes. The last 22
    // characters are thus the last 44 bytes, and cutting by bytes instead would keep only half as
    // many.
    for (int i = 0; i < 30; i++)
        thirty += i < 8 ? "a" : e;
    // Exactly 25 characters pass unchanged although they take 50 bytes. Newline, tab and carriage
    // return become a backslash and a letter, another control character becomes "?", and a byte
    // that is not valid UTF-8 becomes the replacement character U+FFFD.
    struct {
        std::string path, shown;
    } cases[] = {
        {twenty_five, twenty_five},
        {thirty, "..." + thirty.substr(thirty.size() - 44)},
        {"/a\nb\tc\rd\x1b", "/a\\nb\\tc\\rd?"},
        {"/bad\xff", "/bad\xef\xbf\xbd"},
    };
    for (const auto &c : cases) {
        char *shown = FileBrowserShortPath(c.path.c_str());
        EXPECT_EQ(std::string(shown), c.shown) << c.path;
        EXPECT_TRUE(g_utf8_validate(shown, -1, nullptr)) << c.path;
        // The caller owns the returned string.
        g_free(shown);
    }

    Touch("one line");
    Touch("two\nlines");
    Show(dir);
    ASSERT_EQ(browser->object_count, 2);
    // A newline drawn as such would make the second object two lines high and upset the even row
    // spacing.
    EXPECT_EQ(browser->objects[0]->height, browser->objects[1]->height);
}

/* Names are measured without a layout where they can be; every name still measures to the
 * pixels the layout draws it in, in the list's font and after the font changes. */
TEST_F(FileBrowserTest, NamesMeasureAsTheLayoutDrawsThem)
{
    // Texts in which adding up single letter widths can go wrong: kerned pairs, a possible ffi
    // ligature, leading and trailing blanks, accents, right-to-left letters, a tab and an invalid
    // byte.
    const char *names[] = {"sound_000123.wav",
                           "AVATAR To Wave.mid",
                           "rm xmore ffi",
                           "  spaced  ",
                           "a",
                           "Ty,Yo;V.A'W\"",
                           "~!@#$%^&*()_+{}|:<>?`-=[]\\",
                           "0123456789 iiiiiiii WWWWWWWW",
                           "na\xc3\xafve caf\xc3\xa9.wav",
                           "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d.wav",
                           "tab\there",
                           "bad\xff.wav"};
    // The null entry leaves the list's font as it is and has to come first, since the later fonts
    // stay set on the widget. Widths remembered from one font would show up as errors in the next.
    const char *fonts[] = {nullptr, "Serif Italic 13", "Monospace 8"};
    for (const char *font : fonts) {
        SCOPED_TRACE(font ? font : "the default font");
        if (font) {
            PangoFontDescription *description = pango_font_description_from_string(font);
            gtk_widget_modify_font(browser->list_area, description);
            pango_font_description_free(description);
        }
        // Created after the font change, because a new layout takes the font the widget has at
        // that moment.
        PangoLayout *layout = gtk_widget_create_pango_layout(browser->list_area, nullptr);
        for (const char *name : names) {
            FileBrowserTextExtents drawn = FileBrowserLayoutExtents(layout, name);
            // Starts at an impossible height, so a call that did not set it could not pass.
            int height = -1;
            EXPECT_EQ(FileBrowserTextSize(browser, name, &height), drawn.width) << name;
            EXPECT_EQ(height, drawn.ascent + drawn.descent) << name;
        }
        g_object_unref(layout);
    }
}

TEST_F(FileBrowserTest, ScrollToObjectCentresItAlongTheScrollingAxis)
{
    for (int i = 0; i < 120; i++)
        Touch("file" + std::to_string(1000 + i));
    Show(dir);
    GtkAdjustment *horizontal = FileBrowserAdjustment(browser->hscrollbar);
    int width = browser->list_area->allocation.width;
    // The highest value the adjustment can take, one page short of its upper bound.
    int top = int(horizontal->upper - horizontal->page_size);
    struct {
        int index;
        float fraction;
    } cases[] = {{60, 0.5f}, {60, 0.0f}, {60, 2.0f}, {60, -1.0f}, {0, 0.5f}, {119, 0.5f}};
    for (const auto &c : cases) {
        FileBrowserObject *object = browser->objects[c.index];
        // Fractions outside 0 to 1 are held to that range, so 2 acts as 1 and -1 as 0.
        float fraction = c.fraction > 1 ? 1 : (c.fraction > 0 ? c.fraction : 0);
        // Puts the object's middle at the given fraction of the window's width. With a width of
        // 400 and a middle at 1000, a fraction of 0.5 gives 800 and 0 gives 1000. Near the ends
        // the range wins: object 0 cannot be centred and the value stays 0.
        int target = object->x + object->width / 2 - int(width * fraction);
        int expected = MAX(MIN(target, top), 0);
        FileBrowserScrollToObject(browser, c.index, c.fraction);
        EXPECT_EQ(int(horizontal->value), expected)
            << "object " << c.index << " fraction " << c.fraction;
    }
    EXPECT_EQ(int(FileBrowserAdjustment(browser->vscrollbar)->value), 0);
}

// Passes the browser into the timeout callback and carries back whether the list was open when it
// ran.
struct LocationPick {
    FileBrowser *browser;
    int shown;
};

// Runs once, from the main loop, while the location list is expected to be open. It returns FALSE
// in each case so that the timeout is not repeated.
static gboolean PickSecondLocationRow(gpointer data)
{
    LocationPick *pick = static_cast<LocationPick *>(data);
    PopupList *list = pick->browser->location_list;
    pick->shown = PopupListIsMapped(list);
    if (!pick->shown)
        return FALSE;
    // Rows count from 0, with the current location first, so row 1 is its parent.
    gtk_clist_select_row(GTK_CLIST(list->clist), 1, 0);
    HarnessClick(list->clist, 20, 30);
    // Closes the list if the click did not, so that a list left open cannot hold up the test.
    if (PopupListIsMapped(list))
        PopupListUnmap(list);
    return FALSE;
}

TEST_F(FileBrowserTest, ClickOnTheLocationOpensTheListOfAncestors)
{
    MakeDir("sub");
    Show(Path("sub"));
    LocationPick pick = {browser, 0};
    // Set before the click, so that the callback is already pending when the list opens.
    g_timeout_add(300, PickSecondLocationRow, &pick);
    ASSERT_TRUE(HarnessClick(browser->location_area, 10, 10));
    HarnessRunFor(50);
    EXPECT_TRUE(pick.shown) << "the location list did not open";
    EXPECT_EQ(std::string(browser->location), dir);
}

TEST_F(FileBrowserTest, NestedBusySectionsKeepTheWatchCursor)
{
    GdkWindow *window = browser->toplevel->window;
    // Busy sections are counted, so after two starts and one end one section is still open and the
    // cursor stays. The extra end further down must leave the count at 0; a count of -1 would
    // swallow the next start.
    FileBrowserSetBusy(browser, 1);
    FileBrowserSetBusy(browser, 1);
    FileBrowserSetBusy(browser, 0);
    EXPECT_EQ(gdk_window_get_cursor(window), browser->busy_cursor);
    FileBrowserSetBusy(browser, 0);
    EXPECT_EQ(gdk_window_get_cursor(window), nullptr);
    FileBrowserSetBusy(browser, 0);
    EXPECT_EQ(browser->busy_count, 0);
}

TEST_F(FileBrowserTest, DetailedColumnsShowRealModeBitsAndUndefinedTimes)
{
    Touch("old", 0640);
    // Sets the modification time to 0, the start of the Unix epoch, which the last column shows as
    // undefined and not as a date in 1970.
    struct utimbuf times = {0, 0};
    ASSERT_EQ(utime(Path("old").c_str(), &times), 0);
    MakeDir("dir");
    // Sets the exact bits, since the mode given when a directory is created is reduced by the
    // umask.
    ASSERT_EQ(chmod(Path("dir").c_str(), 0755), 0);
    Show(dir);
    ASSERT_EQ(browser->object_count, 2);
    char text[64];
    // Object 0 is the directory, which has empty texts for size and time but real permissions.
    // Object 1 is the file, whose size of 1 is the single byte Touch writes.
    FileBrowserColumnText(browser->objects[0], 1, text);
    EXPECT_STREQ(text, "") << "a directory has no size";
    FileBrowserColumnText(browser->objects[0], 2, text);
    EXPECT_STREQ(text, "rwxr-xr-x");
    FileBrowserColumnText(browser->objects[0], 3, text);
    EXPECT_STREQ(text, "");
    FileBrowserColumnText(browser->objects[1], 1, text);
    EXPECT_STREQ(text, "1");
    FileBrowserColumnText(browser->objects[1], 2, text);
    EXPECT_STREQ(text, "rw-r-----");
    FileBrowserColumnText(browser->objects[1], 3, text);
    EXPECT_STREQ(text, "*undefined*");
}

TEST_F(FileBrowserTest, ScreenshotsOfStandardAndDetailedListings)
{
    // The entries cover directories, sounds, text, executables by name and by mode, a link and a
    // pipe, so that one picture shows the different kinds side by side.
    MakeDir("music");
    MakeDir("samples");
    for (const char *name : {"chime.wav", "loop.mid", "notes.txt", "setup.exe", "voice.voc"})
        Touch(name);
    Touch("run.sh", 0755);
    ASSERT_EQ(symlink("notes.txt", Path("link").c_str()), 0);
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
    Show(dir);
    FocusList();
    ClickObject(2);
    // Lets the selection be drawn before the picture is taken. No pixels are compared here; the
    // test asks only that the harness reports success.
    HarnessRunFor(100);
    EXPECT_TRUE(HarnessScreenshot(browser->toplevel, "filebrowser-standard.png"));
    FileBrowserSetListingStyle(browser, FileBrowserStyleDetailed);
    HarnessRunFor(100);
    ClickObject(3);
    HarnessRunFor(100);
    EXPECT_TRUE(HarnessScreenshot(browser->toplevel, "filebrowser-detailed.png"));
}
