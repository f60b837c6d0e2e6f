/*
 * Builds the path /brelvo/<type>/<name> and looks it up among the registered GResources; an empty
 * resource's reference is dropped before null is returned.
 */
#include "platform/resources.h"

#include <gio/gio.h>

GBytes *PlatformResourceLookup(const char *type, const char *name)
{
    if (!type || !name || !*type || !*name)
        return nullptr;
    g_autofree char *path = g_strdup_printf("/brelvo/%s/%s", type, name);
    GBytes *bytes = g_resources_lookup_data(path, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (bytes && g_bytes_get_size(bytes) == 0) {
        g_bytes_unref(bytes);
        return nullptr;
    }
    return bytes;
}
