#pragma once

/* Path, directory-listing and string-list helpers in POSIX notation: '/' is the separator
 * and the root, which is its own parent. String lists are g_malloc'ed arrays of g_malloc'ed
 * strings with a separate count; release them with StrListFree. */

int PathIsAbsolute(const char *path);
int PathIsDirectory(const char *path);

/* Enters `dir` (the working directory stays there) and lists every entry name, "." and ".."
 * included, null-terminated; null when the directory cannot be entered or listed. */
char **PathListEntries(const char *dir, int *count);

/* Both return a pointer into their own static PATH_MAX buffer, or null when an argument is
 * null or the result would not fit. */
const char *PathJoin(const char *dir, const char *name);
const char *PathParent(const char *path);

char **StrSplitArgs(const char *line, int *count);
char **StrSplit(const char *text, char delimiter, int *count);
int StrHasPrefixNoCase(const char *text, const char *prefix);
char *StrAppend(char *string, const char *text);
char *StrCopy(const char *string);
/* The `count` strings joined with `delimiter` between them, "" for none. New string, g_free;
 * null when memory runs out. */
char *StrJoin(const char *const *list, int count, char delimiter);
char **StrListSort(char **list, int count);
void StrListFree(char **list, int count);
