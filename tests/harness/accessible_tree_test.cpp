/*
 * Checks the tree reader against a live window built in the test process itself, and against a
 * process id that has no application. The first test shows a small window, reads it back over the
 * bus and compares roles, names, states, depths and a key binding with what was built. Reader and
 * window share one process, so the main loop must run during the read for GTK to answer.
 */
#include "tests/harness/accessible_tree.h"
#include "tests/harness/harness.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

/* A window of the test's own: a labelled button, an icon button named through ATK, an active
 * toggle button and a menu item with an accelerator. */
GtkWidget *AccessibleWindow()
{
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The tab would split the reader's line if it were not escaped, so finding this title whole
    // checks the escaping both ways.
    gtk_window_set_title(GTK_WINDOW(window), "Reader\ttest");
    GtkWidget *box = gtk_vbox_new(FALSE, 2);
    gtk_container_add(GTK_CONTAINER(window), box);

    GtkWidget *menu_bar = gtk_menu_bar_new();
    GtkWidget *file = gtk_menu_item_new_with_label("File");
    GtkWidget *menu = gtk_menu_new();
    GtkAccelGroup *accel = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window), accel);
    gtk_menu_set_accel_group(GTK_MENU(menu), accel);
    // A label made without a mnemonic leaves the first part of the key binding empty; the test
    // expects ";;<Primary>o".
    GtkWidget *open = gtk_menu_item_new_with_label("Open");
    gtk_widget_add_accelerator(open, "activate", accel, GDK_o, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), open);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(file), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_bar), file);
    gtk_box_pack_start(GTK_BOX(box), menu_bar, FALSE, FALSE, 0);

    gtk_box_pack_start(GTK_BOX(box), gtk_button_new_with_label("Play"), FALSE, FALSE, 0);
    GtkWidget *stop = gtk_button_new();
    gtk_container_add(GTK_CONTAINER(stop),
                      gtk_image_new_from_stock(GTK_STOCK_MEDIA_STOP, GTK_ICON_SIZE_BUTTON));
    // The button holds just an image, so its name is set explicitly for the lookup of "Stop" to
    // find.
    atk_object_set_name(gtk_widget_get_accessible(stop), "Stop");
    gtk_box_pack_start(GTK_BOX(box), stop, FALSE, FALSE, 0);
    GtkWidget *repeat = gtk_toggle_button_new_with_label("Repeat");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(repeat), TRUE);
    gtk_box_pack_start(GTK_BOX(box), repeat, FALSE, FALSE, 0);
    gtk_widget_show_all(window);
    return window;
}

TEST(HarnessAccessibleTree, ReadsTheTestsOwnWindowOverTheBus)
{
    ASSERT_TRUE(HarnessHaveDisplay()) << "needs the X server of the test command";
    GtkWidget *window = AccessibleWindow();
    HarnessRunUntil([&] { return gtk_widget_get_mapped(window); }, 5000);

    std::string error;
    std::vector<HarnessAccessible> tree = HarnessAccessibleTree(getpid(), &error);
    // Must be an ASSERT, since tree[0] below would index an empty vector.
    ASSERT_FALSE(tree.empty()) << error;
    EXPECT_EQ(tree[0].depth, 0);
    EXPECT_EQ(tree[0].role, "application");

    auto frames = HarnessAccessibleFind(tree, "frame", "Reader\ttest");
    ASSERT_EQ(frames.size(), 1u) << "the window title was not read back whole";
    EXPECT_EQ(frames[0].depth, 1);

    auto play = HarnessAccessibleFind(tree, "push button", "Play");
    ASSERT_EQ(play.size(), 1u);
    EXPECT_TRUE(play[0].HasState("showing"));
    EXPECT_TRUE(play[0].HasState("sensitive"));
    // The box lies between the window and the button, so only a greater depth is asked for, not an
    // exact one.
    EXPECT_GT(play[0].depth, frames[0].depth);
    EXPECT_EQ(HarnessAccessibleFind(tree, "push button", "Stop").size(), 1u);

    auto repeat = HarnessAccessibleFind(tree, "toggle button", "Repeat");
    ASSERT_EQ(repeat.size(), 1u);
    EXPECT_TRUE(repeat[0].HasState("checked"));

    auto open = HarnessAccessibleFind(tree, "menu item", "Open");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].key_binding, ";;<Primary>o");
    gtk_widget_destroy(window);
}

TEST(HarnessAccessibleTree, NoSuchProcessGivesAnEmptyTreeAndAReason)
{
    std::string error;
    // The id is far above the largest one Linux hands out, so no process can have it; 500 ms keeps
    // the wait for it short.
    EXPECT_TRUE(HarnessAccessibleTree(0x7ffffff0, &error, 500).empty());
    EXPECT_FALSE(error.empty());
}

} // namespace
