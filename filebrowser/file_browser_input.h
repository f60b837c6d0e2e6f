#pragma once

/* The handlers of the location, heading and list areas, and what they find out. */

#include "filebrowser/file_browser_private.h"

/* How much of an object the list area shows. */
enum {
    FileBrowserVisibilityNone = 0,
    FileBrowserVisibilityPartly = 1,
    FileBrowserVisibilityFully = 2,
};

/* The index of the object at list-area coordinates, -1 for none. */
int FileBrowserHitTest(FileBrowser *browser, int x, int y);
/* A FileBrowserVisibility code for the object at `index`. */
int FileBrowserObjectVisibility(FileBrowser *browser, int index);
/* Later drags show the type icon of the object at `index`. */
void FileBrowserSetDragIcon(FileBrowser *browser, int index);
void FileBrowserOpenLocationList(GtkWidget *opener, gpointer data);
gboolean FileBrowserLocationEvent(GtkWidget *widget, GdkEvent *event, gpointer data);
gboolean FileBrowserHeadingEvent(GtkWidget *widget, GdkEvent *event, gpointer data);
gboolean FileBrowserListEvent(GtkWidget *widget, GdkEvent *event, gpointer data);
void FileBrowserScrolled(GtkAdjustment *adjustment, gpointer data);
