#pragma once

#include <gtk/gtk.h>

/* A labelled GtkCombo whose drop-down list is a bounded, most-recent-first history. */

/* Called as (combo, data) after an activation of the entry was processed. */
typedef void (*GUIComboHistoryActivateFunc)(GtkWidget *combo, gpointer data);
/* Called as (combo, data, history) on every change of the entry text and after the history
 * gained an entry; `history` is the record's list of strings, lent. */
typedef void (*GUIComboHistoryChangedFunc)(GtkWidget *combo, gpointer data, GList *history);

/* Attached to the combo as its object data "GUIComboHistory" and freed with the combo. */
typedef struct GUIComboHistory {
    GtkWidget *table;
    GtkWidget *label;
    GtkWidget *combo;
    GList *history; /* owned strings (gchar *), top first */
    int max_count;
    gpointer user_data;
    GUIComboHistoryActivateFunc activate_handler;
    GUIComboHistoryChangedFunc changed_handler;
} GUIComboHistory;

/* Returns the table (not shown) holding the label and the combo (shown); `combo_rtn`
 * receives the combo. `list` (strings, may be null) is copied, the caller keeps it. */
GtkWidget *GUIComboHistoryNew(const char *label, const char *text, GList *list, int max_count,
                              GtkWidget **combo_rtn, gpointer data,
                              GUIComboHistoryActivateFunc activate_handler,
                              GUIComboHistoryChangedFunc changed_handler);
/* Puts `text` at the top of the history unless it holds it already (ignoring case). */
void GUIComboHistoryAdd(GtkWidget *combo, const char *text);
/* Replaces the history. A list other than the current one is taken over: its strings and
 * nodes are freed here (g_free, g_list_free). */
void GUIComboHistorySet(GtkWidget *combo, GList *list);
/* The record attached to a combo, lent; null for any other widget. */
GUIComboHistory *GUIComboHistoryGet(GtkWidget *combo);
