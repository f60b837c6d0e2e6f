#pragma once

#include <gtk/gtk.h>

/* The one floating, non-modal, one-line prompt of the process. */

/* Apply: returns a text to put into the entry (lent; copied at once) or null to keep it. */
typedef const char *(*ValuePromptApplyFunc)(gpointer data, const char *text);
/* OK: `text` is the entry's text, valid only during the call. */
typedef void (*ValuePromptOKFunc)(gpointer data, const char *text);
typedef void (*ValuePromptCancelFunc)(gpointer data);

enum {
    ValuePromptBtnApply = 0x02,
    ValuePromptBtnOK = 0x04,
    ValuePromptBtnCancel = 0x08,
};

enum {
    ValuePromptPlaceStay = 0,
    ValuePromptPlaceAtPointer = 1, /* centred on the pointer */
    ValuePromptPlacePointerWindow = 2,
};

typedef struct ValuePrompt {
    int initialized;
    int mapped;
    int width;
    int height;
    GtkWidget *window;
    GtkWidget *hbox;
    GtkWidget *label;
    GtkWidget *entry;
    GtkWidget *apply_button;
    GtkWidget *ok_button;
    GtkWidget *cancel_button;
    gpointer data;
    ValuePromptApplyFunc apply_callback;
    ValuePromptOKFunc ok_callback;
    ValuePromptCancelFunc cancel_callback;
} ValuePrompt;

/* Readies the prompt, hidden; returns 0. Its window is built when it is first placed, shown or
 * lent by ValuePromptGet. */
int ValuePromptCreate(void);
void ValuePromptDestroy(void);
/* Fills, places and shows the prompt and returns at once: 0, or -1 before creation. `width`
 * and `height` of -1 keep the natural size; `buttons` is a set of ValuePromptBtn bits. */
int ValuePromptMap(const char *label, const char *text, const char *tip, int placement, int width,
                   int height, int buttons, gpointer data, ValuePromptApplyFunc apply_callback,
                   ValuePromptOKFunc ok_callback, ValuePromptCancelFunc cancel_callback);
int ValuePromptIsMapped(void);
/* Hides the prompt without calling anything and forgets data and callbacks. */
void ValuePromptDismiss(void);
void ValuePromptSetPosition(int x, int y);
/* The shared record, lent (for placing relative to it and for inspection), with its widgets
 * built once it is created. */
ValuePrompt *ValuePromptGet(void);
