"""Writes seed MIDI files for the fuzz target into the folder given: plain files and the
quirks of real ones (bytes after the last track, an alien chunk, a long header, missing or
cut tracks, running status, SysEx, meta events of odd lengths, SMPTE division)."""
import os
import sys


def chunk(tag, body):
    return tag + len(body).to_bytes(4, "big") + body


def header(fmt, tracks, division=480, extra=b""):
    return chunk(b"MThd", fmt.to_bytes(2, "big") + tracks.to_bytes(2, "big")
                 + division.to_bytes(2, "big") + extra)


NOTE = bytes([0x00, 0xC0, 73, 0x00, 0x90, 69, 100, 0x83, 0x60, 0x80, 69, 0, 0x00, 0xFF, 0x2F, 0])
RUNNING = bytes([0x00, 0x90, 60, 100, 0x10, 64, 100, 0x10, 60, 0, 0x00, 64, 0, 0x00, 0xFF, 0x2F, 0])
SYSEX = bytes([0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x00, 0xF7, 0x01, 0xF7,
               0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8,
               0x00, 0xFF, 0x59, 0x02, 0, 0, 0x00, 0xFF, 0x01, 0x03, 0x61, 0x62, 0x63,
               0x00, 0xB0, 7, 100, 0x00, 0xE0, 0, 64, 0x00, 0xFF, 0x2F, 0])

SEEDS = {
    "plain.mid": header(0, 1) + chunk(b"MTrk", NOTE),
    "format1.mid": header(1, 2) + chunk(b"MTrk", SYSEX) + chunk(b"MTrk", RUNNING),
    "trailing.mid": header(0, 1) + chunk(b"MTrk", NOTE) + bytes(range(0x80, 0xC0)),
    "alien.mid": header(1, 2) + chunk(b"MTrk", SYSEX) + chunk(b"XFIH", b"\x01\x02\x03")
    + chunk(b"MTrk", NOTE),
    "long_header.mid": header(0, 1, extra=b"\xAA\xBB") + chunk(b"MTrk", NOTE),
    "missing_tracks.mid": header(1, 5) + chunk(b"MTrk", NOTE),
    "cut_track.mid": header(1, 2) + chunk(b"MTrk", NOTE) + b"MTrk\x00\x00\x10\x00\x00\x90",
    "smpte.mid": header(0, 1, division=0xE728) + chunk(b"MTrk", NOTE),
    "tempo0.mid": header(0, 1) + chunk(b"MTrk", bytes([0x00, 0xFF, 0x51, 0x00]) + NOTE),
}

for name, data in SEEDS.items():
    with open(os.path.join(sys.argv[1], name), "wb") as out:
        out.write(data)
