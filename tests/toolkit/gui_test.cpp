/*
 * Checks the toolkit's widget helpers on a live X display by building real GTK widgets and reading
 * the results back through GTK, ATK and X itself. The fixture stops a test at once when there is
 * no display. Most widgets are never put in a window, so the test owns them: it inspects their
 * children, size requests or accessible names, then releases them with Drop or an explicit sink
 * and unref. Root positions, icons and frame hints need realized or mapped windows, because those
 * values come from the X server.
 */
#include "toolkit/gui.h"
#include "tests/harness/harness.h"

#include <gtest/gtest.h>

/* After gtest: Xlib defines None and Bool as macros. */
#include <gdk/gdkx.h>
#include <pango/pangocairo.h>
#include <sched.h>

#include <string>
#include <vector>

#include "tests/harness/x_window.h"

#include "images/app/play.xpm"

namespace {

/* 3 x 2, left column transparent. */
const char *small_xpm[] = {"3 2 2 1", "  c None", ". c #FF0000", " ..", " .."};
// It lacks the header line with size and colour count, so conversion to a pixmap fails. The tests
// use it to check that the helpers cope with a failed image.
const char *broken_xpm[] = {"not an image"};

class GUITest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no widget is created without
        // a display.
        ASSERT_TRUE(HarnessHaveDisplay()) << "needs the X server of the test command";
    }
};

// Gives null unless the container holds exactly one child. The GTK_IS_ checks in the callers are
// false for null, so an unexpected layout shows up as a failed check. The child stays owned by its
// container; only the list is freed.
GtkWidget *OnlyChild(GtkWidget *container)
{
    GList *children = gtk_container_get_children(GTK_CONTAINER(container));
    GtkWidget *child = children && !children->next ? GTK_WIDGET(children->data) : nullptr;
    g_list_free(children);
    return child;
}

int ChildCount(GtkWidget *container)
{
    // An empty container yields a null list, which g_list_length counts as 0.
    GList *children = gtk_container_get_children(GTK_CONTAINER(container));
    int count = g_list_length(children);
    g_list_free(children);
    return count;
}

/* Releases a widget that no container or window holds. */
void Drop(GtkWidget *widget)
{
    // A new widget has a floating reference. Sinking it makes that reference ours, destroy then
    // takes the children apart, and the last unref frees the memory.
    g_object_ref_sink(widget);
    gtk_widget_destroy(widget);
    g_object_unref(widget);
}

void SizeRequest(GtkWidget *widget, int *width, int *height)
{
    // This reads the size set explicitly on the widget, not the size GTK computes from its
    // contents. A dimension that was never set reads as -1.
    gtk_widget_get_size_request(widget, width, height);
}

/* The mask bit of every pixel of a GtkPixmap widget, row by row ('#' opaque, '.' clear). */
std::string MaskBits(GtkWidget *widget, int *width, int *height)
{
    GdkPixmap *pixmap = nullptr;
    GdkBitmap *mask = nullptr;
    // Both pointers are borrowed from the widget, so neither is released here.
    gtk_pixmap_get(GTK_PIXMAP(widget), &pixmap, &mask);
    gdk_drawable_get_size(pixmap, width, height);
    // The size has already been stored by now, so callers can use width and height even without a
    // mask.
    if (!mask)
        return "no mask";
    // The mask has one bit per pixel, so a pixel value other than zero means opaque. The image is
    // a new object and has to be released below.
    GdkImage *image = gdk_drawable_get_image(mask, 0, 0, *width, *height);
    std::string bits;
    for (int y = 0; y < *height; y++) {
        for (int x = 0; x < *width; x++)
            bits += gdk_image_get_pixel(image, x, y) ? '#' : '.';
        bits += '\n';
    }
    g_object_unref(image);
    return bits;
}

// The play image is 14 x 14, so a margin of two gives the 16 x 16 request checked for both the
// plain and the toggle button.
TEST_F(GUITest, ImageButtonRequestsImageSizePlusTwo)
{
    GtkWidget *button = GUIButtonPixmap(play_xpm);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(GTK_IS_BUTTON(button));
    EXPECT_FALSE(GTK_IS_TOGGLE_BUTTON(button));
    EXPECT_FALSE(gtk_widget_get_visible(button)) << "the caller shows it";
    int width = 0, height = 0;
    SizeRequest(button, &width, &height);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 16);
    // The plain image button packs its image in a horizontal box, while the toggle further down
    // uses a vertical one.
    GtkWidget *box = OnlyChild(button);
    ASSERT_TRUE(GTK_IS_HBOX(box));
    GtkWidget *image = OnlyChild(box);
    ASSERT_TRUE(GTK_IS_PIXMAP(image));
    // The contents are already shown, so a caller has to show only the button itself.
    EXPECT_TRUE(gtk_widget_get_visible(image));
    Drop(button);

    GtkWidget *toggle = GUIToggleButtonPixmap(play_xpm);
    ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(toggle));
    EXPECT_TRUE(GTK_IS_VBOX(OnlyChild(toggle)));
    SizeRequest(toggle, &width, &height);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 16);
    Drop(toggle);
}

TEST_F(GUITest, LabelledOrImagelessButtonsSizeToContents)
{
    // A junk address that is never dereferenced; it proves that the helper writes the out
    // parameter.
    GtkWidget *label = reinterpret_cast<GtkWidget *>(1);
    GtkWidget *both = GUIButtonPixmapLabel(play_xpm, "Play", &label);
    ASSERT_TRUE(GTK_IS_LABEL(label));
    EXPECT_EQ(HarnessText(label), "Play");
    // The text stands beside the image here, hence left justified; the vertical button below
    // centres it.
    EXPECT_EQ(gtk_label_get_justify(GTK_LABEL(label)), GTK_JUSTIFY_LEFT);
    EXPECT_EQ(ChildCount(OnlyChild(both)), 2);
    int width = 0, height = 0;
    SizeRequest(both, &width, &height);
    // With a label the request stays unset, so the button grows with its text instead of being
    // fixed to the image size.
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
    Drop(both);

    // The last argument, 0, stacks the contents vertically. There is no image here, only a label.
    GtkWidget *vertical = GUIToggleButtonNew(nullptr, "Go", &label, 0);
    EXPECT_EQ(gtk_label_get_justify(GTK_LABEL(label)), GTK_JUSTIFY_CENTER);
    Drop(vertical);

    label = reinterpret_cast<GtkWidget *>(1);
    // Neither an image nor a label can be made, yet the button and its inner box still exist and
    // no size is forced.
    GtkWidget *broken = GUIButtonNew(broken_xpm, nullptr, &label, 1);
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(label, nullptr) << "cleared when no label is made";
    EXPECT_EQ(ChildCount(OnlyChild(broken)), 0) << "no image from unconvertible data";
    SizeRequest(broken, &width, &height);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
    Drop(broken);
}

// One combination of optional parts and the layout it must give. The entry takes one column and
// each optional part adds one, so icon, text and browse together give 4. The entry comes after the
// icon and the text, so its column is the number of those two present: 2 in that case.
struct BarCase {
    bool icon, text, browse;
    guint columns, entry_column;
};

TEST_F(GUITest, PromptBarColumns)
{
    const BarCase cases[] = {
        {false, false, false, 1, 0}, {false, false, true, 2, 0}, {true, false, false, 2, 1},
        {false, true, false, 2, 1},  {true, true, false, 3, 2},  {true, true, true, 4, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "icon " << c.icon << " text " << c.text << " browse " << c.browse);
        GtkWidget *junk = reinterpret_cast<GtkWidget *>(1);
        // Junk rather than null as the start value, so that a label set to null can be told from
        // one that was not written.
        GtkWidget *label = junk, *entry = junk, *button = junk;
        GtkWidget *table = GUIPromptBarNew(c.icon ? play_xpm : nullptr, c.text ? "Name:" : nullptr,
                                           &label, &entry, c.browse ? &button : nullptr);
        ASSERT_TRUE(GTK_IS_TABLE(table));
        guint rows = 0, columns = 0;
        gtk_table_get_size(GTK_TABLE(table), &rows, &columns);
        EXPECT_EQ(rows, 1u);
        EXPECT_EQ(columns, c.columns);
        ASSERT_TRUE(GTK_IS_ENTRY(entry));
        // No bar has a column 99, so a failed property read cannot pass for a right answer.
        guint left = 99;
        gtk_container_child_get(GTK_CONTAINER(table), entry, "left-attach", &left, nullptr);
        EXPECT_EQ(left, c.entry_column);
        if (c.text) {
            ASSERT_TRUE(GTK_IS_LABEL(label));
            EXPECT_EQ(HarnessText(label), "Name:");
            EXPECT_EQ(gtk_label_get_justify(GTK_LABEL(label)), GTK_JUSTIFY_RIGHT);
        } else {
            EXPECT_EQ(label, nullptr);
        }
        if (c.browse) {
            ASSERT_TRUE(GTK_IS_BUTTON(button));
            gtk_container_child_get(GTK_CONTAINER(table), button, "left-attach", &left, nullptr);
            // The browse button sits directly to the right of the entry, whatever precedes the
            // entry.
            EXPECT_EQ(left, c.entry_column + 1);
            int width = 0, height = 0;
            SizeRequest(button, &width, &height);
            EXPECT_EQ(width, 22);
            EXPECT_EQ(height, 22);
        } else {
            EXPECT_EQ(button, junk) << "not asked for, not touched";
        }
        EXPECT_FALSE(gtk_widget_get_visible(table));
        // The bar is built anew for each case, and dropping the table takes the label, entry and
        // button with it.
        Drop(table);
    }
}

// The icon cell is a GtkFixed that takes exactly the image's size, 3 x 2, with no margin added as
// the buttons have. When the image cannot be converted the cell remains in the table but has no
// child.
TEST_F(GUITest, PromptBarIconCellTakesImageSizeOrStaysEmpty)
{
    GtkWidget *table = GUIPromptBar(small_xpm, nullptr, nullptr, nullptr);
    GList *children = gtk_container_get_children(GTK_CONTAINER(table));
    GtkWidget *fixed = nullptr;
    for (GList *l = children; l; l = l->next)
        if (GTK_IS_FIXED(l->data))
            fixed = GTK_WIDGET(l->data);
    // Freeing the list leaves the found widget valid, because the table still holds it.
    g_list_free(children);
    ASSERT_NE(fixed, nullptr);
    int width = 0, height = 0;
    SizeRequest(fixed, &width, &height);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_TRUE(GTK_IS_PIXMAP(OnlyChild(fixed)));
    Drop(table);

    table = GUIPromptBar(broken_xpm, nullptr, nullptr, nullptr);
    children = gtk_container_get_children(GTK_CONTAINER(table));
    fixed = nullptr;
    for (GList *l = children; l; l = l->next)
        if (GTK_IS_FIXED(l->data))
            fixed = GTK_WIDGET(l->data);
    g_list_free(children);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(ChildCount(fixed), 0);
    Drop(table);
}

TEST_F(GUITest, PromptBarBrowseConnectsTheHandler)
{
    // These are static because the handler must convert to a plain function pointer, which a
    // lambda that captures locals cannot do.
    static int clicks;
    static gpointer seen;
    // Statics outlive one run of the test, so the counter is reset in case the test is repeated in
    // the same process.
    clicks = 0;
    int data = 0;
    GtkWidget *button = nullptr;
    GtkWidget *table = GUIPromptBarBrowse(nullptr, "File:", nullptr, nullptr, &button, &data,
                                          [](GtkWidget *, gpointer user) {
                                              clicks++;
                                              seen = user;
                                          });
    ASSERT_NE(button, nullptr);
    gtk_button_clicked(GTK_BUTTON(button));
    EXPECT_EQ(clicks, 1);
    // The handler must get the very pointer that was passed in, so addresses are compared and not
    // values.
    EXPECT_EQ(seen, &data);
    Drop(table);

    // A handler may be given without asking for the button back; every out parameter is null here
    // and the bar must still be built.
    table = GUIPromptBarBrowse(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               [](GtkWidget *, gpointer) { clicks++; });
    ASSERT_NE(table, nullptr);
    Drop(table);
}

TEST_F(GUITest, PixmapFromXpmKeepsTransparencyAndNullGivesClearPlaceholder)
{
    GtkWidget *image = GUIPixmapNew(small_xpm);
    ASSERT_TRUE(GTK_IS_PIXMAP(image));
    EXPECT_FALSE(gtk_widget_get_visible(image));
    int width = 0, height = 0;
    // Each row of the image is one transparent pixel followed by two red ones, which reads as
    // ".##" in the mask.
    EXPECT_EQ(MaskBits(image, &width, &height), ".##\n.##\n");
    g_object_ref_sink(image);
    g_object_unref(image);

    // Null asks for a blank image: a 20 x 20 pixmap with every pixel masked out. Data that cannot
    // be converted gives no widget at all, as the last check shows.
    GtkWidget *blank = GUIPixmapNew(nullptr);
    ASSERT_TRUE(GTK_IS_PIXMAP(blank));
    std::string bits = MaskBits(blank, &width, &height);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 20);
    EXPECT_EQ(bits.find('#'), std::string::npos) << bits;
    g_object_ref_sink(blank);
    g_object_unref(blank);

    EXPECT_EQ(GUIPixmapNew(broken_xpm), nullptr);
}

TEST_F(GUITest, RootPositionAddsWindowOffsetsUpToTheRoot)
{
    // The start values are not zero, so a result of 0 must have been written by the call.
    int x = 5, y = 5;
    GUIGetRootPosition(gdk_get_default_root_window(), &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    x = y = 5;
    GUIGetRootPosition(nullptr, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    // A popup window bypasses the window manager, so it stays at 100, 50 without a frame shifting
    // it.
    GtkWidget *popup = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(popup), 100, 50);
    gtk_widget_set_size_request(popup, 80, 60);
    GtkWidget *fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(popup), fixed);
    // An event box has an X window of its own, which gives the function a second level of offsets
    // to add up.
    GtkWidget *events = gtk_event_box_new();
    gtk_widget_set_size_request(events, 10, 10);
    gtk_fixed_put(GTK_FIXED(fixed), events, 7, 9);
    gtk_widget_show_all(popup);
    ASSERT_TRUE(HarnessRunUntil([&] { return gtk_widget_get_mapped(events); }, 2000));
    HarnessRunFor(50);
    GUIGetRootPosition(gtk_widget_get_window(events), &x, &y);
    // The popup's position plus the place inside it: 100 + 7 across and 50 + 9 down.
    EXPECT_EQ(x, 107);
    EXPECT_EQ(y, 59);
    // The caller may leave out a coordinate it does not need.
    GUIGetRootPosition(gtk_widget_get_window(events), nullptr, &y);
    EXPECT_EQ(y, 59);
    gtk_widget_destroy(popup);
}

TEST_F(GUITest, TipsShareOneTooltipsObject)
{
    GUISetTip(nullptr, "ignored");
    GtkWidget *first = gtk_button_new();
    GtkWidget *second = gtk_button_new();
    // No container takes these buttons, so the test sinks the floating references and releases
    // them itself at the end.
    g_object_ref_sink(first);
    g_object_ref_sink(second);
    GUISetTip(first, "one");
    GUISetTip(second, "two");
    GUISetTip(first, "again");
    GtkTooltipsData *a = gtk_tooltips_data_get(first);
    GtkTooltipsData *b = gtk_tooltips_data_get(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both widgets must point to the same GtkTooltips object, while each keeps its own text.
    // Setting a tip a second time replaces the first text.
    EXPECT_EQ(a->tooltips, b->tooltips);
    EXPECT_STREQ(a->tip_text, "again");
    EXPECT_STREQ(b->tip_text, "two");
    gtk_widget_destroy(first);
    gtk_widget_destroy(second);
    g_object_unref(first);
    g_object_unref(second);
}

TEST_F(GUITest, WindowManagerIconIsSetOnTheWindow)
{
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Realizing creates the GdkWindow the icon is attached to, before the window is shown.
    gtk_widget_realize(window);
    GdkWindow *gdk_window = gtk_widget_get_window(window);
    // Calls with a null image or a null window must be harmless. They come first, so the icon read
    // back below is from the last call.
    GUISetWMIcon(gdk_window, nullptr);
    GUISetWMIcon(nullptr, play_xpm);
    GUISetWMIcon(gdk_window, play_xpm);
    /* GDK writes the hints when the window is mapped. */
    gtk_widget_show(window);
    ASSERT_TRUE(HarnessRunUntil([&] { return gtk_widget_get_mapped(window); }, 2000));
    unsigned width = 0, height = 0;
    bool has_mask = false;
    EXPECT_TRUE(HarnessWMIconSize(gdk_window, &width, &height, &has_mask)) << "no icon pixmap";
    // The mask must travel with the icon, or its transparent pixels would be drawn as solid ones.
    EXPECT_TRUE(has_mask);
    EXPECT_EQ(width, 14u);
    EXPECT_EQ(height, 14u);
    gtk_widget_destroy(window);
}

/* The Motif hints of a realized window, as the window manager reads them. */
std::vector<long> MotifHints(GtkWidget *window)
{
    Display *display = GDK_WINDOW_XDISPLAY(window->window);
    Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    // The property's type atom is the same as its name, and the hints consist of five longs.
    return HarnessXProperty(display, GDK_WINDOW_XID(window->window), "_MOTIF_WM_HINTS", atom, 5);
}

// Two windows get the same frame, one through the helper and one through GDK's own two calls, and
// the full property must match. The flags and the remaining fields are thereby checked without
// spelling out their values.
TEST_F(GUITest, WindowFrameHintsAreWhatGdkWrites)
{
    struct FrameCase {
        int decorations, functions;
    };
    // The case with zeros checks that "no decorations, no functions" is really written and does
    // not keep the earlier border and resize bits.
    const FrameCase cases[] = {
        {GDK_DECOR_TITLE | GDK_DECOR_MENU | GDK_DECOR_MINIMIZE,
         GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE},
        {0, 0},
        {GDK_DECOR_ALL, GDK_FUNC_ALL},
    };
    for (const FrameCase &frame : cases) {
        GtkWidget *ours = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWidget *gdks = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_widget_realize(ours);
        gtk_widget_realize(gdks);
        /* A frame asked for earlier is replaced whole. */
        GUISetWMFrame(ours->window, GDK_DECOR_BORDER, GDK_FUNC_RESIZE);
        GUISetWMFrame(ours->window, GdkWMDecoration(frame.decorations),
                      GdkWMFunction(frame.functions));
        gdk_window_set_decorations(gdks->window, GdkWMDecoration(frame.decorations));
        gdk_window_set_functions(gdks->window, GdkWMFunction(frame.functions));
        std::vector<long> hints = MotifHints(ours);
        // The size is asserted first because the next lines index into the vector.
        ASSERT_EQ(hints.size(), 5u);
        EXPECT_EQ(hints[1], frame.functions);
        EXPECT_EQ(hints[2], frame.decorations);
        EXPECT_EQ(hints, MotifHints(gdks));
        gtk_widget_destroy(ours);
        gtk_widget_destroy(gdks);
    }
    // A null window must be accepted without effect on the test.
    GUISetWMFrame(nullptr, GDK_DECOR_ALL, GDK_FUNC_ALL);
}

/* The fonts' start moves its caller to another processor for a moment: wherever the caller
 * may run, one processor or several, it may run there again afterwards (the threads it makes
 * later inherit that), and GDK's contexts use the font map that was started. */
TEST_F(GUITest, StartingFontsKeepsTheCallersProcessorsAndGdksFontMap)
{
    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    // Three situations are tried: the processors the test started with, a single one, and two.
    // With a single one there is no other processor to move to.
    std::vector<cpu_set_t> masks = {original};
    cpu_set_t first = {}, first_two = {};
    // Collects the first two processors allowed. If 2, 3 and 5 are allowed, first becomes {2} and
    // first_two becomes {2, 3}.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; cpu++) {
        if (!CPU_ISSET(cpu, &original))
            continue;
        if (taken++ == 0)
            CPU_SET(cpu, &first);
        CPU_SET(cpu, &first_two);
    }
    masks.push_back(first);
    // On a machine with one allowed processor this set would equal the previous one, so it is left
    // out.
    if (CPU_COUNT(&first_two) == 2)
        masks.push_back(first_two);
    for (const cpu_set_t &mask : masks) {
        ASSERT_EQ(sched_setaffinity(0, sizeof mask, &mask), 0);
        GUIStartFonts();
        cpu_set_t after;
        ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
        EXPECT_TRUE(CPU_EQUAL(&after, &mask)) << CPU_COUNT(&mask) << " processors";
        EXPECT_TRUE(CPU_ISSET(sched_getcpu(), &mask));
    }
    // Later tests run in the same process, so the full set has to be put back.
    ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
    // This returns a reference the caller owns, whereas the font maps compared next are borrowed.
    PangoContext *context = gdk_pango_context_get();
    EXPECT_EQ(pango_context_get_font_map(context), pango_cairo_font_map_get_default());
    g_object_unref(context);
}

} // namespace

// The string belongs to the accessible object, so it must be read before the widget is dropped.
const char *AccessibleName(GtkWidget *widget)
{
    return atk_object_get_name(gtk_widget_get_accessible(widget));
}

TEST_F(GUITest, ControlsAreNamedByTheirTextOrElseTheirTip)
{
    ASSERT_NE(g_type_from_name("GailWidget"), G_TYPE_INVALID) << "gail is not loaded";
    struct Case {
        const char *what;
        GtkWidget *button;
        const char *tip;
        const char *name;
    };
    // The buttons are created by this initializer and dropped one by one in the loop. Visible text
    // wins over the tip; the tip supplies the name only where there is an image alone.
    const Case cases[] = {
        {"labelled button", GUIButtonPixmapLabel(play_xpm, "Play", nullptr), nullptr, "Play"},
        {"labelled button with a tip", GUIButtonNew(nullptr, "OK", nullptr, 0), "Accept", "OK"},
        {"image button with a tip", GUIButtonPixmap(play_xpm), "Parent", "Parent"},
        {"image toggle with a tip", GUIToggleButtonPixmap(play_xpm), "Detailed", "Detailed"},
        {"labelled toggle", GUIToggleButtonNew(play_xpm, "Repeat", nullptr, 1), "Loop", "Repeat"},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.button, nullptr) << c.what;
        GUISetTip(c.button, c.tip);
        EXPECT_STREQ(AccessibleName(c.button), c.name) << c.what;
        Drop(c.button);
    }

    GtkWidget *label = nullptr;
    GtkWidget *relabelled = GUIButtonNew(nullptr, "OK", &label, 0);
    // The name must follow the label's current text, not the text given when the button was made.
    gtk_label_set_text(GTK_LABEL(label), "Select");
    EXPECT_STREQ(AccessibleName(relabelled), "Select") << "a relabelled button";
    Drop(relabelled);

    GtkWidget *entry = nullptr, *browse = nullptr;
    GtkWidget *bar = GUIPromptBarNew(play_xpm, "Sound File:", nullptr, &entry, &browse);
    // The entry takes its name from the prompt, with the trailing colon removed.
    EXPECT_STREQ(AccessibleName(entry), "Sound File");
    EXPECT_STREQ(AccessibleName(browse), "Browse");
    Drop(bar);
}
