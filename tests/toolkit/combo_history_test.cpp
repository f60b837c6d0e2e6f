/*
 * Checks a GTK combo box that keeps a bounded list of earlier texts, using real widgets on an X
 * display. The fixture opens a window, and Make puts the combo's table into it and passes the
 * fixture's Seen record to both handlers. Tests can then compare the record's history list, the
 * drop-down rows and what the changed handler was last given. Make has to run before Entry or
 * Rows, because it fills in the combo pointer.
 */
#include "toolkit/combo_history.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/toolkit_test_util.h"

namespace {

std::vector<std::string> Strings(GList *list)
{
    std::vector<std::string> out;
    for (GList *node = list; node; node = node->next)
        out.push_back(static_cast<const char *>(node->data));
    return out;
}

/* The texts of the combo's drop-down rows. */
std::vector<std::string> Rows(GtkWidget *combo)
{
    std::vector<std::string> out;
    GList *items = gtk_container_get_children(GTK_CONTAINER(GTK_COMBO(combo)->list));
    for (GList *node = items; node; node = node->next)
        out.push_back(HarnessText(gtk_bin_get_child(GTK_BIN(node->data))));
    // Only the list nodes are the caller's; the row widgets still belong to the combo.
    g_list_free(items);
    return out;
}

// The caller owns both the nodes and the duplicated texts, and either frees them with
// g_list_free_full or hands the list to GUIComboHistorySet.
GList *List(std::initializer_list<const char *> texts)
{
    GList *list = nullptr;
    for (const char *text : texts)
        list = g_list_append(list, g_strdup(text));
    return list;
}

struct Seen {
    int changed = 0;
    int activated = 0;
    std::vector<std::string> last;
};

// Copies the texts, so seen->last stays readable after the combo changes its list.
void Changed(GtkWidget *, gpointer data, GList *history)
{
    Seen *seen = static_cast<Seen *>(data);
    seen->changed++;
    seen->last = Strings(history);
}

void Activated(GtkWidget *, gpointer data)
{
    static_cast<Seen *>(data)->activated++;
}

struct ComboFixture : testing::Test {
    GtkWidget *window = nullptr;
    GtkWidget *combo = nullptr;
    Seen seen;

    void SetUp() override
    {
        ASSERT_TRUE(HarnessHaveDisplay()) << "no X server (DISPLAY) for the combo";
        window = ToolkitWindowAt(100, 100, 300, 40);
    }
    void TearDown() override
    {
        // gtest runs TearDown even when the display check in SetUp failed, and then there is no
        // window.
        if (window)
            gtk_widget_destroy(window);
    }
    void Make(GList *initial, int max_count, const char *label = "File Type:")
    {
        GtkWidget *table = GUIComboHistoryNew(label, "start", initial, max_count, &combo, &seen,
                                              Activated, Changed);
        gtk_container_add(GTK_CONTAINER(window), table);
        gtk_widget_show(table);
        HarnessRunFor(50);
    }
    GtkWidget *Entry()
    {
        return GTK_COMBO(combo)->entry;
    }
    void TypeAndActivate(const char *text)
    {
        gtk_entry_set_text(GTK_ENTRY(Entry()), text);
        gtk_widget_grab_focus(Entry());
        HarnessKeyTap(Entry(), GDK_Return);
    }
};

TEST_F(ComboFixture, ActivationPutsNewTextsFirstAndKeepsTheMaximum)
{
    GList *initial = List({"a", "b", "c", "extra"});
    Make(initial, 3);
    // Freed before the checks, so the rows and history read below must be the combo's own copies.
    g_list_free_full(initial, g_free);
    EXPECT_EQ(Rows(combo), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(HarnessText(Entry()), "start");

    // With a maximum of 3, "d" goes in front of a, b, c and "c" drops off the end.
    TypeAndActivate("d");
    EXPECT_EQ(Strings(GUIComboHistoryGet(combo)->history),
              (std::vector<std::string>{"d", "a", "b"}));
    EXPECT_EQ(Rows(combo), (std::vector<std::string>{"d", "a", "b"}));
    EXPECT_EQ(seen.last, (std::vector<std::string>{"d", "a", "b"}));
    EXPECT_EQ(seen.activated, 1);

    int changed_before = seen.changed;
    GUIComboHistoryAdd(combo, "B");
    EXPECT_EQ(Rows(combo), (std::vector<std::string>{"d", "a", "b"})) << "case is ignored";
    EXPECT_EQ(seen.changed, changed_before);
}

TEST_F(ComboFixture, WithoutAnInitialListTheMaximumOfEmptyRows)
{
    Make(nullptr, 100, nullptr);
    std::vector<std::string> rows = Rows(combo);
    ASSERT_EQ(rows.size(), 100u);
    for (const std::string &row : rows)
        EXPECT_EQ(row, "");
    GUIComboHistory *record = GUIComboHistoryGet(combo);
    EXPECT_EQ(record->label, nullptr);
    guint columns = 0;
    g_object_get(record->table, "n-columns", &columns, nullptr);
    EXPECT_EQ(columns, 1u);
}

TEST_F(ComboFixture, SettingListsReplacesTheHistoryAndTheSameListOnlyRefreshes)
{
    Make(nullptr, 2);
    GUIComboHistorySet(combo, List({"x", "y", "z"})); /* taken over and freed */
    GUIComboHistory *record = GUIComboHistoryGet(combo);
    GList *held = record->history;
    EXPECT_EQ(Strings(held), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(Rows(combo), (std::vector<std::string>{"x", "y"}));
    // A list passed in is otherwise taken over and freed, so the current history has to be
    // recognised by its pointer, or the call would free the list it is keeping.
    GUIComboHistorySet(combo, held);
    GUIComboHistorySet(combo, record->history);
    EXPECT_EQ(record->history, held) << "the same list stays the history";
    EXPECT_EQ(Rows(combo), (std::vector<std::string>{"x", "y"}));
    GUIComboHistorySet(combo, nullptr);
    EXPECT_EQ(Strings(record->history), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(HarnessText(Entry()), "start") << "setting lists leaves the entry's text";
}

TEST_F(ComboFixture, EveryTextChangeCallsTheChangedHandler)
{
    Make(nullptr, 3);
    int before = seen.changed;
    gtk_widget_grab_focus(Entry());
    // Taking the focus normally selects the entry's text; moving the cursor to the end clears
    // that, so x and y are appended instead of replacing "start".
    gtk_editable_set_position(GTK_EDITABLE(Entry()), -1);
    HarnessKeyTap(Entry(), GDK_x);
    HarnessKeyTap(Entry(), GDK_y);
    EXPECT_EQ(HarnessText(Entry()), "startxy");
    EXPECT_EQ(seen.changed, before + 2);
    gtk_entry_set_text(GTK_ENTRY(Entry()), "other");
    // A lower bound, because GTK may emit changed more than once when a whole text is replaced.
    EXPECT_GE(seen.changed, before + 3);
}

TEST_F(ComboFixture, ComboAndEntryAreNamedByTheLabel)
{
    ASSERT_NE(g_type_from_name("GailWidget"), G_TYPE_INVALID) << "gail is not loaded";
    Make(nullptr, 4);
    // The accessible name is the label "File Type:" without its trailing colon.
    EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(combo)), "File Type");
    EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(Entry())), "File Type");
}

TEST(ComboHistoryNull, MissingArgumentsDoNothing)
{
    GUIComboHistoryAdd(nullptr, "a");
    GUIComboHistorySet(nullptr, nullptr);
    EXPECT_EQ(GUIComboHistoryGet(nullptr), nullptr);
}

} // namespace
