/*
 * Checks the menu helpers: key names, the accelerator text drawn in an entry, the parts each kind
 * of item hands back, and what reaches a handler. Most tests append items to a menu that is never
 * shown and inspect the widgets. The last one pops the menu up and uses real pointer clicks, with
 * a Calls record attached to each item so that Record can note who was activated. The test owns
 * the menu by sinking it, and destroying it disposes of the items.
 */
#include "toolkit/menu.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/toolkit/toolkit_test_util.h"

namespace {

/* The accelerator text of an ordinary entry (its label in table column 2), or "" */
std::string AccelText(GtkWidget *item)
{
    // An ordinary entry has a table as its only child. Its child list is read directly, since each
    // record there carries the column next to the widget. An entry without a key has only two
    // columns, so nothing matches and the result is empty.
    GtkWidget *table = gtk_bin_get_child(GTK_BIN(item));
    for (GList *node = GTK_TABLE(table)->children; node; node = node->next) {
        GtkTableChild *child = static_cast<GtkTableChild *>(node->data);
        if (child->left_attach == 2)
            return HarnessText(child->widget);
    }
    return "";
}

TEST(GUIKeyName, NamesOfSpecialKeys)
{
    struct Case {
        guint key;
        const char *name;
    };
    // The cases include values just outside the known ranges and an ordinary letter, 0x41; all of
    // those must give "Unknown" and not null.
    const Case cases[] = {{0xFF89, "KBTab"},     {0xFFFF, "Delete"},  {0xFF00, "Unknown"},
                          {0xFF08, "BackSpace"}, {0xFF0D, "Return"},  {0xFF55, "PageUp"},
                          {0xFF9F, "KPDelete"},  {0xFFBD, "KPEqual"}, {0xFFEE, "HyperR"},
                          {0x41, "Unknown"},     {0xFFBC, "Unknown"}, {0xFFDC, "Unknown"},
                          {0, "Unknown"}};
    for (const Case &c : cases)
        EXPECT_STREQ(GUIKeyName(c.key), c.name) << std::hex << c.key;
    // F1 is 0xFFBE, so n = 30 checks 0xFFDB. The value after it, 0xFFDC, is among the unknown keys
    // above.
    for (int n = 1; n <= 30; n++)
        EXPECT_EQ(GUIKeyName(0xFFBE + n - 1), "F" + std::to_string(n));
    // The keypad digits run from 0xFFB0 for KP0 to 0xFFB9 for KP9.
    for (int n = 0; n <= 9; n++)
        EXPECT_EQ(GUIKeyName(0xFFB0 + n), "KP" + std::to_string(n));
}

TEST(GUIMenuAppend, AcceleratorTexts)
{
    ASSERT_TRUE(HarnessHaveDisplay()) << "no X server (DISPLAY) for the menus";
    struct Case {
        guint key;
        guint mods;
        const char *text;
    };
    // The text starts with a space, and the modifiers come in a fixed order that is not their bit
    // order: Lock, Ctrl, Shift, then Mod1 to Mod5. Letters are shown in upper case, so Ctrl with a
    // gives " Ctrl+A" and é gives É, while ß has no single upper case letter and stays. Key 0
    // gives no text even when a modifier is set.
    const Case cases[] = {
        {GDK_a, GDK_CONTROL_MASK, " Ctrl+A"},
        {GDK_F5, 0, " F5"},
        {GDK_Delete, GDK_SHIFT_MASK | GDK_CONTROL_MASK, " Ctrl+Shift+Delete"},
        {GDK_x, 0xFF, " Lock+Ctrl+Shift+Mod1+Mod2+Mod3+Mod4+Mod5+X"},
        {GDK_Return, GDK_MOD1_MASK, " Mod1+Return"},
        {0, GDK_CONTROL_MASK, ""},
        {GDK_eacute, GDK_CONTROL_MASK, " Ctrl+\u00C9"},
        {GDK_ssharp, 0, " \u00DF"},
        {0x85, 0, " Unknown"},
    };
    GtkWidget *menu = GUIMenuNew();
    g_object_ref_sink(menu);
    for (const Case &c : cases) {
        GtkWidget *label = nullptr;
        GtkWidget *item = GUIMenuAppend(menu, GUIMenuItemKindEntry, nullptr, nullptr, "Entry",
                                        c.key, GdkModifierType(c.mods), &label, nullptr, nullptr);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(AccelText(item), c.text) << "key " << c.key << " mods " << c.mods;
        EXPECT_EQ(HarnessText(label), "Entry");
        GtkWidget *table = gtk_bin_get_child(GTK_BIN(item));
        guint columns = 0;
        g_object_get(table, "n-columns", &columns, nullptr);
        // The accelerator column exists only when there is a key to show.
        EXPECT_EQ(columns, c.key ? 3u : 2u);
    }
    // The upper half of Latin-1 takes two bytes per character in UTF-8. Every key there must give
    // valid UTF-8 with something after the leading space, which alone would be a size of 1.
    for (guint key = 128; key < 256; key++) {
        GtkWidget *item = GUIMenuAppend(menu, GUIMenuItemKindEntry, nullptr, nullptr, "Entry", key,
                                        GdkModifierType(0), nullptr, nullptr, nullptr);
        std::string text = AccelText(item);
        EXPECT_TRUE(g_utf8_validate(text.c_str(), -1, nullptr)) << "key " << key;
        EXPECT_GT(text.size(), 1u) << "key " << key;
    }
    // Destroying the menu also destroys all the items appended in both loops; the unref then gives
    // up the test's own reference.
    gtk_widget_destroy(menu);
    g_object_unref(menu);
}

/* A menu and an accelerator group of the test's own. */
struct MenuFixture : testing::Test {
    // Null until SetUp has passed the display check, which TearDown relies on.
    GtkWidget *menu = nullptr;
    GtkAccelGroup *group = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(HarnessHaveDisplay()) << "no X server (DISPLAY) for the menus";
        menu = GUIMenuNew();
        // Turns the floating reference into one the fixture owns, to be given back in TearDown.
        g_object_ref_sink(menu);
        group = gtk_accel_group_new();
    }
    void TearDown() override
    {
        // gtest runs TearDown even when SetUp failed, so either pointer may still be null here.
        if (menu) {
            gtk_widget_destroy(menu);
            g_object_unref(menu);
        }
        if (group)
            g_object_unref(group);
    }
};

// A check entry has its label as direct child, with no table and no accelerator column. The key
// must be invisible there and yet be registered with the group.
TEST_F(MenuFixture, CheckEntriesShowNoAcceleratorButRegisterIt)
{
    GtkWidget *check = GUIMenuAppend(menu, GUIMenuItemKindCheck, group, nullptr, "Hidden Files",
                                     GDK_h, GDK_CONTROL_MASK, nullptr, nullptr, nullptr);
    GtkWidget *label = gtk_bin_get_child(GTK_BIN(check));
    EXPECT_EQ(HarnessText(label), "Hidden Files");
    // An accelerator label computes its text lazily, so it is refetched first; otherwise an empty
    // string could just mean that it had not looked yet.
    if (GTK_IS_ACCEL_LABEL(label)) {
        gtk_accel_label_refetch(GTK_ACCEL_LABEL(label));
        EXPECT_EQ(gtk_accel_label_get_accel_width(GTK_ACCEL_LABEL(label)), 0u);
        const char *shown = GTK_ACCEL_LABEL(label)->accel_string;
        EXPECT_STREQ(shown ? shown : "", "");
    }
    // One closure on the item means one registered key. The returned list is ours to free, the
    // closures in it are not.
    GList *closures = gtk_widget_list_accel_closures(check);
    EXPECT_EQ(g_list_length(closures), 1u) << "the key still works while the menu is closed";
    g_list_free(closures);
}

/* The accelerator field of an ATK key binding ("mnemonic;path;accelerator"). */
std::string KeyBindingAccelerator(AtkObject *accessible)
{
    // Not every accessible offers actions, so the interface is checked before the binding is asked
    // for.
    const char *binding =
        ATK_IS_ACTION(accessible) ? atk_action_get_keybinding(ATK_ACTION(accessible), 0) : nullptr;
    if (!binding)
        return "";
    // Empty fields are kept by the split, so ";;<Control>a" gives three fields and the last one is
    // the accelerator. The text is copied to a string before the fields are freed.
    gchar **fields = g_strsplit(binding, ";", -1);
    std::string accelerator = g_strv_length(fields) == 3 ? fields[2] : "";
    g_strfreev(fields);
    return accelerator;
}

// Each item must expose its label as name, the role that fits its kind, and its key. This includes
// the check entry, whose key is not drawn on the screen.
TEST_F(MenuFixture, EntriesAreNamedForAssistiveTechnology)
{
    ASSERT_NE(g_type_from_name("GailWidget"), G_TYPE_INVALID) << "gail is not loaded";
    GtkWidget *entry = GUIMenuAppend(menu, GUIMenuItemKindEntry, group, nullptr, "Select All",
                                     GDK_a, GDK_CONTROL_MASK, nullptr, nullptr, nullptr);
    GtkWidget *refresh = GUIMenuAppend(menu, GUIMenuItemKindEntry, group, nullptr, "Refresh",
                                       GDK_F5, GdkModifierType(0), nullptr, nullptr, nullptr);
    GtkWidget *check = GUIMenuAppend(menu, GUIMenuItemKindCheck, group, nullptr, "Hidden", GDK_h,
                                     GDK_MOD1_MASK, nullptr, nullptr, nullptr);
    GtkWidget *separator = GUIMenuAppend(menu, GUIMenuItemKindSeparator, group, nullptr, nullptr, 0,
                                         GdkModifierType(0), nullptr, nullptr, nullptr);
    struct Case {
        GtkWidget *item;
        const char *name;
        AtkRole role;
        guint key;
        GdkModifierType mods;
    };
    const Case cases[] = {
        {entry, "Select All", ATK_ROLE_MENU_ITEM, GDK_a, GDK_CONTROL_MASK},
        {refresh, "Refresh", ATK_ROLE_MENU_ITEM, GDK_F5, GdkModifierType(0)},
        {check, "Hidden", ATK_ROLE_CHECK_MENU_ITEM, GDK_h, GDK_MOD1_MASK},
    };
    for (const Case &c : cases) {
        AtkObject *accessible = gtk_widget_get_accessible(c.item);
        EXPECT_STREQ(atk_object_get_name(accessible), c.name);
        EXPECT_EQ(atk_object_get_role(accessible), c.role) << c.name;
        guint key = 0;
        GdkModifierType mods = GdkModifierType(0);
        // The text is parsed back into key and modifiers, so the comparison does not depend on how
        // a modifier is spelled. An empty binding parses to key 0 and fails the check.
        gtk_accelerator_parse(KeyBindingAccelerator(accessible).c_str(), &key, &mods);
        EXPECT_EQ(key, c.key) << c.name;
        EXPECT_EQ(mods, c.mods) << c.name;
    }
    EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(separator)), ATK_ROLE_SEPARATOR);
}

TEST(GUIMenuAppend, KindsAndOutParameters)
{
    ASSERT_TRUE(HarnessHaveDisplay()) << "no X server (DISPLAY) for the menus";
    GtkWidget *menu = GUIMenuNew();
    g_object_ref_sink(menu);
    // Starts as a pointer that is never a right answer, so each check shows that the call wrote
    // the parameter.
    GtkWidget *out = menu;
    GtkWidget *check = GUIMenuAppend(menu, GUIMenuItemKindCheck, nullptr, nullptr, nullptr, GDK_F2,
                                     GdkModifierType(0), &out, nullptr, nullptr);
    ASSERT_TRUE(check && GTK_IS_CHECK_MENU_ITEM(check));
    // A check entry hands back the item itself, whereas an ordinary entry hands back its label.
    EXPECT_EQ(out, check);
    // A null text is not refused; it shows as the literal "(null)".
    EXPECT_EQ(HarnessText(gtk_bin_get_child(GTK_BIN(check))), "(null)");
    GtkWidget *plain = GUIMenuAppend(menu, 3, nullptr, nullptr, nullptr, 0, GdkModifierType(0),
                                     &out, nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(HarnessText(out), "(null)") << "kind 3 is an ordinary entry";
    // An ordinary entry keeps pointers to its label and icon on the item under this key, so they
    // can be found again later from the item alone.
    GUIMenuItemParts *parts =
        static_cast<GUIMenuItemParts *>(g_object_get_data(G_OBJECT(plain), "GUIMenuItemParts"));
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->label, out);
    ASSERT_TRUE(parts->pixmap && GTK_IS_PIXMAP(parts->pixmap)) << "blank icon placeholder";
    // Without an icon a transparent one 20 pixels wide takes its place, so that texts line up with
    // entries that have one.
    EXPECT_EQ(parts->pixmap->requisition.width, 20);
    out = menu;
    // A kind beyond the known ones is refused: no item, the out parameter cleared, and the menu
    // still has just the two items added above.
    EXPECT_EQ(GUIMenuAppend(menu, 4, nullptr, nullptr, "x", 0, GdkModifierType(0), &out, nullptr,
                            nullptr),
              nullptr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(g_list_length(GTK_MENU_SHELL(menu)->children), 2u);
    EXPECT_EQ(GUIMenuAppend(nullptr, 0, nullptr, nullptr, "x", 0, GdkModifierType(0), nullptr,
                            nullptr, nullptr),
              nullptr);
    gtk_widget_destroy(menu);
    g_object_unref(menu);
}

// What one item's handler has seen. The records live on the test's stack and are attached to items
// by address, so they must outlive every possible activation.
struct Calls {
    int count = 0;
    GtkWidget *widget = nullptr;
    gpointer data = nullptr;
};

void Record(GtkWidget *widget, gpointer data)
{
    // The handler is given the entry's label, but the record is attached to the menu item. The
    // widget itself is tried first, then the menu item above it.
    Calls *calls = static_cast<Calls *>(g_object_get_data(G_OBJECT(widget), "calls"));
    if (!calls)
        calls = static_cast<Calls *>(g_object_get_data(
            G_OBJECT(gtk_widget_get_ancestor(widget, GTK_TYPE_MENU_ITEM)), "calls"));
    calls->count++;
    calls->widget = widget;
    calls->data = data;
}

/* A real click through XTest, as the menu's grab expects. */
void ClickReal(GtkWidget *widget)
{
    int x = 0, y = 0;
    // The click goes to the middle of the widget, in root coordinates: its origin plus half its
    // allocated size.
    ToolkitOrigin(widget, &x, &y);
    x += widget->allocation.width / 2;
    y += widget->allocation.height / 2;
    ToolkitXdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
    // The menu needs time to process the motion and select the item before the button goes down.
    HarnessRunFor(50);
    ToolkitXdotool("click 1");
    HarnessRunFor(100);
}

TEST(GUIMenuAppend, AcceleratorAndPointerActivateTheHandler)
{
    ASSERT_TRUE(HarnessHaveDisplay()) << "no X server (DISPLAY) for the menus";
    GtkWidget *window = ToolkitWindowAt(100, 100, 200, 100);
    GtkAccelGroup *group = gtk_accel_group_new();
    // Key presses are looked up in the groups of the window that receives them, so the group has
    // to be attached to this one.
    gtk_window_add_accel_group(GTK_WINDOW(window), group);
    GtkWidget *menu = GUIMenuNew();
    g_object_ref_sink(menu);
    int data = 7, other = 8;
    Calls with_group, without_group, separator_calls;
    GtkWidget *label = nullptr, *line = nullptr;
    GtkWidget *item = GUIMenuAppend(menu, 0, group, nullptr, "Select All", GDK_a, GDK_CONTROL_MASK,
                                    &label, &data, Record);
    // The record is attached after the item is made, which is early enough because nothing can
    // activate it until the events below.
    g_object_set_data(G_OBJECT(item), "calls", &with_group);
    GtkWidget *ungrouped = GUIMenuAppend(menu, 0, nullptr, nullptr, "Refresh", GDK_F5,
                                         GdkModifierType(0), nullptr, &other, Record);
    g_object_set_data(G_OBJECT(ungrouped), "calls", &without_group);
    EXPECT_EQ(AccelText(ungrouped), " F5");
    GtkWidget *keyless = GUIMenuAppend(menu, 0, group, nullptr, "None", 0, GDK_CONTROL_MASK,
                                       nullptr, &other, Record);
    GList *closures = gtk_widget_list_accel_closures(keyless);
    EXPECT_EQ(closures, nullptr) << "key 0 registers no accelerator";
    g_list_free(closures);
    GtkWidget *separator = GUIMenuAppend(menu, GUIMenuItemKindSeparator, group, nullptr, nullptr, 0,
                                         GdkModifierType(0), &line, nullptr, nullptr);
    ASSERT_TRUE(line && GTK_IS_HSEPARATOR(line));
    // The separator was appended without a handler, so its activate signal is watched directly.
    // The swapped connection passes the record as the first argument.
    g_signal_connect_swapped(separator, "activate", G_CALLBACK(+[](gpointer calls) {
                                 static_cast<Calls *>(calls)->count++;
                             }),
                             &separator_calls);

    // The menu has not been popped up yet, so only the accelerator group can bring the first key
    // to its handler. F5 is drawn in its entry but belongs to no group.
    HarnessKeyPress(window, GDK_a, GDK_CONTROL_MASK);
    HarnessKeyPress(window, GDK_F5);
    EXPECT_EQ(with_group.count, 1);
    EXPECT_EQ(with_group.widget, label);
    EXPECT_EQ(with_group.data, &data);
    EXPECT_EQ(without_group.count, 0) << "without a group the key does nothing";

    gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, nullptr, nullptr, 0, GDK_CURRENT_TIME);
    // A widget starts with a height of 1, so a larger one shows that the popup has been laid out
    // and that the click positions are real.
    ASSERT_TRUE(HarnessRunUntil(
        [&] { return gtk_widget_get_mapped(separator) && separator->allocation.height > 1; },
        2000));
    HarnessRunFor(100);
    EXPECT_FALSE(gtk_widget_is_sensitive(separator));
    // This click must also leave the menu open, since the next one is aimed at an entry in it.
    ClickReal(separator);
    EXPECT_EQ(separator_calls.count, 0) << "a separator cannot be chosen";
    ClickReal(ungrouped);
    ASSERT_TRUE(HarnessRunUntil([&] { return without_group.count == 1; }, 1000));
    EXPECT_EQ(without_group.data, &other);
    EXPECT_TRUE(GTK_IS_LABEL(without_group.widget));
    gtk_widget_destroy(menu);
    gtk_widget_destroy(window);
    g_object_unref(group);
    g_object_unref(menu);
}

} // namespace
