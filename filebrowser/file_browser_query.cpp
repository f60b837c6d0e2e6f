#include <stddef.h>
#include <string.h>
#include <sys/stat.h>

#include "filebrowser/file_browser_query.h"
#include "filebrowser/file_browser_listing.h"
#include "filebrowser/file_browser_selection.h"
#include "filebrowser/file_browser_window.h"
#include "filebrowser/paths.h"
#include "platform/grow_array.h"
#include "toolkit/cdialog/cdialog.h"
#include "toolkit/combo_history.h"
#include "toolkit/value_prompt.h"

/* The modal query and its ends: the caller's type list in the type combo, Return in the name
 * entry, OK and Cancel, and the results handed back. */

/* The query hands out the address of the selected type pair as a FileBrowserFileType. */
static_assert(offsetof(FileBrowser, type_name) ==
                  offsetof(FileBrowser, type_pattern) + sizeof(char *),
              "type_pattern and type_name must read like a FileBrowserFileType");

static FileBrowserFileType *FileBrowserSelectedType(FileBrowser *browser)
{
    return reinterpret_cast<FileBrowserFileType *>(&browser->type_pattern);
}

int FileBrowserIsQuerying(void)
{
    FileBrowser *browser = FileBrowserGet();
    return browser && browser->run_level > 0;
}

static void FileBrowserMap(void)
{
    FileBrowser *browser = FileBrowserGet();
    if (!browser || !browser->toplevel)
        return;
    gtk_widget_show(browser->toplevel);
    if (browser->toplevel->window)
        gdk_window_raise(browser->toplevel->window);
    browser->mapped = 1;
}

static void FileBrowserUnmap(void)
{
    FileBrowser *browser = FileBrowserGet();
    if (!browser || !browser->toplevel)
        return;
    gtk_widget_hide(browser->toplevel);
    browser->mapped = 0;
}

void FileBrowserSetTransientFor(GtkWidget *window)
{
    FileBrowser *browser = FileBrowserGet();
    if (!browser || !browser->toplevel)
        return;
    if (window && !GTK_IS_WINDOW(window))
        return;
    gtk_window_set_transient_for(GTK_WINDOW(browser->toplevel),
                                 window ? GTK_WINDOW(window) : nullptr);
}

int FileBrowserTypeListAppend(FileBrowserFileType ***list, int *count, const char *pattern,
                              const char *name)
{
    if (!list || !count)
        return -1;
    if (*count < 0)
        *count = 0;
    int index = *count;
    FileBrowserFileType *type = g_try_new0(FileBrowserFileType, 1);
    if (!type)
        return -1;
    if (!GrowArrayAppend(list, count, type)) {
        g_free(type);
        *count = 0;
        return -1;
    }
    type->pattern = g_strdup(pattern);
    type->name = g_strdup(name);
    return index;
}

void FileBrowserTypeListFree(FileBrowserFileType **list, int count)
{
    for (int i = 0; list && i < count; i++) {
        if (!list[i])
            continue;
        g_free(list[i]->pattern);
        g_free(list[i]->name);
        g_free(list[i]);
    }
    g_free(list);
}

/* "Name (pattern)", or the pattern alone for an unnamed type. New string, g_free. */
static char *FileBrowserTypeLabel(const FileBrowserFileType *type)
{
    if (type->name && *type->name)
        return g_strdup_printf("%s (%s)", type->name, type->pattern);
    return g_strdup(type->pattern);
}

/* The combo's change handler reads the type back from the label it shows, and a label that is
 * a bare pattern would read as a name; so the first entry's own name and pattern are stored
 * after the combo has been filled. */
static void FileBrowserSetTypes(FileBrowser *browser, FileBrowserFileType **types, int count)
{
    browser->type_guard++;
    GList *labels = nullptr;
    char *first = nullptr;
    for (int i = 0; i < count; i++) {
        if (!types[i] || !types[i]->pattern)
            continue;
        char *label = FileBrowserTypeLabel(types[i]);
        labels = g_list_append(labels, label);
        if (i == 0)
            first = label;
    }
    if (first)
        gtk_entry_set_text(GTK_ENTRY(GTK_COMBO(browser->type_combo)->entry), first);
    if (labels)
        GUIComboHistorySet(browser->type_combo, labels);
    if (first) {
        g_free(browser->type_name);
        g_free(browser->type_pattern);
        browser->type_name = g_strdup(types[0]->name);
        browser->type_pattern = g_strdup(types[0]->pattern);
    }
    browser->type_guard--;
}

static void FileBrowserSetLabel(GtkWidget *label, const char *text)
{
    if (label && text)
        gtk_label_set_text(GTK_LABEL(label), text);
}

/* The caller's directory, else the one of the last query, else home. The listing is read
 * anew in every case, so that it shows the directory as it is now and with this query's
 * file type. */
static void FileBrowserEnterInitial(FileBrowser *browser, const char *initial)
{
    g_autofree char *before = g_strdup(browser->location);
    if (initial)
        FileBrowserSetLocation(browser, initial);
    if (!browser->location)
        FileBrowserSetLocation(browser, "~");
    if (browser->location && g_strcmp0(before, browser->location) == 0)
        FileBrowserListDirectory(browser, nullptr);
}

static void FileBrowserClearOuts(char ***results_rtn, int *count_rtn,
                                 FileBrowserFileType **type_rtn)
{
    if (results_rtn)
        *results_rtn = nullptr;
    if (count_rtn)
        *count_rtn = 0;
    if (type_rtn)
        *type_rtn = nullptr;
}

int FileBrowserQuery(const char *title, const char *ok_text, const char *cancel_text,
                     const char *initial, FileBrowserFileType **types, int type_count,
                     char ***results_rtn, int *count_rtn, FileBrowserFileType **type_rtn)
{
    FileBrowser *browser = FileBrowserGet();
    FileBrowserClearOuts(results_rtn, count_rtn, type_rtn);
    if (!browser || browser->run_level > 0)
        return 0;
    browser->response = 0;
    g_free(browser->type_name);
    g_free(browser->type_pattern);
    browser->type_name = browser->type_pattern = nullptr;

    StrListFree(browser->drives, browser->drive_count);
    browser->drives = FileBrowserListDrives(&browser->drive_count);

    if (title && browser->toplevel)
        gtk_window_set_title(GTK_WINDOW(browser->toplevel), title);
    FileBrowserSetLabel(browser->ok_label, ok_text);
    FileBrowserSetLabel(browser->cancel_label, cancel_text);
    if (types && type_count > 0 && browser->type_combo)
        FileBrowserSetTypes(browser, types, type_count);

    /* The query counts as running from here on, so that a second one started from any event
     * handled below is refused. */
    browser->main_level = int(gtk_main_level());
    browser->run_level++;
    FileBrowserSetBusy(browser, 1);
    FileBrowserMap();
    while (gtk_events_pending())
        gtk_main_iteration();
    if (FileBrowserGet() == browser && browser->run_level > 0) {
        FileBrowserEnterInitial(browser, initial);
        /* Nothing is selected in the new listing: the name entry starts empty. */
        FileBrowserUpdateNameEntry(browser);
    }
    FileBrowserSetBusy(browser, 0);
    if (FileBrowserGet() == browser && browser->run_level > 0)
        gtk_main();

    /* The record may have been destroyed while the loop ran. */
    browser = FileBrowserGet();
    if (!browser)
        return 0;
    FileBrowserUnmap();
    /* Levels still counted were ended by someone else's gtk_main_quit (the main window's
     * close, say); pass the request on to the loops outside. */
    for (; browser->run_level > 0; browser->run_level--)
        gtk_main_quit();
    browser->run_level = 0;
    if (results_rtn)
        *results_rtn = browser->results;
    if (count_rtn)
        *count_rtn = browser->result_count;
    if (type_rtn)
        *type_rtn = FileBrowserSelectedType(browser);
    return browser->response;
}

/* Closes what floats above the browser; 1 when something was closed or a dialog runs, so that
 * the press goes no further. */
static int FileBrowserCloseFloating(FileBrowser *browser)
{
    if (ValuePromptIsMapped()) {
        ValuePromptDismiss();
        return 1;
    }
    if (PopupListIsMapped(browser->location_list)) {
        PopupListUnmap(browser->location_list);
        return 1;
    }
    return CDialogIsRunning();
}

/* A query ended while it still pumped the events before its loop has no loop to quit. */
static void FileBrowserEndQuery(FileBrowser *browser)
{
    FileBrowserUnmap();
    if (browser->run_level > 0) {
        if (int(gtk_main_level()) > browser->main_level)
            gtk_main_quit();
        browser->run_level--;
    }
}

static void FileBrowserAddResult(FileBrowser *browser, char *path, int *failed)
{
    if (*failed) {
        g_free(path);
        return;
    }
    if (!GrowArrayAppend(&browser->results, &browser->result_count, path)) {
        g_free(path);
        *failed = 1;
    }
}

static char *FileBrowserAbsolute(FileBrowser *browser, const char *name)
{
    if (PathIsAbsolute(name))
        return g_strdup(name);
    return g_strdup(PathJoin(browser->location, name));
}

static void FileBrowserCollectSelected(FileBrowser *browser, int *failed)
{
    int count = 0;
    g_autofree const char **paths = FileBrowserSelectionPaths(browser, &count);
    if (!paths)
        *failed = 1;
    for (int i = 0; i < count; i++)
        FileBrowserAddResult(browser, g_strdup(paths[i]), failed);
}

static void FileBrowserCollectResults(FileBrowser *browser)
{
    const char *text =
        browser->name_entry ? gtk_entry_get_text(GTK_ENTRY(browser->name_entry)) : nullptr;
    int failed = 0;
    /* Names are taken from the selected objects while the entry shows just them, since a name
     * may itself hold a ',' or a '*'. */
    if (FileBrowserEntryShowsSelection(browser, text)) {
        FileBrowserCollectSelected(browser, &failed);
    } else if (text && *text) {
        int count = 0;
        char **fields = StrSplit(text, ',', &count);
        for (int i = 0; i < count; i++)
            FileBrowserAddResult(browser, FileBrowserAbsolute(browser, fields[i]), &failed);
        StrListFree(fields, count);
    } else {
        FileBrowserAddResult(browser, g_strdup(browser->location), &failed);
    }
    if (failed) {
        StrListFree(browser->results, browser->result_count);
        browser->results = nullptr;
        browser->result_count = 0;
    }
}

void FileBrowserConfirm(GtkWidget *widget, gpointer data)
{
    (void)widget;
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!browser || FileBrowserCloseFloating(browser))
        return;
    browser->response = 1;
    StrListFree(browser->results, browser->result_count);
    browser->results = nullptr;
    browser->result_count = 0;
    FileBrowserCollectResults(browser);
    FileBrowserEndQuery(browser);
}

void FileBrowserCancel(GtkWidget *widget, gpointer data)
{
    (void)widget;
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!browser || FileBrowserCloseFloating(browser))
        return;
    FileBrowserEndQuery(browser);
}

/* A name that is not a pattern, a list, "." or "..": a directory is entered, anything else
 * (an existing file or a new name) confirms. */
static void FileBrowserActivatePath(FileBrowser *browser, const char *text)
{
    g_autofree char *path = FileBrowserAbsolute(browser, text);
    struct stat status;
    if (path && stat(path, &status) == 0 && S_ISDIR(status.st_mode))
        FileBrowserSetLocation(browser, path);
    else
        FileBrowserConfirm(nullptr, browser);
}

/* Return on the selection's own names: one object is entered or confirmed like a typed name,
 * several confirm at once. */
static void FileBrowserActivateSelection(FileBrowser *browser)
{
    FileBrowserObject *object =
        FileBrowserGetObject(browser, GPOINTER_TO_INT(browser->selection->data));
    if (!browser->selection->next && object && object->path)
        FileBrowserActivatePath(browser, object->path);
    else
        FileBrowserConfirm(nullptr, browser);
}

/* 1 when the text names an existing object, so that a name holding '*' or '?' is not taken
 * for a filter. */
static int FileBrowserNamesObject(FileBrowser *browser, const char *text)
{
    g_autofree char *path = FileBrowserAbsolute(browser, text);
    struct stat status;
    return path && lstat(path, &status) == 0;
}

void FileBrowserActivateName(GtkWidget *widget, gpointer data)
{
    (void)widget;
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!browser || !browser->name_entry)
        return;
    const char *entry_text = gtk_entry_get_text(GTK_ENTRY(browser->name_entry));
    if (!entry_text || !*entry_text)
        return;
    g_autofree char *text = g_strdup(entry_text);
    if (FileBrowserEntryShowsSelection(browser, text))
        FileBrowserActivateSelection(browser);
    else if (strpbrk(text, "*?") && !FileBrowserNamesObject(browser, text))
        FileBrowserListDirectory(browser, text);
    else if (strchr(text, ','))
        FileBrowserConfirm(nullptr, browser);
    else if (!strcmp(text, "."))
        ;
    else if (!strcmp(text, ".."))
        FileBrowserSetLocation(browser, PathParent(browser->location));
    else if (text[0] == '~')
        FileBrowserSetLocation(browser, text);
    else
        FileBrowserActivatePath(browser, text);
}

static int FileBrowserIsBlank(char c)
{
    return c == ' ' || c == '\t';
}

/* A copy of [start, end) without the blanks and tabs at its end. */
static char *FileBrowserCopyTrimmed(const char *start, const char *end)
{
    while (end > start && FileBrowserIsBlank(end[-1]))
        end--;
    return g_strndup(start, end - start);
}

void FileBrowserTypeChanged(GtkWidget *widget, gpointer data)
{
    (void)widget;
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!browser || !browser->type_combo)
        return;
    const char *text = gtk_entry_get_text(GTK_ENTRY(GTK_COMBO(browser->type_combo)->entry));
    if (!text || !*text)
        return;
    const char *open = strrchr(text, '(');
    char *name = FileBrowserCopyTrimmed(text, open ? open : text + strlen(text));
    char *pattern = nullptr;
    if (open) {
        const char *start = open + 1;
        while (FileBrowserIsBlank(*start))
            start++;
        const char *close = strchr(start, ')');
        pattern = close ? FileBrowserCopyTrimmed(start, close) : g_strdup(start);
    }
    g_free(browser->type_name);
    g_free(browser->type_pattern);
    browser->type_name = name;
    browser->type_pattern = pattern;
    if (browser->type_guard <= 0) {
        browser->type_guard++;
        FileBrowserListDirectory(browser, nullptr);
        browser->type_guard--;
    }
}
