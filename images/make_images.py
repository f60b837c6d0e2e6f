#!/usr/bin/env python3
"""Draws Brelvo's XPM images and writes them as C arrays beside this script.

Each image is a stack of layers (a shape and a colour function over continuous pixel
coordinates). Pixels are supersampled: a pixel less than half covered is transparent ("None"),
otherwise it takes the mean colour of the layers that cover it, which shades the edges between
layers. Run it again after changing a drawing: python3 images/make_images.py
"""

import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4
XPM_CHARS = (".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
             "+@$%&*=-;:>,<'`)(!~^/|[]{}?_")


# ---- shapes: functions (x, y) -> bool ----

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1, a0=-math.pi, a1=math.pi):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        a = math.atan2(y - cy, x - cx)
        return r0 <= d <= r1 and a0 <= a <= a1
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def stroke(points, width):
    """A polyline drawn with round ends and the given line width."""
    half = width / 2.0

    def near(x, y):
        for (x0, y0), (x1, y1) in zip(points, points[1:]):
            dx, dy = x1 - x0, y1 - y0
            length2 = dx * dx + dy * dy
            t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
            if math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= half:
                return True
        return False
    return near


def union(*shapes):
    return lambda x, y: any(shape(x, y) for shape in shapes)


def minus(shape, cut):
    return lambda x, y: shape(x, y) and not cut(x, y)


def mirror(shape, width):
    return lambda x, y: shape(width - x, y)


# ---- colours: functions (x, y) -> (r, g, b) in 0..255 ----

def flat(rgb):
    return lambda x, y: rgb


def vertical(top, bottom, y0, y1):
    def colour(x, y):
        t = max(0.0, min(1.0, (y - y0) / float(y1 - y0)))
        return tuple(a + (b - a) * t for a, b in zip(top, bottom))
    return colour


def radial(inner, outer, cx, cy, r):
    def colour(x, y):
        t = max(0.0, min(1.0, math.hypot(x - cx, y - cy) / r))
        return tuple(a + (b - a) * t for a, b in zip(inner, outer))
    return colour


# ---- rendering and writing ----

def render(width, height, layers):
    """Rows of '#rrggbb' strings or None (transparent)."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            hits, total = 0, [0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    for shape, colour in reversed(layers):
                        if shape(x, y):
                            rgb = colour(x, y)
                            total = [t + c for t, c in zip(total, rgb)]
                            hits += 1
                            break
            if hits * 2 < SAMPLES * SAMPLES:
                row.append(None)
            else:
                row.append("#%02X%02X%02X" % tuple(int(round(t / hits)) for t in total))
        rows.append(row)
    return rows


def parse(rgb):
    return tuple(int(rgb[i:i + 2], 16) for i in (1, 3, 5))


def reduce_colours(rows, wanted):
    """Merges the rarest colour into its nearest neighbour until `wanted` remain."""
    counts = {}
    for row in rows:
        for c in row:
            if c:
                counts[c] = counts.get(c, 0) + 1
    mapping = {c: c for c in counts}
    while len(counts) > wanted:
        rare = min(counts, key=lambda c: (counts[c], c))
        r = parse(rare)
        near = min((c for c in counts if c != rare),
                   key=lambda c: sum((a - b) ** 2 for a, b in zip(parse(c), r)))
        counts[near] += counts.pop(rare)
        for key, value in mapping.items():
            if value == rare:
                mapping[key] = near
    return [[mapping[c] if c else None for c in row] for row in rows]


def write_xpm(path, name, rows):
    colours = sorted({c for row in rows for c in row if c})
    has_none = any(c is None for row in rows for c in row)
    count = len(colours) + (1 if has_none else 0)
    cpp = 1 if count <= len(XPM_CHARS) else 2
    codes = [a + b for a in XPM_CHARS for b in XPM_CHARS] if cpp == 2 else list(XPM_CHARS)
    table = {}
    index = 0
    if has_none:
        table[None] = " " * cpp
    for c in colours:
        table[c] = codes[index]
        index += 1
    lines = ['"%d %d %d %d",' % (len(rows[0]), len(rows), count, cpp)]
    if has_none:
        lines.append('"%s c None",' % table[None])
    lines += ['"%s c %s",' % (table[c], c) for c in colours]
    lines += ['"%s",' % "".join(table[c] for c in row) for row in rows]
    lines[-1] = lines[-1].rstrip(",")
    with open(path, "w") as out:
        out.write("/* XPM */\n/* Generated by images/make_images.py. */\n")
        out.write("static const char *%s[] = {\n" % name)
        out.write("\n".join(lines))
        out.write("\n};\n")
    return count


# ---- the drawings ----

BLACK = (0, 0, 0)


def browse_folder():
    back = polygon([(1.5, 4), (8, 4), (10, 6), (18.5, 6), (18.5, 16.5), (1.5, 16.5)])
    front = polygon([(1.5, 16.5), (4, 9), (19.5, 9), (17.5, 16.5)])
    outline_back = minus(polygon([(0.8, 3.3), (8.3, 3.3), (10.3, 5.3), (19.2, 5.3),
                                  (19.2, 17.2), (0.8, 17.2)]), back)
    return render(20, 20, [
        (outline_back, flat((96, 70, 16))),
        (back, vertical((232, 196, 96), (196, 150, 48), 4, 16)),
        (polygon([(0.8, 17.2), (3.5, 8.3), (20.3, 8.3), (18.1, 17.2)]), flat((110, 80, 20))),
        (front, vertical((255, 226, 130), (222, 172, 62), 9, 16)),
    ])


def play():
    return render(14, 14, [(polygon([(3, 1.5), (12.5, 7), (3, 12.5)]), flat(BLACK))])


def stop():
    return render(14, 14, [(rect(2.5, 2.5, 11.5, 11.5), flat(BLACK))])


def arrow_head(cx, cy, r, a, size):
    """A triangle on the circle (cx, cy, r) at angle a, pointing along increasing angles."""
    px, py = cx + r * math.cos(a), cy + r * math.sin(a)
    tx, ty = -math.sin(a), math.cos(a)
    nx, ny = math.cos(a), math.sin(a)
    back = 0.4 * size
    return polygon([(px + size * tx, py + size * ty),
                    (px - back * tx + size * nx, py - back * ty + size * ny),
                    (px - back * tx - size * nx, py - back * ty - size * ny)])


def repeat():
    top = ring(7, 7, 3.2, 5.0, -math.pi + 0.35, -0.75)
    bottom = ring(7, 7, 3.2, 5.0, 0.35, math.pi - 0.75)
    heads = union(arrow_head(7, 7, 4.1, -0.75, 2.6), arrow_head(7, 7, 4.1, math.pi - 0.75, 2.6))
    return render(14, 14, [(union(top, bottom, heads), flat(BLACK))])


def sample_rate():
    def wave(x):
        return 10 - 5.5 * math.cos((x - 10) * 2 * math.pi / 8.0)
    points = [(1.5 + i * 0.25, wave(1.5 + i * 0.25)) for i in range(69)]
    return render(20, 20, [
        (stroke(points, 1.9), vertical((110, 225, 90), (20, 140, 30), 4, 16)),
    ])


def volume_left():
    """A loudspeaker facing left: magnet on the right, cone opening to the left, waves."""
    cone = polygon([(15, 7.5), (10, 3), (10, 17), (15, 12.5)])
    magnet = rect(15, 7.5, 19, 12.5)
    outline = polygon([(19.7, 6.8), (15.3, 6.8), (9.3, 1.6), (9.3, 18.4), (15.3, 13.2),
                       (19.7, 13.2)])
    waves = union(ring(10, 10, 3.0, 4.5, math.pi - 0.75, math.pi),
                  ring(10, 10, 3.0, 4.5, -math.pi, -math.pi + 0.75),
                  ring(10, 10, 6.3, 7.8, math.pi - 0.8, math.pi),
                  ring(10, 10, 6.3, 7.8, -math.pi, -math.pi + 0.8))
    return render(20, 20, [
        (outline, flat((30, 30, 40))),
        (cone, vertical((200, 206, 224), (96, 104, 130), 2, 18)),
        (magnet, vertical((120, 126, 150), (60, 64, 84), 7, 13)),
        (waves, flat((40, 90, 200))),
    ])


def volume_right():
    left = volume_left()
    return [list(reversed(row)) for row in left]


def location():
    globe = circle(10, 10, 8.5)
    grid = union(ring(10, 10, 7.7, 8.5),
                 lambda x, y: globe(x, y) and abs(x - 10) < 0.45,
                 lambda x, y: globe(x, y) and abs(y - 10) < 0.45,
                 lambda x, y: globe(x, y) and abs(((x - 10) / 4.3) ** 2 + ((y - 10) / 8.4) ** 2 - 1) < 0.09,
                 lambda x, y: globe(x, y) and abs(y - 5.5) < 0.35,
                 lambda x, y: globe(x, y) and abs(y - 14.5) < 0.35)
    plug = union(rect(13, 13, 19.5, 17), rect(14, 17, 15.5, 19.5), rect(17, 17, 18.5, 19.5))
    return render(20, 20, [
        (globe, radial((150, 210, 255), (20, 70, 170), 7, 7, 11)),
        (grid, flat((230, 240, 255))),
        (union(rect(12.3, 12.3, 20, 17.7), rect(13.3, 17, 16.2, 20), rect(16.3, 17, 19.2, 20)),
         flat((40, 40, 40))),
        (plug, vertical((240, 200, 90), (170, 120, 30), 13, 19.5)),
    ])


def sound_file():
    page = polygon([(3, 1), (13, 1), (17, 5), (17, 19), (3, 19)])
    edge = minus(polygon([(2.3, 0.3), (13.3, 0.3), (17.7, 4.7), (17.7, 19.7), (2.3, 19.7)]), page)
    fold = polygon([(13, 1), (13, 5), (17, 5)])
    note = union(circle(7.3, 15, 2.0), circle(12.8, 13.5, 2.0),
                 rect(8.4, 6.5, 9.3, 15), rect(13.9, 5.0, 14.8, 13.5),
                 polygon([(8.4, 6.5), (14.8, 5.0), (14.8, 7.2), (8.4, 8.7)]))
    return render(20, 20, [
        (edge, flat((70, 70, 80))),
        (page, vertical((255, 255, 255), (208, 214, 228), 1, 19)),
        (fold, flat((170, 176, 196))),
        (note, vertical((120, 60, 200), (40, 10, 110), 5, 17)),
    ])


def brelvo_icon():
    disc = circle(24, 24, 22.5)
    rim = ring(24, 24, 20.5, 22.5)
    speaker = polygon([(10, 19), (16, 19), (25, 11), (25, 37), (16, 29), (10, 29)])
    cone = polygon([(16, 19), (25, 11), (25, 37), (16, 29)])
    waves = union(ring(24, 24, 6.5, 8.8, -0.8, 0.8), ring(24, 24, 11.5, 13.8, -0.85, 0.85),
                  ring(24, 24, 16.5, 18.6, -0.8, 0.8))
    return render(48, 48, [
        (disc, radial((120, 220, 255), (10, 40, 140), 16, 14, 34)),
        (rim, radial((255, 250, 210), (150, 110, 20), 14, 10, 40)),
        (speaker, vertical((250, 250, 255), (170, 180, 205), 11, 37)),
        (cone, radial((255, 255, 255), (130, 140, 170), 18, 18, 22)),
        (waves, radial((255, 240, 120), (255, 120, 30), 30, 24, 20)),
    ])


IMAGES = [
    ("toolkit/browse_folder.xpm", "browse_folder_xpm", browse_folder, None),
    ("app/brelvo_icon.xpm", "brelvo_icon_xpm", brelvo_icon, 581),
    ("app/location.xpm", "location_xpm", location, None),
    ("app/sound_file.xpm", "sound_file_xpm", sound_file, None),
    ("app/play.xpm", "play_xpm", play, None),
    ("app/stop.xpm", "stop_xpm", stop, None),
    ("app/repeat.xpm", "repeat_xpm", repeat, None),
    ("app/sample_rate.xpm", "sample_rate_xpm", sample_rate, None),
    ("app/volume_left.xpm", "volume_left_xpm", volume_left, None),
    ("app/volume_right.xpm", "volume_right_xpm", volume_right, None),
]


def main():
    for path, name, draw, colours in IMAGES:
        rows = draw()
        if colours:
            rows = reduce_colours(rows, colours - 1 if any(c is None for r in rows for c in r)
                                  else colours)
        full = os.path.join(HERE, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        count = write_xpm(full, name, rows)
        print("%-28s %2dx%-2d %4d colours" % (path, len(rows[0]), len(rows), count))


if __name__ == "__main__":
    main()
