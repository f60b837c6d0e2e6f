#include <string.h>

#include "filebrowser/file_browser_selection.h"
#include "filebrowser/file_browser_draw.h"
#include "filebrowser/file_browser_listing.h"
#include "filebrowser/paths.h"

/* The selection is a list of object indices in the order they were selected; each listed
 * object's `selected` mirrors its membership. Its last node is kept at hand: it is the anchor
 * of a Shift-click and the object a rename or change-mode prompt opens over. */

int FileBrowserSelectionHas(FileBrowser *browser, int index)
{
    if (!browser)
        return 0;
    FileBrowserObject *object = FileBrowserGetObject(browser, index);
    if (object)
        return object->selected;
    return g_list_find(browser->selection, GINT_TO_POINTER(index)) != nullptr;
}

void FileBrowserSelectionAppend(FileBrowser *browser, int index)
{
    if (!browser || FileBrowserSelectionHas(browser, index))
        return;
    GList *node = g_list_alloc();
    node->data = GINT_TO_POINTER(index);
    node->prev = browser->selection_last;
    node->next = nullptr;
    if (browser->selection_last)
        browser->selection_last->next = node;
    else
        browser->selection = node;
    browser->selection_last = node;
    browser->selection_serial++;
    FileBrowserObject *object = FileBrowserGetObject(browser, index);
    if (object)
        object->selected = 1;
}

void FileBrowserSelectionRemove(FileBrowser *browser, int index)
{
    if (!browser)
        return;
    GList *node = g_list_find(browser->selection, GINT_TO_POINTER(index));
    if (!node)
        return;
    if (node == browser->selection_last)
        browser->selection_last = node->prev;
    browser->selection = g_list_delete_link(browser->selection, node);
    browser->selection_serial++;
    FileBrowserObject *object = FileBrowserGetObject(browser, index);
    if (object)
        object->selected = 0;
}

void FileBrowserSelectionClear(FileBrowser *browser)
{
    if (!browser)
        return;
    for (GList *node = browser->selection; node; node = node->next) {
        FileBrowserObject *object = FileBrowserGetObject(browser, GPOINTER_TO_INT(node->data));
        if (object)
            object->selected = 0;
    }
    if (browser->selection)
        browser->selection_serial++;
    g_list_free(browser->selection);
    browser->selection = nullptr;
    browser->selection_last = nullptr;
}

int FileBrowserSelectionLastIndex(FileBrowser *browser)
{
    if (!browser || !browser->selection_last)
        return -1;
    return GPOINTER_TO_INT(browser->selection_last->data);
}

int FileBrowserSelectionNth(FileBrowser *browser, int n)
{
    int seen = 0;
    for (GList *node = browser ? browser->selection : nullptr; node; node = node->next) {
        int index = GPOINTER_TO_INT(node->data);
        if (FileBrowserGetObject(browser, index) && seen++ == n)
            return index;
    }
    return -1;
}

/* The names (`names` 1) or paths of the selected objects that are listed, lent, in selection
 * order; null when nothing is selected or memory runs out. g_free the array only. */
static const char **FileBrowserSelectedTexts(FileBrowser *browser, int names, int *count)
{
    *count = 0;
    guint length = browser ? g_list_length(browser->selection) : 0;
    const char **texts = length ? g_try_new0(const char *, length) : nullptr;
    for (GList *node = texts ? browser->selection : nullptr; node; node = node->next) {
        FileBrowserObject *object = FileBrowserGetObject(browser, GPOINTER_TO_INT(node->data));
        const char *text = !object ? nullptr : names ? object->name : object->path;
        if (text)
            texts[(*count)++] = text;
    }
    return texts;
}

const char **FileBrowserSelectionPaths(FileBrowser *browser, int *count)
{
    return FileBrowserSelectedTexts(browser, 0, count);
}

void FileBrowserSelectOnly(FileBrowser *browser, int index)
{
    FileBrowserSelectionClear(browser);
    FileBrowserSelectionAppend(browser, index);
}

/* Appends the indices from `from` towards `to` (both included, `to` last), skipping those
 * already selected. */
static void FileBrowserSelectRange(FileBrowser *browser, int from, int to)
{
    int step = from <= to ? 1 : -1;
    for (int i = from;; i += step) {
        FileBrowserSelectionAppend(browser, i);
        if (i == to)
            break;
    }
}

void FileBrowserSelectionExtendTo(FileBrowser *browser, int index)
{
    if (!browser)
        return;
    int anchor = FileBrowserSelectionLastIndex(browser);
    if (!browser->selection)
        FileBrowserSelectionAppend(browser, index);
    else if (index > anchor)
        FileBrowserSelectRange(browser, index, anchor + 1);
    else if (index < anchor)
        FileBrowserSelectRange(browser, index, anchor - 1);
}

int FileBrowserSelectionToggle(FileBrowser *browser, int index)
{
    if (!browser)
        return 0;
    if (FileBrowserSelectionHas(browser, index)) {
        FileBrowserSelectionRemove(browser, index);
        return 0;
    }
    FileBrowserSelectionAppend(browser, index);
    return 1;
}

/* The selected objects' names joined with ',' in selection order; new string, g_free; null
 * when memory runs out. */
static char *FileBrowserSelectionNames(FileBrowser *browser)
{
    int count = 0;
    g_autofree const char **names = FileBrowserSelectedTexts(browser, 1, &count);
    if (!names && browser && browser->selection)
        return nullptr;
    return StrJoin(names, count, ',');
}

void FileBrowserUpdateNameEntry(FileBrowser *browser)
{
    if (!browser || !browser->name_entry)
        return;
    g_autofree char *text = FileBrowserSelectionNames(browser);
    if (!text)
        return;
    gtk_entry_set_text(GTK_ENTRY(browser->name_entry), text);
    gtk_editable_set_position(GTK_EDITABLE(browser->name_entry), -1);
}

int FileBrowserEntryShowsSelection(FileBrowser *browser, const char *text)
{
    if (!browser || !browser->selection || !text || !*text)
        return 0;
    g_autofree char *names = FileBrowserSelectionNames(browser);
    return names && strcmp(names, text) == 0;
}

void FileBrowserSelectionShown(FileBrowser *browser)
{
    FileBrowserDrawList(browser);
    FileBrowserUpdateNameEntry(browser);
}

void FileBrowserSelectAll(GtkWidget *widget, gpointer data)
{
    (void)widget;
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!browser)
        return;
    FileBrowserSelectionClear(browser);
    for (int i = 0; i < browser->object_count; i++)
        FileBrowserSelectionAppend(browser, i);
    FileBrowserSelectionShown(browser);
}

void FileBrowserUnselectAll(GtkWidget *widget, gpointer data)
{
    (void)widget;
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!browser)
        return;
    FileBrowserSelectionClear(browser);
    FileBrowserSelectionShown(browser);
}

/* The objects that were not selected become the selection, in listing order. The old list is
 * let go first while the objects' marks still tell who was in it. */
void FileBrowserInvertSelection(GtkWidget *widget, gpointer data)
{
    (void)widget;
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!browser)
        return;
    if (browser->selection)
        browser->selection_serial++;
    g_list_free(browser->selection);
    browser->selection = browser->selection_last = nullptr;
    for (int i = 0; i < browser->object_count; i++) {
        FileBrowserObject *object = browser->objects[i];
        int was_selected = object->selected;
        object->selected = 0;
        if (!was_selected)
            FileBrowserSelectionAppend(browser, i);
    }
    FileBrowserSelectionShown(browser);
}
