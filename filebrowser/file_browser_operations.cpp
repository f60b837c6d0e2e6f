#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filebrowser/file_browser_operations.h"
#include "filebrowser/file_browser_draw.h"
#include "filebrowser/file_browser_layout.h"
#include "filebrowser/file_browser_listing.h"
#include "filebrowser/file_browser_selection.h"
#include "filebrowser/file_browser_window.h"
#include "filebrowser/paths.h"
#include "toolkit/cdialog/cdialog.h"
#include "toolkit/value_prompt.h"

#include "images/filebrowser/delete_question.xpm"

/* New directory, rename, change mode and delete, reached from the tool buttons, the menu and
 * the list's keys. Every refused file-system call is told to the user in one sentence. */

/* Shows `message` under `title` with one OK button over the browser and waits for it. */
static void FileBrowserMessage(FileBrowser *browser, const char *title, const char *message)
{
    CDialogSetTransientFor(browser->toplevel);
    CDialogAsk(title, message, nullptr, CDialogIconWarning, CDialogBtnOK, CDialogBtnOK);
    CDialogSetTransientFor(nullptr);
}

static void FileBrowserMessageFree(FileBrowser *browser, const char *title, char *message)
{
    FileBrowserMessage(browser, title, message);
    g_free(message);
}

static FileBrowserObject *FileBrowserLastSelected(FileBrowser *browser)
{
    return FileBrowserGetObject(browser, FileBrowserSelectionLastIndex(browser));
}

/* ---- New directory ---- */

static const char *FileBrowserNewDirectoryText(int error)
{
    switch (error) {
    case ENOENT:
        return "A compoent of the current location is a dangling symbolic link.";
    case ENOMEM:
        return "The system is out of memory.";
    case EACCES:
        return "You do not have sufficient permission to create a\nnew directory at this "
               "location.";
    case ENOSPC:
        return "The device is out of free space.";
    case EROFS:
        return "The current location is at a read-only filesystem.";
    case ENAMETOOLONG:
        return "The name for the new directory is too long.";
    default:
        return "Unable to create new directory.";
    }
}

/* 0 when the directory `name` was made in the location, else the error number. */
static int FileBrowserMakeDirectory(FileBrowser *browser, const char *name)
{
    const char *path = PathJoin(browser->location, name);
    if (!path)
        return ENAMETOOLONG;
    return mkdir(path, 0777) == 0 ? 0 : errno;
}

static void FileBrowserSelectCreated(FileBrowser *browser, const char *name)
{
    FileBrowserListDirectory(browser, nullptr);
    for (int i = 0; i < browser->object_count; i++) {
        if (strcmp(browser->objects[i]->name, name) != 0)
            continue;
        browser->focus_index = i;
        FileBrowserSelectionClear(browser);
        FileBrowserSelectionAppend(browser, i);
        FileBrowserScrollToObject(browser, i, 0.5f);
        return;
    }
}

/* Tries new_directory, then new_directory2 to new_directory99 while the names are taken.
 * The first failure is not examined: any of them leads on to the numbered names. */
void FileBrowserNewDirectory(GtkWidget *widget, gpointer data)
{
    (void)widget;
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!browser || !browser->location)
        return;
    FileBrowserSetBusy(browser, 1);
    g_autofree char *name = g_strdup("new_directory");
    int error = FileBrowserMakeDirectory(browser, name);
    for (int number = 2; error && number < 100; number++) {
        g_free(name);
        name = g_strdup_printf("%s%i", "new_directory", number);
        error = FileBrowserMakeDirectory(browser, name);
        if (error && error != EEXIST) {
            FileBrowserMessage(browser, "Create New Directory Failed",
                               FileBrowserNewDirectoryText(error));
            break;
        }
    }
    if (!error)
        FileBrowserSelectCreated(browser, name);
    FileBrowserSetBusy(browser, 0);
}

/* ---- The objects an operation acts on ---- */

/* Copies of the selected objects' paths and names in selection order (only the last one with
 * `last_only`), each with its lstat identity (zeros when it cannot be read): the objects array
 * may be rebuilt while a message or a prompt waits for the user. FileBrowserFreeTargets. When
 * memory runs out the user is told under the operation's `title`, and there are none. */
static FileBrowserTarget *FileBrowserSelectedTargets(FileBrowser *browser, int last_only,
                                                     const char *title, int *count)
{
    *count = 0;
    GList *first = last_only ? browser->selection_last : browser->selection;
    FileBrowserTarget *targets = g_try_new0(FileBrowserTarget, MAX(g_list_length(first), 1u));
    if (!targets) {
        FileBrowserMessage(browser, title, "The system is out of memory.");
        return nullptr;
    }
    for (GList *node = first; node; node = node->next) {
        int index = GPOINTER_TO_INT(node->data);
        FileBrowserObject *object = FileBrowserGetObject(browser, index);
        if (!object || !object->path)
            continue;
        FileBrowserTarget *target = &targets[(*count)++];
        target->path = g_strdup(object->path);
        target->name = g_strdup(object->name);
        target->index = index;
        struct stat status;
        if (lstat(object->path, &status) == 0) {
            target->device = status.st_dev;
            target->inode = status.st_ino;
        }
    }
    return targets;
}

static void FileBrowserFreeTargets(FileBrowserTarget *targets, int count)
{
    for (int i = 0; targets && i < count; i++) {
        g_free(targets[i].path);
        g_free(targets[i].name);
    }
    g_free(targets);
}

/* 1 while the object at the target's path is still the one that was remembered. */
static int FileBrowserTargetIsThere(const FileBrowserTarget *target)
{
    struct stat status;
    return lstat(target->path, &status) == 0 && status.st_dev == target->device &&
           status.st_ino == target->inode;
}

/* Hands the prompt's objects over to the caller, who frees them; the browser forgets them. */
static FileBrowserTarget *FileBrowserTakePromptTargets(FileBrowser *browser, int *count)
{
    FileBrowserTarget *targets = browser->prompt_targets;
    *count = browser->prompt_target_count;
    browser->prompt_targets = nullptr;
    browser->prompt_target_count = 0;
    return targets;
}

void FileBrowserEndPrompt(FileBrowser *browser)
{
    if (!browser)
        return;
    if (ValuePromptIsMapped() && ValuePromptGet()->data == browser)
        ValuePromptDismiss();
    int count = 0;
    FileBrowserTarget *targets = FileBrowserTakePromptTargets(browser, &count);
    FileBrowserFreeTargets(targets, count);
}

/* ---- Rename ---- */

/* Screen position of an object's top-left corner as it is drawn in the list. */
static void FileBrowserObjectOnScreen(FileBrowser *browser, FileBrowserObject *object, int *x,
                                      int *y)
{
    *x = object->x;
    *y = object->y;
    if (browser->listing_style == FileBrowserStyleVertical ||
        browser->listing_style == FileBrowserStyleDetailed)
        *y -= FileBrowserScrollOffset(browser->vscrollbar);
    if (browser->listing_style != FileBrowserStyleVertical)
        *x -= FileBrowserScrollOffset(browser->hscrollbar);
    int origin_x = 0, origin_y = 0;
    if (browser->list_area && browser->list_area->window)
        gdk_window_get_origin(browser->list_area->window, &origin_x, &origin_y);
    *x += origin_x;
    *y += origin_y;
}

/* Remembers the selected objects (the last one alone with `last_only`) and lays the value
 * prompt with `text` over the last of them; `ok` gets the typed text. Nothing is shown when
 * the last selected object cannot be read any more; `title` heads a failure's message. */
static void FileBrowserPromptOver(FileBrowser *browser, int last_only, const char *title,
                                  const char *text, ValuePromptOKFunc ok)
{
    FileBrowserObject *object = FileBrowserLastSelected(browser);
    if (!object)
        return;
    FileBrowserEndPrompt(browser);
    int count = 0;
    FileBrowserTarget *targets = FileBrowserSelectedTargets(browser, last_only, title, &count);
    if (count == 0 || !FileBrowserTargetIsThere(&targets[count - 1])) {
        FileBrowserFreeTargets(targets, count);
        return;
    }
    browser->prompt_targets = targets;
    browser->prompt_target_count = count;
    int x = 0, y = 0;
    FileBrowserObjectOnScreen(browser, object, &x, &y);
    ValuePromptSetPosition(x - 2, y - 2);
    ValuePromptMap(nullptr, text, nullptr, ValuePromptPlaceStay, MAX(object->width + 4, 100), -1, 0,
                   browser, nullptr, ok, nullptr);
}

/* The sentence for a refused rename; new string, g_free. */
static char *FileBrowserRenameText(int error, const char *old_name, const char *new_name,
                                   const char *old_path)
{
    switch (error) {
    case ENOENT:
        return g_strdup_printf("One or more directory compoents of \"%s\" or \"%s\"\nis a "
                               "dangling symbolic link.",
                               new_name, old_name);
    case ENOMEM:
        return g_strdup("The system is out of memory.");
    case EACCES:
        return g_strdup_printf("You do not have sufficient permission to rename\n\"%s\" to "
                               "\"%s\".",
                               old_name, new_name);
    case EBUSY:
        return g_strdup_printf("\"%s\" or \"%s\" is a directory that is currently in use.",
                               old_name, new_name);
    case ENOTEMPTY:
        return g_strdup_printf("\"%s\" is a non-empty directory.", new_name);
    case EEXIST:
        return g_strdup_printf("An object by the name of \"%s\" already exists.", new_name);
    case ENOTDIR:
        return g_strdup_printf("A compoent in \"%s\"\nis not a directory or \"%s\" is a "
                               "directory and\n\"%s\" exists but is not a directory.",
                               old_path, old_name, new_name);
    case EISDIR:
        return g_strdup_printf("\"%s\" is an existing directory, but \"%s\" is not a "
                               "directory.",
                               new_name, old_name);
    case EINVAL:
        return g_strdup_printf("\"%s\" contains a path prefix of \"%s\" or an attempt\nwas "
                               "made to make a directory a subdirectory of itself.",
                               new_name, old_name);
    case ENOSPC:
        return g_strdup_printf("The device that \"%s\" is on is out of free space.", old_name);
    case EROFS:
        return g_strdup_printf("The object \"%s\" is on a read-only filesystem\nand cannot be "
                               "renamed.",
                               old_name);
    case EMLINK:
        return g_strdup_printf("\"%s\" already has the maximum number of links\nto it, or it "
                               "was a directory and the directory containing\n\"%s\" has "
                               "reached the maximum number of links.",
                               old_name, new_name);
    case ENAMETOOLONG:
        return g_strdup_printf("The name \"%s\" is too long.", new_name);
    default:
        return g_strdup_printf("Unable to rename \"%s\" to \"%s\".", old_name, new_name);
    }
}

/* Renames without ever replacing an object that holds the new name, also under a race. */
static int FileBrowserRenameNoReplace(const char *old_path, const char *new_path)
{
    struct stat status;
    if (lstat(new_path, &status) == 0)
        return EEXIST;
    if (renameat2(AT_FDCWD, old_path, AT_FDCWD, new_path, RENAME_NOREPLACE) != 0)
        return errno;
    return 0;
}

/* The object keeps its place in the listing under its new name. */
static void FileBrowserRenamed(FileBrowser *browser, const FileBrowserTarget *target,
                               const char *name, char *new_path)
{
    FileBrowserObject *object = FileBrowserGetObject(browser, target->index);
    if (!object || g_strcmp0(object->path, target->path) != 0) {
        g_free(new_path);
        return;
    }
    g_free(object->name);
    g_free(object->path);
    object->name = g_strdup(name);
    object->path = new_path;
    FileBrowserReadStatus(object->path, &object->stat, &object->link_mode);
    FileBrowserMeasureObject(browser, object);
}

static void FileBrowserRenameTarget(FileBrowser *browser, const FileBrowserTarget *target,
                                    const char *name)
{
    char *new_path = g_strdup(PathJoin(browser->location, name));
    int error = new_path ? FileBrowserRenameNoReplace(target->path, new_path) : ENAMETOOLONG;
    if (error) {
        g_free(new_path);
        FileBrowserMessageFree(browser, "Rename Failed",
                               FileBrowserRenameText(error, target->name, name, target->path));
        return;
    }
    FileBrowserRenamed(browser, target, name, new_path);
}

/* The value prompt's OK of FileBrowserStartRename: renames the object the prompt was opened
 * over to `typed` in the current location, if it is still there. The prompt's text lives only
 * as long as its entry is unchanged and a message may run a loop, so it is copied first. */
static void FileBrowserRename(gpointer data, const char *typed)
{
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!browser || !typed || !*typed)
        return;
    g_autofree char *name = g_strdup(typed);
    int count = 0;
    FileBrowserTarget *targets = FileBrowserTakePromptTargets(browser, &count);
    if (strchr(name, '/')) {
        FileBrowserFreeTargets(targets, count);
        FileBrowserMessageFree(browser, "Rename Failed",
                               g_strdup_printf("The new name \"%s\" contains '%c' directory\n"
                                               "deliminators which are not allowed in an "
                                               "object's name",
                                               name, '/'));
        return;
    }
    /* Only the object the prompt was opened over, and only while it is still there. */
    if (count == 1 && g_strcmp0(name, targets[0].name) != 0 &&
        FileBrowserTargetIsThere(&targets[0]))
        FileBrowserRenameTarget(browser, &targets[0], name);
    FileBrowserFreeTargets(targets, count);
    FileBrowserDrawList(browser);
    FileBrowserUpdateNameEntry(browser);
}

void FileBrowserStartRename(GtkWidget *widget, gpointer data)
{
    (void)widget;
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!browser || ValuePromptIsMapped())
        return;
    FileBrowserObject *object = FileBrowserLastSelected(browser);
    if (object)
        FileBrowserPromptOver(browser, 1, "Rename Failed", object->name, FileBrowserRename);
}

/* ---- Change mode ---- */

static char *FileBrowserChangeModeText(int error, const char *name)
{
    switch (error) {
    case EPERM:
    case EACCES:
        return g_strdup_printf("You do not have sufficient permission to change the mode "
                               "of\n\"%s\".",
                               name);
    case ENOENT:
        return g_strdup_printf("A directory component of \"%s\" does not exist or\nis a "
                               "dangling symbolic link.",
                               name);
    case ENOMEM:
        return g_strdup("The system is out of memory.");
    case ENOTDIR:
        return g_strdup_printf("A directory component of \"%s\" is not a directory.", name);
    case EROFS:
        return g_strdup_printf("\"%s\" is located on a read-only filesystem.", name);
    case ENAMETOOLONG:
        return g_strdup_printf("The name of \"%s\" is too long.", name);
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
        return g_strdup("Changing the mode of objects is not supported on this system.");
    default:
        return g_strdup_printf("Unable to change the mode of \"%s\".", name);
    }
}

/* Reads an octal mode of one to four digits (0 to 7777); -1 for anything else. */
static int FileBrowserParseMode(const char *text)
{
    size_t length = strlen(text);
    if (length < 1 || length > 4 || strspn(text, "01234567") != length)
        return -1;
    return int(strtol(text, nullptr, 8));
}

/* Changes the mode of the object itself, never of what a symbolic link points to (Linux
 * refuses links with EOPNOTSUPP). */
static void FileBrowserChangeTargetMode(FileBrowser *browser, const FileBrowserTarget *target,
                                        mode_t mode)
{
    if (!FileBrowserTargetIsThere(target))
        return;
    if (fchmodat(AT_FDCWD, target->path, mode, AT_SYMLINK_NOFOLLOW) != 0)
        FileBrowserMessageFree(browser, "Change Mode Failed",
                               FileBrowserChangeModeText(errno, target->name));
}

/* The value prompt's OK of FileBrowserChangeMode: gives the objects selected when the prompt
 * opened, those still there, the octal mode `typed` (0 to 7777) and relists. */
static void FileBrowserApplyMode(gpointer data, const char *typed)
{
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!browser || !typed)
        return;
    g_autofree char *text = g_strdup(typed);
    int count = 0;
    FileBrowserTarget *targets = FileBrowserTakePromptTargets(browser, &count);
    int mode = FileBrowserParseMode(text);
    if (mode < 0) {
        FileBrowserFreeTargets(targets, count);
        FileBrowserMessageFree(browser, "Change Mode Failed",
                               g_strdup_printf("\"%s\" is not a mode, enter the mode as an "
                                               "octal number\nfrom 0 to 7777 (for example "
                                               "644).",
                                               text));
        return;
    }
    FileBrowserSetBusy(browser, 1);
    for (int i = 0; i < count; i++)
        FileBrowserChangeTargetMode(browser, &targets[i], mode_t(mode));
    FileBrowserFreeTargets(targets, count);
    FileBrowserRefresh(nullptr, browser);
    FileBrowserSetBusy(browser, 0);
}

/* Opens the value prompt over the last selected object with its own permission bits (those of
 * a symbolic link itself, not of its target) in octal. */
void FileBrowserChangeMode(GtkWidget *widget, gpointer data)
{
    (void)widget;
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!browser || ValuePromptIsMapped())
        return;
    FileBrowserObject *object = FileBrowserLastSelected(browser);
    struct stat status;
    if (!object || !object->path || lstat(object->path, &status) != 0)
        return;
    char text[8];
    g_snprintf(text, sizeof text, "%o", unsigned(status.st_mode & 07777));
    FileBrowserPromptOver(browser, 0, "Change Mode Failed", text, FileBrowserApplyMode);
}

/* ---- Delete ---- */

static const char *FileBrowserRemoveDirectoryFormat(int error)
{
    switch (error) {
    case EPERM:
        return "The filesystem that the directory \"%s\" is on does\nnot permit the removal of "
               "directory objects.";
    case ENOENT:
        return "A directory compoent of \"%s\" does not exist or\nis a dangling symbolic link.";
    case ENOMEM:
        return "The system is out of memory.";
    case EACCES:
        return "You do not have sufficient permission to delete \"%s\".";
    case EBUSY:
        return "The directory \"%s\" is currently in use and\ncannot be deleted.";
    case EROFS:
        return "\"%s\" is located on a read-only filesystem.";
    case ENAMETOOLONG:
        return "The name of \"%s\" is too long.";
    case ENOTEMPTY:
        return "The directory \"%s\" is not empty, you must\nmake sure that the directory is "
               "empty before you can delete it.";
    default:
        return "Unable to delete \"%s\".";
    }
}

static const char *FileBrowserRemoveFormat(int error)
{
    switch (error) {
    case EPERM:
    case EACCES:
        return "You do not have sufficient permission to delete \"%s\".";
    case ENOENT:
        return "A directory compoent of \"%s\" does not exist or\nis a dangling symbolic link.";
    case EIO:
        return "An I/O error occured while attempting to delete \"%s\".";
    case ENOMEM:
        return "The system is out of memory.";
    case ENOTDIR:
        return "A directory compoent of \"%s\" is not a directory.";
    case EROFS:
        return "\"%s\" is located on a read-only filesystem.";
    case ENAMETOOLONG:
        return "The name of \"%s\" is too long.";
    default:
        return "Unable to delete \"%s\".";
    }
}

/* Removes one object: a directory (by lstat, so never through a link) with rmdir, anything
 * else, a symbolic link included, with unlink. */
static void FileBrowserRemove(FileBrowser *browser, const FileBrowserTarget &target)
{
    struct stat status;
    int directory = lstat(target.path, &status) == 0 && S_ISDIR(status.st_mode);
    if ((directory ? rmdir(target.path) : unlink(target.path)) == 0)
        return;
    const char *format =
        directory ? FileBrowserRemoveDirectoryFormat(errno) : FileBrowserRemoveFormat(errno);
    char *message = g_strdup_printf(format, target.name ? target.name : "");
    FileBrowserMessageFree(browser, "Delete Failed", message);
}

static char *FileBrowserDeleteQuestion(FileBrowser *browser)
{
    int count = int(g_list_length(browser->selection));
    if (count != 1)
        return g_strdup_printf("Delete %i selected objects?\n", count);
    FileBrowserObject *object =
        FileBrowserGetObject(browser, FileBrowserSelectionLastIndex(browser));
    if (!object || !object->name)
        return g_strdup("Are you sure you want to delete this (unnamed) object?");
    return g_strdup_printf("Are you sure you want to delete \"%s\"?", object->name);
}

static int FileBrowserConfirmDelete(FileBrowser *browser)
{
    g_autofree char *question = FileBrowserDeleteQuestion(browser);
    CDialogSetTransientFor(browser->toplevel);
    int response = CDialogAskWithImage("Confirm Delete", question, nullptr, fb_delete_question_xpm,
                                       CDialogBtnYes | CDialogBtnNo, CDialogBtnNo);
    CDialogSetTransientFor(nullptr);
    return response == CDialogResponseYes;
}

void FileBrowserDelete(GtkWidget *widget, gpointer data)
{
    (void)widget;
    FileBrowser *browser = static_cast<FileBrowser *>(data);
    if (!browser || CDialogIsRunning() || !browser->selection)
        return;
    FileBrowserSetBusy(browser, 1);
    if (FileBrowserConfirmDelete(browser)) {
        int count = 0;
        FileBrowserTarget *targets =
            FileBrowserSelectedTargets(browser, 0, "Delete Failed", &count);
        for (int i = 0; i < count; i++)
            FileBrowserRemove(browser, targets[i]);
        FileBrowserFreeTargets(targets, count);
        FileBrowserRefresh(nullptr, browser);
    }
    FileBrowserSetBusy(browser, 0);
}
