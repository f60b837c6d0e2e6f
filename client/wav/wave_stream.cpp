#include "client/wav/wave_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

struct WaveStream {
    int fd; /* -1 for a block of memory */
    GBytes *bytes;
    const guint8 *data;
    uint64_t size;
    uint64_t position;
};

/* A FIFO or a device would block an ordinary open until a writer or the hardware answers,
 * so the path is opened without waiting and anything but a regular file is let go at once. */
WaveStream *WaveStreamOpenFile(const char *path)
{
    if (!path || !*path)
        return nullptr;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return nullptr;
    }
    WaveStream *stream = g_new0(WaveStream, 1);
    stream->fd = fd;
    stream->size = uint64_t(status.st_size);
    return stream;
}

WaveStream *WaveStreamOpenBytes(GBytes *bytes)
{
    if (!bytes)
        return nullptr;
    WaveStream *stream = g_new0(WaveStream, 1);
    stream->fd = -1;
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
    if (stream->fd >= 0)
        close(stream->fd);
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
    stream->position = offset;
    return true;
}

/* Reads at the stream's own position with pread, so no seek is ever out of step. */
static size_t WaveStreamReadFile(WaveStream *stream, guint8 *destination, size_t count)
{
    size_t got = 0;
    while (got < count) {
        ssize_t step =
            pread(stream->fd, destination + got, count - got, off_t(stream->position + got));
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            break;
        got += size_t(step);
    }
    return got;
}

size_t WaveStreamRead(WaveStream *stream, void *destination, size_t count)
{
    if (!stream || !destination || stream->position >= stream->size)
        return 0;
    uint64_t left = stream->size - stream->position;
    if (count > left)
        count = size_t(left);
    size_t got = count;
    if (stream->fd >= 0)
        got = WaveStreamReadFile(stream, static_cast<guint8 *>(destination), count);
    else
        memcpy(destination, stream->data + stream->position, count);
    stream->position += got;
    return got;
}

bool WaveStreamReadAll(WaveStream *stream, void *destination, size_t count)
{
    return WaveStreamRead(stream, destination, count) == count;
}
