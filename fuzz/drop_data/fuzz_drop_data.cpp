/* Fuzz target: the paths found in dropped data. The first byte picks the kind of data (odd: a
 * text/uri-list, even: text/plain or STRING items); the rest is the data as it arrived. */

#include "toolkit/dnd.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    int count = -1;
    char **paths = GUIDNDFilePaths(data + 1, int(size - 1), data[0] & 1, &count);
    if (count < 0 || (count > 0 && !paths))
        abort();
    for (int i = 0; i < count; i++) {
        /* Every path is absolute and was made from the input's own bytes. */
        if (!paths[i] || paths[i][0] != '/' || strlen(paths[i]) > size)
            abort();
    }
    if (paths && paths[count])
        abort();
    g_strfreev(paths);
    return 0;
}
