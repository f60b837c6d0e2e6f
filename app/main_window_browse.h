#pragma once

#include <gtk/gtk.h>

/* "clicked" of the browse button: lets the user choose a sound file in the file browser,
 * puts its path into the "Sound File:" entry and shows the object's format in the status
 * line. `data` is the MainWindow. */
void MainWindowBrowse(GtkWidget *button, gpointer data);
