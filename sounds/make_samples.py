#!/usr/bin/env python3
"""Writes Brelvo's sample sounds into a folder:

  tone-440-8bit-mono.wav      440 Hz, 8-bit unsigned, mono, 11025 Hz, 2 s
  tone-440-16bit-stereo.wav   440 Hz, 16-bit, stereo, 44100 Hz, 2 s
  left-right.wav              440 Hz on the left only, then 660 Hz on the right only, 16-bit
  melody.mid                  a short melody on a flute, standard MIDI file format 0

    make_samples.py OUTPUT_DIR
"""
import math
import os
import struct
import sys


def riff_wave(channels, rate, bits, data):
    block = channels * bits // 8
    fmt = struct.pack('<HHIIHH', 1, channels, rate, rate * block, block, bits)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt
    body += b'data' + struct.pack('<I', len(data)) + data
    if len(data) % 2:
        body += b'\0'
    return b'RIFF' + struct.pack('<I', len(body)) + body


def envelope(i, count, rate):
    """Fades the first and last 10 ms, so the tone starts and stops without a click."""
    fade = int(0.01 * rate)
    return min(1.0, i / fade, (count - i) / fade)


def tone(frequency, seconds, rate, level=0.5):
    count = int(seconds * rate)
    return [level * envelope(i, count, rate) * math.sin(2 * math.pi * frequency * i / rate)
            for i in range(count)]


def pcm8(samples):
    return bytes(int(round(128 + 127 * s)) for s in samples)


def pcm16(frames):
    """`frames` is a list of per-channel sample tuples."""
    flat = [int(round(32767 * s)) for frame in frames for s in frame]
    return struct.pack('<%dh' % len(flat), *flat)


def left_right(rate):
    left = tone(440, 1.0, rate)
    right = tone(660, 1.0, rate)
    gap = [0.0] * int(0.25 * rate)
    frames = [(s, 0.0) for s in left] + [(0.0, 0.0) for _ in gap] + [(0.0, s) for s in right]
    return pcm16(frames)


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def melody():
    division = 480
    notes = [(72, 1), (74, 1), (76, 1), (72, 1), (76, 1), (77, 1), (79, 2),
             (79, 1), (77, 1), (76, 1), (74, 1), (72, 2)]
    events = b'\x00\xff\x51\x03' + (500000).to_bytes(3, 'big')  # 120 beats a minute
    events += b'\x00\xc0\x49'  # flute
    for note, beats in notes:
        events += b'\x00\x90' + bytes([note, 96])
        events += var_len(beats * division // 2) + b'\x80' + bytes([note, 0])
    events += b'\x00\xff\x2f\x00'
    header = b'MThd' + struct.pack('>IHHH', 6, 0, 1, division)
    return header + b'MTrk' + struct.pack('>I', len(events)) + events


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {
        'tone-440-8bit-mono.wav': riff_wave(1, 11025, 8, pcm8(tone(440, 2.0, 11025))),
        'tone-440-16bit-stereo.wav':
            riff_wave(2, 44100, 16, pcm16([(s, s) for s in tone(440, 2.0, 44100)])),
        'left-right.wav': riff_wave(2, 44100, 16, left_right(44100)),
        'melody.mid': melody(),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
