#pragma once

#include <glib.h>

#include <limits>
#include <stddef.h>

/* Grows the GLib-allocated `*array` of `*count` elements by one slot, stores `item` in it and
 * counts it. False when memory runs out or the count cannot grow; `*array` and `*count` are
 * then left exactly as they were, so the caller still owns `item` and every element. */
template <typename T> bool GrowArrayAppend(T **array, int *count, T item)
{
    if (*count < 0 || *count == std::numeric_limits<int>::max() ||
        size_t(*count) >= G_MAXSIZE / sizeof(T) - 1)
        return false;
    void *grown = g_try_realloc(*array, sizeof(T) * (size_t(*count) + 1));
    if (!grown)
        return false;
    *array = static_cast<T *>(grown);
    (*array)[(*count)++] = item;
    return true;
}
