#include <gtest/gtest.h>
#include <gtk/gtk.h>

extern bool harness_have_display;

/* Every suite runs with GTK initialised when an X server is there; suites that need one
 * assert HarnessHaveDisplay() and say what is missing. */
int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    harness_have_display = gtk_init_check(&argc, &argv);
    return RUN_ALL_TESTS();
}
