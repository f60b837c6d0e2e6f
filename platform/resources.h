#pragma once

/* Sounds and other data compiled into the program as GResources under /brelvo/<TYPE>/<NAME>. */

#include <glib.h>

/* The embedded data `name` of `type` (for example "WAVE"), or null when there is none or it
 * is empty. The caller releases it with g_bytes_unref. */
GBytes *PlatformResourceLookup(const char *type, const char *name);
