#include "app/main_window.h"
#include "filebrowser/file_browser.h"
#include "toolkit/cdialog/cdialog.h"
#include "toolkit/gui.h"
#include "toolkit/value_prompt.h"

#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char **argv)
{
    /* The sound back ends need no process-wide initialisation before GTK; the fonts' start
     * runs beside GTK's. */
    GUIStartFonts();
    if (!gtk_init_check(&argc, &argv)) {
        fputs("This program requires X.\n", stderr);
        return 1;
    }
    gdk_rgb_init();

    /* The shared confirmation dialog, value prompt and file browser are created here, in
     * that order, before the main window, and destroyed after it in the reverse order. */
    CDialogCreate();
    ValuePromptCreate();
    FileBrowserCreate();

    /* argv[0] is the program's name; the first word after it is the initial sound file. */
    MainWindow *window = argc > 0 ? MainWindowNew(argc - 1, argv + 1) : MainWindowNew(0, nullptr);
    if (!window)
        return 1;
    MainWindowSetStatus(window, "Ready", 1);
    gtk_main();

    MainWindowDestroy(window);
    FileBrowserDestroy();
    ValuePromptDestroy();
    CDialogDestroy();
    return 0;
}
