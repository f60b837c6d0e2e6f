#pragma once

#include <gtk/gtk.h>

#include "toolkit/gui.h"

/* The shared modal message and confirmation dialog, created once at start-up; its window is
 * built when it is first needed. */

enum {
    CDialogResponseNone = -1,
    CDialogResponseNo = 0,
    CDialogResponseYes = 1,
    CDialogResponseYesToAll = 2,
    CDialogResponseCancel = 3,
    CDialogResponseOK = 4,
    CDialogResponseHelp = 5,
};

enum {
    CDialogBtnOK = 0x001,
    CDialogBtnYes = 0x002,
    CDialogBtnYesToAll = 0x004,
    CDialogBtnNo = 0x008,
    CDialogBtnCancel = 0x010,
    CDialogBtnIgnore = 0x020,
    CDialogBtnRetry = 0x040,
    CDialogBtnAbort = 0x080,
    CDialogBtnHelp = 0x100,
};

enum {
    CDialogIconInfo = 0,
    CDialogIconWarning = 1,
    CDialogIconError = 2,
    CDialogIconQuestion = 3,
    CDialogIconHelp = 4,
};

typedef struct CDialog {
    int initialized;
    int mapped;
    int icon_code; /* -4 after a caller's image */
    GtkAccelGroup *accel_group;
    GtkWidget *dialog_window;
    GtkWidget *main_vbox;
    GtkWidget *icon;
    GtkWidget *icon_area;
    GtkWidget *message_label;
    GtkWidget *help_area;
    GtkWidget *help_icon;
    GtkWidget *help_icon_area;
    GtkWidget *help_label;
    GtkWidget *ok_button;
    GtkWidget *yes_button;
    GtkWidget *yes_to_all_button;
    GtkWidget *no_button;
    GtkWidget *cancel_button;
    GtkWidget *ignore_button;
    GtkWidget *retry_button;
    GtkWidget *abort_button;
    GtkWidget *help_button;
    GtkWidget *transient_parent;
} CDialog;

/* Readies the record; the window and its widgets follow at the first ask, transient setting
 * or CDialogGet. */
void CDialogCreate(void);
/* Ends a running ask, destroys the widgets and zeroes the record. */
void CDialogDestroy(void);
/* Makes the dialog modal and transient for `parent` (a GtkWindow), or neither for null. */
void CDialogSetTransientFor(GtkWidget *parent);
int CDialogIsRunning(void);
/* Shows the dialog and waits for an answer; returns a CDialogResponse code. `flags` are the
 * CDialogBtn buttons to show, `default_flags` those that get the focus and the default. */
int CDialogAsk(const char *title, const char *message, const char *help, int icon_code, int flags,
               int default_flags);
int CDialogAskWithImage(const char *title, const char *message, const char *help, GUIXpm xpm,
                        int flags, int default_flags);
/* One of the built-in 32 x 32 images for an icon code; never null. */
GUIXpm CDialogIconImage(int code);
/* The shared record, lent (for inspection), with its widgets built once it is created. */
CDialog *CDialogGet(void);
