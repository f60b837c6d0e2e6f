#include "client/wav/wave_stream.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

struct WaveStream {
    FILE *fp;
    GBytes *bytes;
    const guint8 *data;
    uint64_t size;
    uint64_t position;
};

WaveStream *WaveStreamOpenFile(const char *path)
{
    if (!path || !*path)
        return nullptr;
    FILE *fp = fopen(path, "rb");
    if (!fp)
        return nullptr;
    struct stat status;
    if (fstat(fileno(fp), &status) != 0 || !S_ISREG(status.st_mode)) {
        fclose(fp);
        return nullptr;
    }
    WaveStream *stream = g_new0(WaveStream, 1);
    stream->fp = fp;
    stream->size = uint64_t(status.st_size);
    return stream;
}

WaveStream *WaveStreamOpenBytes(GBytes *bytes)
{
    if (!bytes)
        return nullptr;
    WaveStream *stream = g_new0(WaveStream, 1);
    stream->bytes = g_bytes_ref(bytes);
    gsize size = 0;
    stream->data = static_cast<const guint8 *>(g_bytes_get_data(bytes, &size));
    stream->size = size;
    return stream;
}

void WaveStreamClose(WaveStream *stream)
{
    if (!stream)
        return;
    if (stream->fp)
        fclose(stream->fp);
    if (stream->bytes)
        g_bytes_unref(stream->bytes);
    g_free(stream);
}

uint64_t WaveStreamSize(const WaveStream *stream)
{
    return stream ? stream->size : 0;
}

uint64_t WaveStreamTell(const WaveStream *stream)
{
    return stream ? stream->position : 0;
}

bool WaveStreamSeek(WaveStream *stream, uint64_t offset)
{
    if (!stream || offset > stream->size)
        return false;
    if (stream->fp && fseeko(stream->fp, off_t(offset), SEEK_SET) != 0)
        return false;
    stream->position = offset;
    return true;
}

size_t WaveStreamRead(WaveStream *stream, void *destination, size_t count)
{
    if (!stream || !destination || stream->position >= stream->size)
        return 0;
    uint64_t left = stream->size - stream->position;
    if (count > left)
        count = size_t(left);
    size_t got;
    if (stream->fp) {
        got = fread(destination, 1, count, stream->fp);
    } else {
        memcpy(destination, stream->data + stream->position, count);
        got = count;
    }
    stream->position += got;
    return got;
}

bool WaveStreamReadAll(WaveStream *stream, void *destination, size_t count)
{
    return WaveStreamRead(stream, destination, count) == count;
}
