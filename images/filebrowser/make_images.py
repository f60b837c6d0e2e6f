#!/usr/bin/env python3
"""Draws the file browser's XPM images (object-type icons, tool buttons, menu icons).

Run from anywhere; writes the .xpm files beside this script. The files are committed, so the
build does not need Python."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))

PALETTE = {
    ' ': 'None',
    'k': '#000000',  # outline
    'g': '#808080',  # grey
    'l': '#C0C0C0',  # light grey
    'w': '#FFFFFF',
    'y': '#F0C850',  # folder
    'o': '#C89628',  # folder shade
    'Y': '#FFE89A',  # folder light
    'r': '#D02020',
    'R': '#FF6060',
    'G': '#20A020',
    'e': '#70D070',
    'b': '#2050C0',
    'B': '#80A8F0',
    'n': '#806040',  # brown
    'c': '#40A0A0',  # cyan
    'p': '#A040C0',  # purple
}


class Canvas:
    def __init__(self, width=20, height=20):
        self.w, self.h = width, height
        self.px = [[' '] * width for _ in range(height)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def box(self, x0, y0, x1, y1, inside, outline='k'):
        self.fill(x0, y0, x1, y1, inside)
        self.frame(x0, y0, x1, y1, outline)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def polygon(self, points, c, outline=None):
        ys = [p[1] for p in points]
        for y in range(min(ys), max(ys) + 1):
            xs = []
            n = len(points)
            for i in range(n):
                (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
                if ay == by:
                    continue
                if min(ay, by) <= y < max(ay, by):
                    xs.append(ax + (y - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                for x in range(int(round(xs[i])), int(round(xs[i + 1])) + 1):
                    self.set(x, y, c)
        if outline:
            for i in range(len(points)):
                a, b = points[i], points[(i + 1) % len(points)]
                self.line(a[0], a[1], b[0], b[1], outline)

    def disk(self, cx, cy, r, c, outline=None):
        for y in range(self.h):
            for x in range(self.w):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if d <= r * r:
                    self.set(x, y, c)
                    if outline and d > (r - 1) * (r - 1):
                        self.set(x, y, outline)

    def glyph(self, x, y, rows, c):
        for j, row in enumerate(rows):
            for i, ch in enumerate(row):
                if ch == '#':
                    self.set(x + i, y + j, c)

    def xpm(self, name):
        used = sorted({ch for row in self.px for ch in row})
        lines = ['"%d %d %d 1",' % (self.w, self.h, len(used))]
        lines += ['"%s c %s",' % (ch, PALETTE[ch]) for ch in used]
        lines += ['"%s",' % ''.join(row) for row in self.px]
        lines[-1] = lines[-1].rstrip(',')
        return ('/* XPM */\nstatic const char *fb_%s_xpm[] = {\n%s\n};\n' %
                (name, '\n'.join(lines)))


GLYPHS = {
    'B': ['###.', '#..#', '###.', '#..#', '###.'],
    'C': ['.##', '#..', '#..', '#..', '.##'],
    'r': ['#.##', '##..', '#...', '#...'],
    'w': ['#...#', '#.#.#', '#.#.#', '.#.#.'],
    'x': ['#..#', '.##.', '.##.', '#..#'],
}


def folder(c, open_=False):
    c.box(1, 4, 8, 7, 'o')            # tab
    c.box(1, 6, 18, 17, 'y')
    c.fill(2, 7, 17, 7, 'Y')
    if open_:
        c.polygon([(4, 10), (19, 10), (16, 17), (1, 17)], 'Y', 'k')


def paper(c):
    c.polygon([(3, 1), (12, 1), (16, 5), (16, 18), (3, 18)], 'w', 'k')
    c.line(12, 1, 12, 5, 'k')
    c.line(12, 5, 16, 5, 'k')
    for y in (8, 11, 14):
        c.line(6, y, 13, y, 'g')


def diamond(c, letter):
    c.polygon([(10, 1), (18, 9), (10, 17), (2, 9)], 'l', 'k')
    c.glyph(8 if letter == 'B' else 9, 7, GLYPHS[letter], 'k')


def up_arrow(c, x, y, colour='G'):
    c.polygon([(x, y), (x + 4, y + 4), (x - 4, y + 4)], colour, 'k')
    c.fill(x - 1, y + 4, x + 1, y + 8, colour)
    c.line(x - 2, y + 4, x - 2, y + 9, 'k')
    c.line(x + 2, y + 4, x + 2, y + 9, 'k')
    c.line(x - 2, y + 9, x + 2, y + 9, 'k')


def red_cross(c):
    for d in range(-1, 2):
        c.line(4 + d, 4, 15 + d, 15, 'r')
        c.line(15 + d, 4, 4 + d, 15, 'r')
    c.line(3, 4, 14, 15, 'k')
    c.line(16, 4, 5, 15, 'k')


def draw_all():
    images = {}

    c = Canvas(); paper(c); images['file'] = c
    c = Canvas(); folder(c); images['folder_closed'] = c
    c = Canvas(); folder(c, True); images['folder_open'] = c
    c = Canvas(); folder(c); up_arrow(c, 10, 7); images['folder_parent'] = c
    c = Canvas(); folder(c)
    c.disk(12, 12, 5, 'r', 'k'); c.fill(9, 11, 15, 12, 'w'); images['folder_noaccess'] = c
    c = Canvas(); folder(c)
    for x, y in ((5, 13), (6, 12), (7, 11), (8, 11), (9, 12), (10, 13), (11, 14), (12, 14),
                 (13, 13), (14, 12)):
        c.fill(x, y, x, y + 1, 'k')
    images['folder_home'] = c

    c = Canvas()
    for ox, oy in ((2, 9), (9, 4)):
        c.polygon([(ox, oy + 3), (ox + 3, oy), (ox + 9, oy), (ox + 6, oy + 3)], 'l')
        c.frame(ox, oy, ox + 8, oy + 6, 'g')
    c.box(2, 10, 10, 15, 'l', 'k'); c.fill(4, 12, 8, 13, ' ')
    c.box(9, 4, 17, 9, 'l', 'k'); c.fill(11, 6, 15, 7, ' ')
    c.line(9, 12, 11, 8, 'k')
    images['link'] = c

    c = Canvas()
    c.box(1, 7, 14, 12, 'B'); c.fill(2, 8, 13, 8, 'w')
    c.box(14, 5, 18, 14, 'b')
    images['pipe'] = c

    c = Canvas()
    c.box(2, 2, 17, 17, 'w'); c.frame(3, 3, 16, 16, 'l')
    c.box(6, 6, 7, 10, 'k'); c.box(12, 6, 13, 10, 'k'); c.box(9, 12, 10, 14, 'k')
    images['socket'] = c

    c = Canvas(); diamond(c, 'B'); images['device_block'] = c
    c = Canvas(); diamond(c, 'C'); images['device_character'] = c

    c = Canvas(); c.polygon([(5, 2), (17, 10), (5, 18)], 'G', 'k')
    c.line(6, 5, 12, 9, 'e'); images['executable'] = c

    c = Canvas(); c.box(1, 6, 18, 14, 'l'); c.fill(2, 7, 17, 7, 'w')
    c.fill(3, 11, 9, 12, 'g'); c.box(14, 10, 15, 12, 'G'); images['drive_fixed'] = c

    c = Canvas(); c.box(2, 1, 17, 12, 'l'); c.box(4, 3, 15, 10, 'b'); c.fill(5, 4, 8, 5, 'B')
    c.box(8, 13, 11, 14, 'g'); c.box(3, 15, 16, 18, 'l'); c.line(5, 17, 14, 17, 'g')
    images['drive_root'] = c

    c = Canvas(); c.box(1, 5, 15, 14, 'w')
    c.glyph(3, 7, ['.#.', '#.#', '###', '#.#', '#.#'], 'k')
    c.glyph(7, 7, GLYPHS['B'], 'k')
    c.line(16, 3, 16, 16, 'k'); c.line(14, 3, 18, 3, 'k'); c.line(14, 16, 18, 16, 'k')
    images['rename'] = c

    c = Canvas()
    for y in range(20):
        for x in range(20):
            d = (x - 10) ** 2 + (y - 10) ** 2
            if 16 <= d <= 49 and not (x >= 10 and y <= 9):
                c.set(x, y, 'G')
    c.polygon([(8, 0), (14, 3), (8, 7)], 'G', 'k')
    images['refresh'] = c

    c = Canvas()
    for gx in (2, 11):
        for gy in (2, 11):
            c.box(gx, gy, gx + 6, gy + 6, 'B', 'b')
    images['listing_standard'] = c

    c = Canvas()
    for y in (3, 8, 13):
        c.box(2, y, 5, y + 3, 'B', 'b'); c.fill(7, y + 1, 17, y + 2, 'k')
    images['listing_vertical'] = c

    c = Canvas(); c.box(1, 2, 18, 17, 'w'); c.fill(2, 3, 17, 5, 'l')
    c.line(1, 6, 18, 6, 'k'); c.line(8, 2, 8, 17, 'k'); c.line(13, 2, 13, 17, 'k')
    for y in (9, 12, 15):
        c.line(3, y, 6, y, 'b'); c.line(10, y, 11, y, 'g'); c.line(15, y, 16, y, 'g')
    images['listing_detailed'] = c

    c = Canvas(); c.polygon([(2, 10), (5, 7), (8, 11), (16, 2), (18, 5), (8, 17)], 'G', 'k')
    images['select'] = c

    c = Canvas(); c.glyph(1, 8, GLYPHS['r'], 'b'); c.glyph(6, 8, GLYPHS['w'], 'G')
    c.glyph(13, 8, GLYPHS['x'], 'r'); images['change_mode'] = c

    c = Canvas(); red_cross(c); images['delete'] = c

    c = Canvas()
    c.polygon([(15, 2), (18, 2), (18, 12), (8, 12), (8, 15), (2, 10), (8, 5), (8, 8),
               (15, 8)], 'G', 'k')
    images['ok'] = c

    c = Canvas(); red_cross(c); images['cancel'] = c

    # The delete question: a waste bin with a blue question mark over it.
    c = Canvas(32, 32)
    c.polygon([(6, 12), (25, 12), (23, 30), (8, 30)], 'l', 'k')
    for x in (11, 15, 19):
        c.line(x, 15, x, 27, 'g')
    c.box(4, 9, 27, 11, 'g')
    c.box(12, 7, 19, 9, 'g')
    c.disk(24, 8, 7, 'B', 'b')
    c.glyph(21, 3, ['.###.', '#...#', '....#', '...#.', '..#..', '.....', '..#..'], 'k')
    images['delete_question'] = c
    return images


def main():
    for name, canvas in draw_all().items():
        with open(os.path.join(HERE, name + '.xpm'), 'w') as out:
            out.write(canvas.xpm(name))


if __name__ == '__main__':
    main()
