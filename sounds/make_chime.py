#!/usr/bin/env python3
"""Writes a short chime as a 16-bit mono RIFF WAVE file: a decaying tone with a soft attack
and a quieter octave partial.

    make_chime.py OUTPUT [--frequency HZ] [--seconds S] [--rate HZ]
"""
import argparse
import math
import struct


def chime_samples(frequency, seconds, rate):
    count = int(seconds * rate)
    attack = int(0.01 * rate)
    for i in range(count):
        t = i / rate
        envelope = math.exp(-3.0 * t / seconds)
        if i < attack:
            envelope *= i / attack
        if i > count - attack:
            envelope *= (count - i) / attack
        value = math.sin(2 * math.pi * frequency * t) + 0.3 * math.sin(4 * math.pi * frequency * t)
        yield int(0.6 / 1.3 * 32767 * envelope * value)


def wave_bytes(samples, rate):
    data = struct.pack('<%dh' % len(samples), *samples)
    fmt = struct.pack('<HHIIHH', 1, 1, rate, rate * 2, 2, 16)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt
    body += b'data' + struct.pack('<I', len(data)) + data
    if len(data) % 2:
        body += b'\0'
    return b'RIFF' + struct.pack('<I', len(body)) + body


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('output')
    parser.add_argument('--frequency', type=float, default=880.0)
    parser.add_argument('--seconds', type=float, default=0.6)
    parser.add_argument('--rate', type=int, default=22050)
    args = parser.parse_args()
    samples = list(chime_samples(args.frequency, args.seconds, args.rate))
    with open(args.output, 'wb') as out:
        out.write(wave_bytes(samples, args.rate))


if __name__ == '__main__':
    main()
