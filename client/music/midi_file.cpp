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

/* Checks one event; `running` holds the running status (0 when there is none). */
bool MidiFileEventIsValid(MidiCursor &cursor, guint8 *running)
{
    guint32 delta, length;
    guint8 status;
    if (!MidiCursorVarLen(cursor, &delta) || !MidiCursorByte(cursor, &status))
        return false;
    if (status == 0xff) {
        guint8 type;
        return MidiCursorByte(cursor, &type) && MidiCursorVarLen(cursor, &length) &&
               MidiCursorSkip(cursor, length);
    }
    if (status == 0xf0 || status == 0xf7) {
        *running = 0;
        return MidiCursorVarLen(cursor, &length) && MidiCursorSkip(cursor, length);
    }
    if (status >= 0xf0)
        return false;
    gsize data_bytes;
    if (status & 0x80) {
        *running = status;
        data_bytes = MidiFileChannelDataBytes(status);
    } else {
        if (!*running)
            return false;
        data_bytes = MidiFileChannelDataBytes(*running) - 1;
    }
    return MidiCursorSkip(cursor, data_bytes);
}

bool MidiFileTrackIsValid(const guint8 *data, gsize size)
{
    MidiCursor cursor = {data, size, 0};
    guint8 running = 0;
    while (cursor.pos < cursor.size) {
        if (!MidiFileEventIsValid(cursor, &running))
            return false;
    }
    return true;
}

bool MidiFileHeaderIsValid(const guint8 *data, gsize size, guint32 *header_length, int *tracks)
{
    if (size < kChunkHeader + kHeaderData || memcmp(data, "MThd", 4) != 0)
        return false;
    *header_length = MidiFileRead32(data + 4);
    if (*header_length < kHeaderData || *header_length > size - kChunkHeader)
        return false;
    guint16 format = MidiFileRead16(data + 8);
    *tracks = MidiFileRead16(data + 10);
    guint16 division = MidiFileRead16(data + 12);
    return format <= 2 && *tracks > 0 && division != 0;
}

} // namespace

bool MidiFileIsStandard(const guint8 *data, gsize size)
{
    guint32 header_length;
    int tracks;
    if (!data || !MidiFileHeaderIsValid(data, size, &header_length, &tracks))
        return false;
    int found = 0;
    gsize pos = kChunkHeader + header_length;
    while (size - pos >= kChunkHeader) {
        guint32 length = MidiFileRead32(data + pos + 4);
        if (length > size - pos - kChunkHeader)
            return false;
        const guint8 *body = data + pos + kChunkHeader;
        if (memcmp(data + pos, "MTrk", 4) == 0) {
            if (!MidiFileTrackIsValid(body, length))
                return false;
            found++;
        }
        pos += kChunkHeader + length;
    }
    return found >= tracks;
}
