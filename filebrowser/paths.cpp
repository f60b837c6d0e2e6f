/*
 * Answers questions about paths, reads directories, and splits, joins and sorts strings for
 * callers. Word lists are heap arrays of separately allocated strings, grown through one append
 * helper and released by StrListFree with their count. Joined and parent paths come back in static
 * buffers instead, so callers must not free them. Allocation goes through the g_try_ calls, which
 * return null when memory runs out, and the functions pass that on as a null result.
 */
#include "filebrowser/paths.h"

#include "platform/grow_array.h"

#include <dirent.h>
#include <glib.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

// Each buffer holds its function's latest result until that function stores another; having two
// lets a parent path survive a later PathJoin.
static char path_join_buffer[PATH_MAX];
static char path_parent_buffer[PATH_MAX];

/* Appends a copy of `length` bytes of `start` to the list; false when memory runs out, and
 * then the list is left as it was. */
static bool StrListAppend(char ***list, int *count, const char *start, size_t length)
{
    char *word = static_cast<char *>(g_try_malloc(length + 1));
    if (!word)
        return false;
    memcpy(word, start, length);
    word[length] = '\0';
    if (GrowArrayAppend(list, count, word))
        return true;
    // The word never entered the list, so it must be freed here.
    g_free(word);
    return false;
}

/* As StrListAppend, but a failure drops the whole list (freed, null, count 0): a split gives
 * all its words or none. */
static bool StrListAppendOrDrop(char ***list, int *count, const char *start, size_t length)
{
    if (StrListAppend(list, count, start, length))
        return true;
    StrListFree(*list, *count);
    *list = nullptr;
    *count = 0;
    return false;
}

static bool StrIsBlank(char c)
{
    return c == ' ' || c == '\t';
}

int PathIsAbsolute(const char *path)
{
    if (!path)
        return 0;
    // Leading blanks are skipped, so "  /tmp" counts as absolute here, while PathJoin looks at the
    // very first byte.
    while (StrIsBlank(*path))
        path++;
    return *path == '/';
}

int PathIsDirectory(const char *path)
{
    struct stat st;
    if (!path || stat(path, &st) != 0)
        return 0;
    // stat follows symbolic links, so a link to a directory gives 1.
    return S_ISDIR(st.st_mode) ? 1 : 0;
}

char **PathListEntries(const char *dir, int *count)
{
    if (count)
        *count = 0;
    // This moves the whole process into `dir` and leaves it there; relative paths used afterwards
    // resolve against it.
    if (!dir || chdir(dir) != 0)
        return nullptr;
    DIR *stream = opendir(".");
    if (!stream)
        return nullptr;
    char **list = nullptr;
    int n = 0;
    bool ok = true;
    struct dirent *entry;
    // Names are kept in readdir order, including "." and "..".
    while (ok && (entry = readdir(stream)))
        ok = StrListAppend(&list, &n, entry->d_name, strlen(entry->d_name));
    closedir(stream);
    // The closing null is appended through a separate counter, so `n` still counts just the names,
    // both for the caller and for the cleanup below.
    int slots = n;
    char *end = nullptr;
    if (!ok || !GrowArrayAppend(&list, &slots, end)) {
        StrListFree(list, n);
        return nullptr;
    }
    if (count)
        *count = n;
    return list;
}

const char *PathJoin(const char *dir, const char *name)
{
    /* The root is a real directory here, so no argument stands in for it. */
    if (!dir || !name || dir == name)
        return nullptr;
    /* Built aside first: either argument may be a previous result in the buffer. */
    char joined[PATH_MAX];
    size_t length;
    // An absolute name replaces `dir` altogether.
    if (name[0] == '/') {
        length = strlen(name);
        if (length >= sizeof(joined))
            return nullptr;
        memcpy(joined, name, length + 1);
    } else {
        size_t dir_length = strlen(dir), name_length = strlen(name);
        // A slash is added only where needed: "/usr" and "bin" need 4 + 1 + 3 = 8 bytes plus the
        // terminator, while "/" or an empty `dir` gets none.
        bool slash = dir_length > 0 && dir[dir_length - 1] != '/';
        length = dir_length + (slash ? 1 : 0) + name_length;
        if (length >= sizeof(joined))
            return nullptr;
        memcpy(joined, dir, dir_length);
        if (slash)
            joined[dir_length] = '/';
        memcpy(joined + dir_length + (slash ? 1 : 0), name, name_length + 1);
    }
    if (length == 0)
        memcpy(joined, "/", 2);
    memcpy(path_join_buffer, joined, strlen(joined) + 1);
    return path_join_buffer;
}

const char *PathParent(const char *path)
{
    if (!path)
        return nullptr;
    size_t length = strlen(path);
    if (length >= sizeof(path_parent_buffer))
        return nullptr;
    char *buffer = path_parent_buffer;
    // `path` may be an earlier result in this same buffer, so the copy must allow overlap.
    memmove(buffer, path, length + 1);
    if (!strchr(buffer, '/'))
        return buffer;
    // Trailing slashes are cut one per pass before the last component goes: "/usr/lib/" becomes
    // "/usr/lib", then "/usr". A slash at the very start is kept, so "/usr" gives "/".
    for (;;) {
        char *slash = strrchr(buffer, '/');
        if (!slash)
            return buffer;
        if (slash == buffer) {
            buffer[1] = '\0';
            return buffer;
        }
        if (slash[1] != '\0') {
            *slash = '\0';
            return buffer;
        }
        *slash = '\0';
    }
}

char **StrSplitArgs(const char *line, int *count)
{
    if (!line)
        return nullptr;
    char **list = nullptr;
    int n = 0;
    const char *p = line;
    while (*p) {
        while (StrIsBlank(*p))
            p++;
        const char *start = p;
        while (*p && !StrIsBlank(*p))
            p++;
        // On failure the list is already null and `n` is 0, so leaving the loop reports an empty
        // result.
        if (!StrListAppendOrDrop(&list, &n, start, p - start))
            break;
    }
    if (count)
        *count = n;
    return list;
}

char **StrSplit(const char *text, char delimiter, int *count)
{
    if (!text)
        return nullptr;
    char **list = nullptr;
    int n = 0;
    const char *p = text;
    while (*p) {
        const char *end = p;
        while (*end && *end != delimiter)
            end++;
        // Adjacent delimiters give an empty word: "a,,b" yields "a", "" and "b". A final delimiter
        // adds none, as the loop ends at the terminator.
        if (!StrListAppendOrDrop(&list, &n, p, end - p))
            break;
        if (!*end)
            break;
        p = end + 1;
    }
    if (count)
        *count = n;
    return list;
}

int StrHasPrefixNoCase(const char *text, const char *prefix)
{
    if (!text || !prefix || !*prefix)
        return 0;
    // A text shorter than the prefix fails at its terminator, so nothing is read past it. The
    // casts keep bytes above 127 from reaching toupper as negative values.
    for (; *prefix; text++, prefix++)
        if (toupper(static_cast<unsigned char>(*text)) !=
            toupper(static_cast<unsigned char>(*prefix)))
            return 0;
    return 1;
}

char *StrAppend(char *string, const char *text)
{
    if (!text)
        return string;
    size_t length = string ? strlen(string) : 0, added = strlen(text);
    // The block may move, so `text` must not point into `string`, and the caller must use the
    // returned pointer. If this fails, the old string stays allocated.
    char *grown = static_cast<char *>(g_try_realloc(string, length + added + 1));
    if (!grown)
        return nullptr;
    memcpy(grown + length, text, added + 1);
    return grown;
}

char *StrCopy(const char *string)
{
    if (!string)
        return nullptr;
    size_t length = strlen(string);
    char *copy = static_cast<char *>(g_try_malloc(length + 1));
    if (copy)
        memcpy(copy, string, length + 1);
    return copy;
}

char *StrJoin(const char *const *list, int count, char delimiter)
{
    // Starts at 1 for the terminator; "ab" and "c" need 1 + 2 + 2 = 5 bytes. A null list or zero
    // count gives an empty string.
    size_t total = 1;
    for (int i = 0; list && i < count; i++)
        total += strlen(list[i]) + (i > 0);
    char *text = static_cast<char *>(g_try_malloc(total));
    if (!text)
        return nullptr;
    char *at = text;
    *at = '\0';
    for (int i = 0; list && i < count; i++) {
        if (i > 0)
            *at++ = delimiter;
        // g_stpcpy returns the address of the terminator it wrote, which the next delimiter
        // overwrites.
        at = g_stpcpy(at, list[i]);
    }
    return text;
}

static int StrCompareBytes(const void *a, const void *b)
{
    const char *left = *static_cast<char *const *>(a);
    const char *right = *static_cast<char *const *>(b);
    // Null entries sort first, and two nulls compare equal.
    if (!left || !right)
        return (left != nullptr) - (right != nullptr);
    /* strcmp compares as unsigned char. */
    return strcmp(left, right);
}

char **StrListSort(char **list, int count)
{
    if (!list || count <= 0)
        return nullptr;
    // Sorts in place, so the returned pointer is the caller's own list.
    qsort(list, count, sizeof(char *), StrCompareBytes);
    return list;
}

void StrListFree(char **list, int count)
{
    if (!list)
        return;
    // `count` must cover just the strings; a closing null slot goes with the array itself.
    for (int i = 0; i < count; i++)
        g_free(list[i]);
    g_free(list);
}
