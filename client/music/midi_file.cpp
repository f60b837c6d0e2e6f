#include "client/music/midi_file.h"

#include <cstring>

namespace {

constexpr gsize kChunkHeader = 8;
constexpr gsize kHeaderData = 6;

/* A bounded reader over one chunk's bytes. */
struct MidiCursor {
    const guint8 *data;
    gsize size;
    gsize pos;
};

guint32 MidiFileRead32(const guint8 *p)
{
    return (guint32(p[0]) << 24) | (guint32(p[1]) << 16) | (guint32(p[2]) << 8) | guint32(p[3]);
}

guint16 MidiFileRead16(const guint8 *p)
{
    return guint16((p[0] << 8) | p[1]);
}

void MidiFilePut16(guint8 *p, guint16 value)
{
    p[0] = guint8(value >> 8);
    p[1] = guint8(value);
}

bool MidiCursorSkip(MidiCursor &cursor, gsize count)
{
    if (count > cursor.size - cursor.pos)
        return false;
    cursor.pos += count;
    return true;
}

bool MidiCursorByte(MidiCursor &cursor, guint8 *byte)
{
    if (cursor.pos >= cursor.size)
        return false;
    *byte = cursor.data[cursor.pos++];
    return true;
}

/* Variable-length quantities have at most four bytes. */
bool MidiCursorVarLen(MidiCursor &cursor, guint32 *value)
{
    guint32 result = 0;
    for (int i = 0; i < 4; i++) {
        guint8 byte;
        if (!MidiCursorByte(cursor, &byte))
            return false;
        result = (result << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) {
            *value = result;
            return true;
        }
    }
    return false;
}

/* Data bytes that follow a channel message's status byte. */
gsize MidiFileChannelDataBytes(guint8 status)
{
    guint8 kind = status & 0xf0;
    return (kind == 0xc0 || kind == 0xd0) ? 1 : 2;
}

/* The length the synthesiser insists on for a meta event type, or -1 when any will do. */
int MidiFileMetaLength(guint8 type)
{
    switch (type) {
    case 0x2f: /* end of track */
        return 0;
    case 0x51: /* tempo */
        return 3;
    case 0x54: /* SMPTE offset */
        return 5;
    case 0x58: /* time signature */
        return 4;
    case 0x59: /* key signature */
        return 2;
    default:
        return -1;
    }
}

MidiFileVerdict MidiFileMetaEvent(MidiCursor &cursor)
{
    guint8 type;
    guint32 length;
    if (!MidiCursorByte(cursor, &type) || !MidiCursorVarLen(cursor, &length) ||
        !MidiCursorSkip(cursor, length))
        return MidiFileNotStandard;
    int wanted = MidiFileMetaLength(type);
    return wanted >= 0 && guint32(wanted) != length ? MidiFileUnplayable : MidiFilePlayable;
}

/* Checks one event; `running` holds the running status (0 when there is none). */
MidiFileVerdict MidiFileEvent(MidiCursor &cursor, guint8 *running)
{
    guint32 delta, length;
    guint8 status;
    if (!MidiCursorVarLen(cursor, &delta) || !MidiCursorByte(cursor, &status))
        return MidiFileNotStandard;
    if (status == 0xff)
        return MidiFileMetaEvent(cursor);
    if (status == 0xf0 || status == 0xf7) {
        *running = 0;
        return MidiCursorVarLen(cursor, &length) && MidiCursorSkip(cursor, length)
                   ? MidiFilePlayable
                   : MidiFileNotStandard;
    }
    if (status >= 0xf0)
        return MidiFileNotStandard;
    gsize data_bytes;
    if (status & 0x80) {
        *running = status;
        data_bytes = MidiFileChannelDataBytes(status);
    } else {
        if (!*running)
            return MidiFileNotStandard;
        data_bytes = MidiFileChannelDataBytes(*running) - 1;
    }
    return MidiCursorSkip(cursor, data_bytes) ? MidiFilePlayable : MidiFileNotStandard;
}

/* The worst verdict of the track's events. */
MidiFileVerdict MidiFileTrack(const guint8 *data, gsize size)
{
    MidiCursor cursor = {data, size, 0};
    guint8 running = 0;
    MidiFileVerdict verdict = MidiFilePlayable;
    while (cursor.pos < cursor.size) {
        MidiFileVerdict event = MidiFileEvent(cursor, &running);
        if (event == MidiFileNotStandard)
            return event;
        if (event == MidiFileUnplayable)
            verdict = event;
    }
    return verdict;
}

/* The declared track count from a whole, well-formed header; 0 when there is none. */
int MidiFileHeader(const guint8 *data, gsize size, guint32 *header_length)
{
    if (size < kChunkHeader + kHeaderData || memcmp(data, "MThd", 4) != 0)
        return 0;
    *header_length = MidiFileRead32(data + 4);
    if (*header_length < kHeaderData || *header_length > size - kChunkHeader)
        return 0;
    guint16 format = MidiFileRead16(data + 8);
    guint16 division = MidiFileRead16(data + 12);
    return format <= 2 && division != 0 ? MidiFileRead16(data + 10) : 0;
}

bool MidiFileChunkIdIsAscii(const guint8 *id)
{
    return !((id[0] | id[1] | id[2] | id[3]) & 0x80);
}

/* One whole track found by the scan: where its chunk starts and how long it is. */
struct MidiTrackSpan {
    gsize start;
    gsize length; /* header included */
};

/* The whole tracks found by the scan, in a list sized once for all it can hold. */
struct MidiTrackList {
    MidiTrackSpan *spans;
    int count;
    int room;
};

/* A list for `declared` tracks, or for as many chunk headers as the `left` bytes can hold when
 * that is fewer. Free `spans` with g_free. */
MidiTrackList MidiTrackListNew(int declared, gsize left)
{
    gsize fit = left / kChunkHeader;
    int room = fit < gsize(declared) ? int(fit) : declared;
    return {g_new0(MidiTrackSpan, room), 0, room};
}

/* Collects the whole tracks after the header (at most the list's room); their worst verdict. */
MidiFileVerdict MidiFileScan(const guint8 *data, gsize size, gsize pos, MidiTrackList *tracks)
{
    MidiFileVerdict verdict = MidiFilePlayable;
    while (size - pos >= kChunkHeader && tracks->count < tracks->room) {
        const guint8 *chunk = data + pos;
        guint32 length = MidiFileRead32(chunk + 4);
        if (!MidiFileChunkIdIsAscii(chunk) || length > size - pos - kChunkHeader)
            break;
        if (memcmp(chunk, "MTrk", 4) == 0) {
            MidiFileVerdict track = MidiFileTrack(chunk + kChunkHeader, length);
            if (track == MidiFileNotStandard)
                return track;
            if (track == MidiFileUnplayable)
                verdict = track;
            tracks->spans[tracks->count++] = {pos, kChunkHeader + length};
        }
        pos += kChunkHeader + length;
    }
    return verdict;
}

guint8 *MidiFileCopy(const guint8 *data, const MidiTrackList &tracks, gsize *out_size)
{
    gsize total = kChunkHeader + kHeaderData;
    for (int i = 0; i < tracks.count; i++)
        total += tracks.spans[i].length;
    auto *copy = static_cast<guint8 *>(g_try_malloc(total));
    if (!copy)
        return nullptr;
    memcpy(copy, "MThd\0\0\0\6", kChunkHeader);
    memcpy(copy + 8, data + 8, 2);
    MidiFilePut16(copy + 10, guint16(tracks.count));
    memcpy(copy + 12, data + 12, 2);
    gsize pos = kChunkHeader + kHeaderData;
    for (int i = 0; i < tracks.count; i++) {
        const MidiTrackSpan &span = tracks.spans[i];
        memcpy(copy + pos, data + span.start, span.length);
        pos += span.length;
    }
    *out_size = total;
    return copy;
}

} // namespace

MidiFileVerdict MidiFileTidy(const guint8 *data, gsize size, guint8 **out, gsize *out_size)
{
    if (out)
        *out = nullptr;
    guint32 header_length = 0;
    int declared = data ? MidiFileHeader(data, size, &header_length) : 0;
    if (!out || !out_size || declared == 0)
        return MidiFileNotStandard;
    gsize pos = kChunkHeader + header_length;
    MidiTrackList tracks = MidiTrackListNew(declared, size - pos);
    MidiFileVerdict verdict = MidiFileScan(data, size, pos, &tracks);
    if (verdict != MidiFileNotStandard && tracks.count == 0)
        verdict = MidiFileNotStandard;
    if (verdict == MidiFilePlayable && ((data[12] & 0x80) || tracks.count > kMidiFileMaxTracks))
        verdict = MidiFileUnplayable;
    if (verdict == MidiFilePlayable)
        *out = MidiFileCopy(data, tracks, out_size);
    g_free(tracks.spans);
    return verdict;
}
