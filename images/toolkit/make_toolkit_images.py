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
# 4 the yellow question mark of the help area.
ICONS = {
    0: ("disc", "#3060d0", "#102870", "i", "#ffffff"),
    1: ("triangle", "#f0d020", "#806000", "!", "#000000"),
    2: ("disc", "#d02020", "#700000", "x", "#ffffff"),
    3: ("disc", "#20a040", "#005010", "?", "#ffffff"),
    4: (None, None, None, "?", "#e0c000"),
}
CODES = list(range(0, 19)) + list(range(50, 59)) + list(range(100, 104))

# Every other code draws one of the meanings a message can have: a sign (warning, error,
# question, information) or an object (file, folder, link), an object possibly carrying a
# small sign in its lower right corner. Codes 71 and 72 show code 50's image.
ROLES = {
    5: ("warning", None), 6: ("error", None), 7: ("question", None),
    8: ("information", None), 9: ("file", None), 10: ("folder", None),
    11: ("link", None), 12: ("file", "warning"), 13: ("file", "error"),
    14: ("file", "question"), 15: ("folder", "warning"), 16: ("folder", "error"),
    17: ("folder", "question"), 18: ("link", "error"),
    50: ("file", None), 51: ("folder", None), 52: ("open folder", None),
    53: ("file", "link"), 54: ("folder", "link"), 55: ("file", "information"),
    56: ("folder", "information"), 57: ("files", None), 58: ("link", "question"),
    100: ("warning", None), 101: ("error", None), 102: ("question", None),
    103: ("information", None),
}

OUTLINE = "#404040"


def capsule_ring(c, x0, y0, x1, y1, r, width, colour):
    """The outline of a stadium (a segment widened by r), as one link of a chain."""
    for y in range(c.size):
        for x in range(c.size):
            px, py = x + 0.5, y + 0.5
            dx, dy = x1 - x0, y1 - y0
            t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy)))
            d = math.hypot(px - (x0 + t * dx), py - (y0 + t * dy))
            if abs(d - r) <= width / 2:
                c.set(x, y, colour)


def draw_page(c, x0, y0, x1, y1):
    fold = 7
    c.polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)],
              "#ffffff", OUTLINE)
    c.polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], "#c8c8d0", OUTLINE)
    for y in range(y0 + 10, y1 - 3, 4):
        c.rect(x0 + 4, y, x1 - 4, y + 1, "#8090b0")


def draw_folder(c, open_folder=False):
    c.polygon([(2, 7), (12, 7), (15, 10), (29, 10), (29, 27), (2, 27)], "#d8a830", "#705010")
    if open_folder:
        c.polygon([(2, 27), (7, 15), (31, 15), (26, 27)], "#f8d870", "#705010")
    else:
        c.rect(2, 13, 30, 28, "#f0c850", "#705010")


def draw_link(c, broken=False):
    colour = "#3868b8"
    if broken:
        capsule_ring(c, 7, 8, 11, 12, 4.5, 2.6, colour)
        capsule_ring(c, 21, 20, 25, 24, 4.5, 2.6, colour)
        for x0, y0, x1, y1 in ((15, 13, 13, 9), (17, 15, 21, 14), (15, 17, 16, 21)):
            c.line(x0, y0, x1, y1, "#c02020", 1.6)
    else:
        capsule_ring(c, 8, 9, 15, 16, 4.5, 2.6, colour)
        capsule_ring(c, 17, 16, 24, 23, 4.5, 2.6, "#5080d0")


def draw_sign(c, role, large):
    """The four message signs, in shapes that differ from codes 0 to 3."""
    if role == "warning":
        if large:
            c.polygon([(16, 1), (31, 29), (1, 29)], "#ffffff", "#c01010")
            c.polygon([(16, 6), (27, 27), (5, 27)], "#f8d830")
            c.text("!", 16, 19, "#000000", 2)
        else:
            c.disc(16, 16, 14.5, "#f09020", "#804000")
            c.text("!", 16, 16, "#000000", 2)
    elif role == "error":
        if large:
            c.disc(16, 16, 14.5, "#d02020", "#600000")
            c.line(10, 10, 22, 22, "#ffffff", 3.2)
            c.line(22, 10, 10, 22, "#ffffff", 3.2)
        else:
            k = 9
            c.polygon([(k, 1), (32 - k, 1), (31, k), (31, 32 - k), (32 - k, 31), (k, 31),
                       (1, 32 - k), (1, k)], "#d02020", "#600000")
            c.rect(7, 14, 25, 18, "#ffffff")
    elif role == "question":
        c.polygon([(3, 3), (29, 3), (29, 23), (14, 23), (7, 30), (8, 23), (3, 23)],
                  "#3080e0" if not large else "#20a040", "#103060" if not large else "#005010")
        c.text("?", 16, 13, "#ffffff", 2)
    else:
        if large:
            c.rect(2, 2, 30, 30, "#3060d0", "#102870")
        else:
            c.polygon([(3, 3), (29, 3), (29, 23), (14, 23), (7, 30), (8, 23), (3, 23)],
                      "#3060d0", "#102870")
        c.text("i", 16, 13 if not large else 16, "#ffffff", 2)


def draw_badge(c, role):
    """A small sign in the lower right corner of an object."""
    cx, cy = 24, 24
    if role == "warning":
        c.polygon([(cx, cy - 8), (cx + 8, cy + 7), (cx - 8, cy + 7)], "#f8d830", "#806000")
        c.text("!", cx, cy + 1, "#000000", 1)
        return
    fills = {"error": ("#d02020", "#600000", "x"), "question": ("#20a040", "#005010", "?"),
             "information": ("#3060d0", "#102870", "i"), "link": ("#ffffff", OUTLINE, None)}
    fill, outline, glyph = fills[role]
    c.disc(cx, cy, 7.5, fill, outline)
    if glyph:
        c.text(glyph, cx, cy, "#ffffff", 1)
    else:
        c.line(cx - 3, cy + 3, cx + 3, cy - 3, "#000000", 1.6)
        c.polygon([(cx + 4, cy - 4), (cx + 4, cy + 1), (cx - 1, cy - 4)], "#000000")


def role_canvas(code):
    role, badge = ROLES[code]
    c = Canvas(32)
    if role in ("warning", "error", "question", "information"):
        draw_sign(c, role, code >= 100)
    elif role == "file":
        draw_page(c, 6, 2, 26, 30)
    elif role == "files":
        draw_page(c, 10, 1, 28, 25)
        draw_page(c, 4, 6, 22, 31)
    elif role in ("folder", "open folder"):
        draw_folder(c, role == "open folder")
    elif role == "link":
        draw_link(c, badge == "error")
        badge = None if badge == "error" else badge
    if badge:
        draw_badge(c, badge)
    return c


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
    return role_canvas(code)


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
