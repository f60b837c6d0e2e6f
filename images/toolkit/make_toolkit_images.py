#!/usr/bin/env python3
"""Draws the toolkit's XPM images (dialog icons, dialog and prompt buttons).

Run from anywhere; writes the .xpm files next to this script. Every image is made of simple
shapes and a small pixel font, so the drawings are ours and reproducible."""

import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

FONT = {
    '!': ["..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."],
    '?': [".###.", "#...#", "....#", "..##.", "..#..", ".....", "..#.."],
    'i': ["..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."],
    'x': [".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "....."],
    '0': [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    '1': ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    '2': [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    '3': ["####.", "....#", "....#", ".###.", "....#", "....#", "####."],
    '4': ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    '5': ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    '6': [".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."],
    '7': ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    '8': [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    '9': [".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."],
    '+': [".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."],
    '-': [".....", ".....", ".....", "#####", ".....", ".....", "....."],
    '*': [".....", "#.#.#", ".###.", "#####", ".###.", "#.#.#", "....."],
}


class Canvas:
    def __init__(self, size):
        self.size = size
        self.px = [[None] * size for _ in range(size)]

    def set(self, x, y, colour):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.px[y][x] = colour

    def disc(self, cx, cy, r, colour, outline=None):
        for y in range(self.size):
            for x in range(self.size):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if d <= r:
                    self.set(x, y, outline if outline and d > r - 1.2 else colour)

    def polygon(self, points, colour, outline=None):
        def inside(px, py, pts):
            hit = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit

        for y in range(self.size):
            for x in range(self.size):
                if inside(x + 0.5, y + 0.5, points):
                    edge = outline and not all(
                        inside(x + 0.5 + dx, y + 0.5 + dy, points)
                        for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1)))
                    self.set(x, y, outline if edge else colour)

    def rect(self, x0, y0, x1, y1, colour, outline=None):
        for y in range(y0, y1):
            for x in range(x0, x1):
                edge = outline and (x in (x0, x1 - 1) or y in (y0, y1 - 1))
                self.set(x, y, outline if edge else colour)

    def line(self, x0, y0, x1, y1, colour, width=1.0):
        for y in range(self.size):
            for x in range(self.size):
                px, py = x + 0.5, y + 0.5
                dx, dy = x1 - x0, y1 - y0
                t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy)))
                if math.hypot(px - (x0 + t * dx), py - (y0 + t * dy)) <= width / 2:
                    self.set(x, y, colour)

    def text(self, chars, cx, cy, colour, scale=2):
        width = len(chars) * 6 * scale - scale
        x0 = int(round(cx - width / 2))
        y0 = int(round(cy - 7 * scale / 2))
        for n, ch in enumerate(chars):
            for row, bits in enumerate(FONT[ch]):
                for col, bit in enumerate(bits):
                    if bit == '#':
                        for sy in range(scale):
                            for sx in range(scale):
                                self.set(x0 + n * 6 * scale + col * scale + sx,
                                         y0 + row * scale + sy, colour)

    def xpm(self, name):
        colours = sorted({c for row in self.px for c in row if c})
        keys = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
        table = {None: ' '}
        for n, c in enumerate(colours):
            table[c] = keys[n]
        lines = ['"%d %d %d 1"' % (self.size, self.size, len(colours) + 1), '"  c None"']
        lines += ['"%s c %s"' % (table[c], c) for c in colours]
        lines += ['"%s"' % ''.join(table[c] for c in row) for row in self.px]
        return ("/* XPM */\nstatic const char *%s[] = {\n" % name +
                ",\n".join(lines) + "};\n")


def save(canvas, name):
    with open(os.path.join(HERE, name + ".xpm"), "w") as f:
        f.write(canvas.xpm(name + "_xpm"))


def sign(shape, fill, outline, glyph, glyph_colour, size=32):
    c = Canvas(size)
    m = size / 2
    if shape == "disc":
        c.disc(m, m, m - 1, fill, outline)
    elif shape == "triangle":
        c.polygon([(m, 1), (size - 1, size - 2), (1, size - 2)], fill, outline)
    elif shape == "diamond":
        c.polygon([(m, 0.5), (size - 0.5, m), (m, size - 0.5), (0.5, m)], fill, outline)
    elif shape == "square":
        c.rect(2, 2, size - 2, size - 2, fill, outline)
    elif shape == "octagon":
        k = size * 0.3
        c.polygon([(k, 1), (size - k, 1), (size - 1, k), (size - 1, size - k),
                   (size - k, size - 1), (k, size - 1), (1, size - k), (1, k)], fill, outline)
    if glyph:
        dy = 3 if shape == "triangle" else 0
        c.text(glyph, m, m + dy, glyph_colour, 2 if len(glyph) == 1 else 1)
    return c


# Dialog icons, 32 x 32. Code 0 info (the default), 1 warning, 2 error, 3 question,
# 4 the yellow question mark of the help area; the others are further signs of ours.
ICONS = {
    0: ("disc", "#3060d0", "#102870", "i", "#ffffff"),
    1: ("triangle", "#f0d020", "#806000", "!", "#000000"),
    2: ("disc", "#d02020", "#700000", "x", "#ffffff"),
    3: ("disc", "#20a040", "#005010", "?", "#ffffff"),
    4: (None, None, None, "?", "#e0c000"),
}
SHAPES = ["square", "diamond", "octagon", "disc"]
PALETTE = [("#6080c0", "#203060"), ("#c07030", "#603010"), ("#40a0a0", "#105050"),
           ("#a040a0", "#501050"), ("#808080", "#303030"), ("#90b030", "#405010")]
GLYPHS = "0123456789+-*!?"
CODES = list(range(0, 19)) + list(range(50, 59)) + list(range(100, 104))


def icon_canvas(code):
    if code in ICONS:
        shape, fill, outline, glyph, colour = ICONS[code]
        if shape is None:
            c = Canvas(32)
            c.text(glyph, 16, 16, "#806000", 4)
            for y in range(32):
                for x in range(32):
                    if c.px[y][x]:
                        c.px[y][x] = colour if (x + y) % 7 else "#806000"
            return c
        return sign(shape, fill, outline, glyph, colour)
    n = CODES.index(code)
    fill, outline = PALETTE[n % len(PALETTE)]
    digits = str(code) if code < 100 else str(code - 100)
    return sign(SHAPES[n % len(SHAPES)], fill, outline, digits[-2:], "#ffffff")


def button_images():
    ok = Canvas(20)
    ok.line(3, 10.5, 8, 15.5, "#108010", 3)
    ok.line(8, 15.5, 17, 4, "#108010", 3)
    save(ok, "cdialog_ok20")
    cross = Canvas(20)
    cross.line(4, 4, 16, 16, "#c01010", 3)
    cross.line(16, 4, 4, 16, "#c01010", 3)
    save(cross, "cdialog_cancel20")
    helpq = Canvas(20)
    helpq.text("?", 10, 10, "#d0a800", 2)
    save(helpq, "cdialog_help20")
    apply = Canvas(20)
    apply.rect(3, 3, 17, 17, "#a0a040", "#505010")
    apply.line(6, 10, 9, 13, "#404000", 2)
    apply.line(9, 13, 14, 6, "#404000", 2)
    save(apply, "value_prompt_apply20")
    enter = Canvas(20)
    enter.line(15, 3, 15, 12, "#108010", 3)
    enter.line(15, 12, 6, 12, "#108010", 3)
    enter.polygon([(2, 12), (8, 6), (8, 18)], "#108010")
    save(enter, "value_prompt_ok20")
    save(cross, "value_prompt_cancel20")


def main():
    for code in CODES:
        save(icon_canvas(code), "cdialog_icon%d" % code)
    button_images()


if __name__ == "__main__":
    main()
