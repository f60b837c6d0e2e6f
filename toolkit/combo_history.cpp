/*
 * Builds a labelled GtkCombo whose drop-down is fed from a list of strings kept in a record
 * attached to the combo. Pressing Enter in the entry runs the text through the add routine, which
 * builds a fresh bounded list, swaps it into the record and the drop-down, and then calls the
 * changed handler; the activate handler follows last. The public calls find the record again
 * through the combo's object data, so they do nothing for a widget without one. The record owns
 * its list, and both go when the combo is destroyed.
 */
#include "toolkit/combo_history.h"

#include "toolkit/gui.h"

static constexpr const char *kRecordKey = "GUIComboHistory";

static void GUIComboHistoryFreeList(GList *list)
{
    g_list_free_full(list, g_free);
}

/* Copies of the first `count` strings of `list`. */
static GList *GUIComboHistoryCopy(GList *list, int count)
{
    // Prepending and reversing once keeps the order without walking to the tail for each string,
    // as g_list_append would.
    GList *copy = nullptr;
    for (GList *node = list; node && count > 0; node = node->next, count--)
        copy = g_list_prepend(copy, g_strdup(static_cast<const char *>(node->data)));
    return g_list_reverse(copy);
}

// Gives `count` separate empty strings, or null for a count of zero. No reversal is needed because
// the items are equal.
static GList *GUIComboHistoryBlanks(int count)
{
    GList *list = nullptr;
    for (int i = 0; i < count; i++)
        list = g_list_prepend(list, g_strdup(""));
    return list;
}

/* GtkCombo copies the first new row into the entry; the entry's text is the caller's, so the
 * list's selection is kept from reaching it meanwhile. */
static void GUIComboHistoryOffer(GtkWidget *combo, GList *strings)
{
    GtkCombo *gtk_combo = GTK_COMBO(combo);
    g_signal_handler_block(gtk_combo->list, gtk_combo->list_change_id);
    gtk_combo_set_popdown_strings(gtk_combo, strings);
    g_signal_handler_unblock(gtk_combo->list, gtk_combo->list_change_id);
}

// Takes ownership of `history`. A null one clears the record but leaves the drop-down's rows as
// they are.
static void GUIComboHistoryReplace(GUIComboHistory *record, GList *history)
{
    if (history)
        GUIComboHistoryOffer(record->combo, history);
    // Passing the list already held must not free it, or the record would keep a dangling pointer.
    if (history != record->history) {
        GUIComboHistoryFreeList(record->history);
        record->history = history;
    }
}

GUIComboHistory *GUIComboHistoryGet(GtkWidget *combo)
{
    if (!combo || !GTK_IS_COMBO(combo))
        return nullptr;
    return static_cast<GUIComboHistory *>(g_object_get_data(G_OBJECT(combo), kRecordKey));
}

static void GUIComboHistoryDestroy(GtkWidget *combo, gpointer data)
{
    GUIComboHistory *record = static_cast<GUIComboHistory *>(data);
    // The key was set without a destroy notifier, so the record is freed by hand here; clearing
    // the key first makes later lookups return null.
    g_object_set_data(G_OBJECT(combo), kRecordKey, nullptr);
    GUIComboHistoryFreeList(record->history);
    g_free(record);
}

static void GUIComboHistoryActivate(GtkWidget *entry, gpointer data)
{
    GUIComboHistory *record = static_cast<GUIComboHistory *>(data);
    const char *current = gtk_entry_get_text(GTK_ENTRY(entry));
    if (current) {
        // The entry owns the string it returns and may change it on an edit, so a copy is passed
        // on.
        g_autofree char *text = g_strdup(current);
        GUIComboHistoryAdd(record->combo, text);
    }
    // Runs even when the text was already in the history and nothing was added.
    if (record->activate_handler)
        record->activate_handler(record->combo, record->user_data);
}

static void GUIComboHistoryChanged(GtkWidget *entry, gpointer data)
{
    (void)entry;
    GUIComboHistory *record = static_cast<GUIComboHistory *>(data);
    if (record->changed_handler)
        record->changed_handler(record->combo, record->user_data, record->history);
}

GtkWidget *GUIComboHistoryNew(const char *label, const char *text, GList *list, int max_count,
                              GtkWidget **combo_rtn, gpointer data,
                              GUIComboHistoryActivateFunc activate_handler,
                              GUIComboHistoryChangedFunc changed_handler)
{
    if (combo_rtn)
        *combo_rtn = nullptr;
    if (max_count < 0)
        max_count = 0;
    GtkWidget *table = gtk_table_new(1, label ? 2 : 1, FALSE);
    GtkWidget *label_widget = nullptr;
    if (label) {
        label_widget = gtk_label_new(label);
        gtk_label_set_justify(GTK_LABEL(label_widget), GTK_JUSTIFY_RIGHT);
        gtk_table_attach(GTK_TABLE(table), label_widget, 0, 1, 0, 1, GtkAttachOptions(0),
                         GtkAttachOptions(0), 2, 2);
        gtk_widget_show(label_widget);
    }
    int column = label ? 1 : 0;
    GtkWidget *combo = gtk_combo_new();
    gtk_table_attach(GTK_TABLE(table), combo, column, column + 1, 0, 1,
                     GtkAttachOptions(GTK_EXPAND | GTK_SHRINK | GTK_FILL), GtkAttachOptions(0), 2,
                     2);
    if (combo_rtn)
        *combo_rtn = combo;

    GtkCombo *gtk_combo = GTK_COMBO(combo);
    GUISetAccessibleNameFromLabel(combo, label);
    GUISetAccessibleNameFromLabel(gtk_combo->entry, label);
    GUISetAccessibleNameFromLabel(gtk_combo->list, label);
    // Keeps Enter from popping up the list, leaving that key to the activate handler connected
    // below.
    gtk_combo_disable_activate(gtk_combo);
    gtk_entry_set_text(GTK_ENTRY(gtk_combo->entry), text ? text : "");
    gtk_editable_set_editable(GTK_EDITABLE(gtk_combo->entry), TRUE);
    gtk_combo_set_case_sensitive(gtk_combo, FALSE);

    GUIComboHistory *record = g_new0(GUIComboHistory, 1);
    record->table = table;
    record->label = label_widget;
    record->combo = combo;
    record->max_count = max_count;
    record->user_data = data;
    record->activate_handler = activate_handler;
    record->changed_handler = changed_handler;
    // The record is zeroed, so there is no old list to free yet. With a maximum of 0 both branches
    // give null and the history stays empty.
    GUIComboHistoryReplace(record, list ? GUIComboHistoryCopy(list, max_count)
                                        : GUIComboHistoryBlanks(max_count));

    g_object_set_data(G_OBJECT(combo), kRecordKey, record);
    // Connected after the text and history are set, so the initial fill does not reach the
    // caller's handlers.
    g_signal_connect(combo, "destroy", G_CALLBACK(GUIComboHistoryDestroy), record);
    g_signal_connect(gtk_combo->entry, "activate", G_CALLBACK(GUIComboHistoryActivate), record);
    g_signal_connect(gtk_combo->entry, "changed", G_CALLBACK(GUIComboHistoryChanged), record);
    gtk_widget_show(combo);
    return table;
}

void GUIComboHistoryAdd(GtkWidget *combo, const char *text)
{
    GUIComboHistory *record = GUIComboHistoryGet(combo);
    if (!text || !record || record->max_count <= 0)
        return;
    int n = 0;
    for (GList *node = record->history; node && n < record->max_count; node = node->next, n++) {
        // A match stays where it is rather than moving to the top. Blank filler rows count too, so
        // adding an empty text while one remains changes nothing.
        if (g_ascii_strcasecmp(static_cast<const char *>(node->data), text) == 0)
            return;
    }
    // Leaves room for the new string: with a maximum of 3, adding "d" to a, b, c copies a, b and
    // yields d, a, b.
    GList *history = GUIComboHistoryCopy(record->history, record->max_count - 1);
    history = g_list_prepend(history, g_strdup(text));
    GUIComboHistoryReplace(record, history);
    if (record->changed_handler)
        record->changed_handler(record->combo, record->user_data, record->history);
}

void GUIComboHistorySet(GtkWidget *combo, GList *list)
{
    GUIComboHistory *record = GUIComboHistoryGet(combo);
    if (!record)
        return;
    // Null resets to blank rows instead of emptying the list. Unlike adding, setting does not call
    // the changed handler.
    if (!list) {
        if (record->max_count > 0)
            GUIComboHistoryReplace(record, GUIComboHistoryBlanks(record->max_count));
        return;
    }
    // The record's own list is only shown again, since the path below would free it while it is in
    // use.
    if (list == record->history) {
        GUIComboHistoryOffer(combo, list);
        return;
    }
    // Copied before the source is freed, and cut to the maximum; duplicates in it are kept.
    GList *copy = GUIComboHistoryCopy(list, record->max_count);
    GUIComboHistoryFreeList(list);
    if (copy)
        GUIComboHistoryReplace(record, copy);
}
