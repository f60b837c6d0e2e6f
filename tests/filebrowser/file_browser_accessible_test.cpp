/*
 * Checks the file browser's list and location as ATK reports them: roles, names, states, selection
 * and change signals. SetUp makes sure gail is in the process before the base fixture prepares the
 * browser, then keeps the list's accessible for the tests. They create files, call Show to list
 * them and compare the accessible children with the listing, going both ways for the selection:
 * clicks read through ATK, and ATK calls read back from the browser.
 */
#include <atk/atk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filebrowser/file_browser_listing.h"
#include "tests/filebrowser/browser_fixture.h"
#include "tests/harness/harness.h"

/* The browser as assistive technology sees it in-process, through ATK with the toolkit's
 * accessibility module (gail) loaded as an AT would have it loaded. */
class FileBrowserAccessibleTest : public FileBrowserTest {
  protected:
    // Borrowed, since gtk_widget_get_accessible adds no reference; the second test also registers
    // it as a weak pointer, so it turns null when the object dies.
    AtkObject *list = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(HarnessHaveDisplay()) << "these tests need an X server (DISPLAY)";
        g_object_set(gtk_settings_get_default(), "gtk-modules", "gail", nullptr);
        // Without gail a widget yields ATK's no-op object, which is no GtkAccessible, so one label
        // tells whether the module loaded. Sinking its floating reference lets the unref below
        // destroy it.
        GtkWidget *probe = gtk_label_new("probe");
        g_object_ref_sink(probe);
        bool loaded = GTK_IS_ACCESSIBLE(gtk_widget_get_accessible(probe));
        g_object_unref(probe);
        ASSERT_TRUE(loaded) << "gail (libgail-common) did not load";
        FileBrowserTest::SetUp();
        list = gtk_widget_get_accessible(browser->list_area);
    }

    std::vector<std::string> ChildNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < atk_object_get_n_accessible_children(list); i++) {
            // This call returns a new reference, released below; one kept here would hold a child
            // alive past its listing.
            AtkObject *child = atk_object_ref_accessible_child(list, i);
            names.push_back(child ? atk_object_get_name(child) : "(none)");
            if (child)
                g_object_unref(child);
        }
        return names;
    }

    // False means either that the state is missing or that there is no child at `index`, so an
    // EXPECT_FALSE on it doesn't prove that the child exists.
    bool ChildHas(int index, AtkStateType state) const
    {
        AtkObject *child = atk_object_ref_accessible_child(list, index);
        if (!child)
            return false;
        AtkStateSet *states = atk_object_ref_state_set(child);
        bool has = atk_state_set_contains_state(states, state);
        g_object_unref(states);
        g_object_unref(child);
        return has;
    }
};

TEST_F(FileBrowserAccessibleTest, TheListShowsItsObjectsWithSelectionAndFocus)
{
    Touch("b.wav");
    Touch("a.wav");
    MakeDir("sub");
    Show(dir);
    EXPECT_EQ(atk_object_get_role(list), ATK_ROLE_LIST);
    EXPECT_EQ(ChildNames(), (std::vector<std::string>{"sub", "a.wav", "b.wav"}));
    AtkObject *child = atk_object_ref_accessible_child(list, 1);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(atk_object_get_role(child), ATK_ROLE_LIST_ITEM);
    EXPECT_EQ(atk_object_get_index_in_parent(child), 1);
    EXPECT_EQ(atk_object_get_parent(child), list);
    g_object_unref(child);

    FocusList();
    ClickObject(1);
    EXPECT_TRUE(ChildHas(1, ATK_STATE_SELECTED));
    EXPECT_TRUE(ChildHas(1, ATK_STATE_FOCUSED));
    EXPECT_FALSE(ChildHas(0, ATK_STATE_SELECTED));
    EXPECT_FALSE(ChildHas(2, ATK_STATE_FOCUSED));
    EXPECT_TRUE(ChildHas(2, ATK_STATE_SHOWING));

    ASSERT_TRUE(ATK_IS_SELECTION(list));
    AtkSelection *selection = ATK_SELECTION(list);
    int changes = 0;
    g_signal_connect(list, "selection-changed",
                     G_CALLBACK(+[](AtkObject *, gpointer data) { ++*static_cast<int *>(data); }),
                     &changes);
    // Adding takes a child index, while ref_selection and remove_selection take a position within
    // the selection. With objects 1 and 2 selected, position 0 is object 1 (a.wav), so removing
    // position 0 leaves object 2.
    EXPECT_TRUE(atk_selection_add_selection(selection, 2));
    EXPECT_EQ(Selection(), (std::vector<int>{1, 2}));
    EXPECT_EQ(EntryText(), "a.wav,b.wav");
    EXPECT_GT(changes, 0) << "the change is announced";
    EXPECT_EQ(atk_selection_get_selection_count(selection), 2);
    EXPECT_TRUE(atk_selection_is_child_selected(selection, 2));
    AtkObject *first = atk_selection_ref_selection(selection, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(atk_object_get_name(first), "a.wav");
    g_object_unref(first);
    EXPECT_TRUE(atk_selection_remove_selection(selection, 0));
    EXPECT_EQ(Selection(), std::vector<int>{2});
    EXPECT_TRUE(atk_selection_select_all_selection(selection));
    EXPECT_EQ(Selection(), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(atk_selection_clear_selection(selection));
    EXPECT_EQ(Selection(), std::vector<int>{});
    EXPECT_FALSE(atk_selection_add_selection(selection, 3)) << "no such object";
    // The handler writes to a local variable, so it has to go before the test returns.
    g_signal_handlers_disconnect_by_data(list, &changes);
}

TEST_F(FileBrowserAccessibleTest, ChildrenFollowTheListingAndTheLocationNamesItsArea)
{
    Touch("a.wav");
    Show(dir);
    AtkObject *location = gtk_widget_get_accessible(browser->location_area);
    EXPECT_EQ(std::string(atk_object_get_name(location)), dir);
    // This reference keeps the old child alive through the refresh, so that its state can still be
    // asked for afterwards.
    AtkObject *old = atk_object_ref_accessible_child(list, 0);
    ASSERT_NE(old, nullptr);
    int added = 0;
    g_signal_connect(list, "children-changed::add",
                     G_CALLBACK(+[](AtkObject *, guint, gpointer, gpointer data) {
                         ++*static_cast<int *>(data);
                     }),
                     &added);

    Touch("b.wav");
    FileBrowserRefresh(nullptr, browser);
    EXPECT_EQ(ChildNames(), (std::vector<std::string>{"a.wav", "b.wav"}));
    // Only b.wav is new, but the refresh replaces the children, so a.wav is announced again as
    // well.
    EXPECT_EQ(added, 2);
    AtkStateSet *states = atk_object_ref_state_set(old);
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT))
        << "a child of the earlier listing is gone";
    g_object_unref(states);
    g_object_unref(old);

    MakeDir("sub");
    Show(Path("sub"));
    EXPECT_EQ(std::string(atk_object_get_name(location)), Path("sub"));
    EXPECT_EQ(atk_object_get_n_accessible_children(list), 0);
    g_signal_handlers_disconnect_by_data(list, &added);

    /* The list and its children go with the browser. */
    Show(dir);
    AtkObject *child = atk_object_ref_accessible_child(list, 0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(atk_object_get_parent(child), list);
    // GObject sets both variables to null when the objects are finalized. The test's own reference
    // to the child is dropped first, so that only references held elsewhere could keep it alive
    // after FileBrowserDestroy.
    g_object_add_weak_pointer(G_OBJECT(list), reinterpret_cast<gpointer *>(&list));
    g_object_add_weak_pointer(G_OBJECT(child), reinterpret_cast<gpointer *>(&child));
    g_object_unref(child);
    FileBrowserDestroy();
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(child, nullptr);
}
