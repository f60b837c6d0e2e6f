/*
 * Judges a sound object by its path alone, without opening the file, and answers attribute queries
 * with a cleared record. Classification first cuts the path down to its file name, so a dot in a
 * directory name is not taken for an extension.
 */
#include "client/sound_client_private.h"

#include <string.h>

/* The file name is what follows the last '/'; only a path without any '/' is split at its
 * last '\\'. */
static const char *SoundClientFileName(const char *path)
{
    const char *slash = strrchr(path, '/');
    if (!slash)
        slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

int SoundClientClassify(const char *path)
{
    if (!path)
        return -1;
    // "/a.wav/tune" has no dot in its file name and gives -1, while "tune.ogg" has an unlisted
    // extension and gives SoundFormatNone.
    const char *extension = strrchr(SoundClientFileName(path), '.');
    if (!extension)
        return -1;
    if (!SoundClientNameDiffers(extension, ".wav"))
        return SoundFormatDsp;
    if (!SoundClientNameDiffers(extension, ".mid") || !SoundClientNameDiffers(extension, ".midi"))
        return SoundFormatMidi;
    return SoundFormatNone;
}

int SoundClientGetObjectAttributes(SoundConnection *connection, const char *path,
                                   SoundObjectAttributes *attributes)
{
    if (!connection || !path || !attributes)
        return -1;
    memset(attributes, 0, sizeof *attributes);
    return 0;
}
