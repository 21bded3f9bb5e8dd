#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the visualiser's five button pictures as XPM pixel art (run it here to regenerate them).

Each picture is built from filled shapes on a key-colour background; the outline is every background
pixel that touches a shape, so the shapes stay readable at 16 to 18 pixels.
"""
import math

def grid(width, height):
    return [["." for _ in range(width)] for _ in range(height)]

def paint(g, char, inside, x0=0):
    for y, row in enumerate(g):
        for x in range(len(row)):
            if inside(x - x0 + 0.5, y + 0.5):
                row[x] = char

def outline(g, char, of, x0=0, x1=None):
    """Marks with `char` every key pixel next to (8 ways) a pixel in `of`, within columns x0..x1."""
    x1 = len(g[0]) if x1 is None else x1
    marks = []
    for y, row in enumerate(g):
        for x in range(x0, x1):
            if row[x] != ".":
                continue
            near = [(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
            if any(x0 <= nx < x1 and 0 <= ny < len(g) and g[ny][nx] in of for nx, ny in near):
                marks.append((x, y))
    for x, y in marks:
        g[y][x] = char

def rect(l, t, r, b):
    return lambda x, y: l <= x <= r and t <= y <= b

def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0

def segment(ax, ay, bx, by, width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) <= width / 2
    return inside

def polygon(points):
    def inside(x, y):
        hit = False
        for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
            if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                hit = not hit
        return hit
    return inside

def arc(cx, cy, r_in, r_out, start, end):
    """Ring part from angle `start` to `end` in degrees, counter-clockwise, 0 to the right, y up."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return r_in <= d <= r_out and (a - start) % 360 <= (end - start) % 360
    return inside

def done():
    g = grid(17, 17)
    paint(g, "w", polygon([(3, 2), (11, 2), (14, 5), (14, 15), (3, 15)]))
    outline(g, "k", "w")
    paint(g, "s", polygon([(11, 2), (11, 5), (14, 5)]))  # the folded corner
    for a, b in (((4.5, 9.5), (7.5, 12.5)), ((7.5, 12.5), (15.5, 3.5))):
        paint(g, "g", segment(*a, *b, 2.2))
    return g, {".": "#C0C0C0", "k": "#000000", "w": "#FFFFFF", "s": "#808080", "g": "#008000"}

def hand():
    g = grid(16, 16)
    for left, top in ((3, 4), (6, 1), (9, 1), (12, 3)):
        paint(g, "y", rect(left, top, left + 2, 9))
    paint(g, "y", rect(3, 8, 14, 13))
    paint(g, "y", segment(1.5, 7.0, 4.0, 11.0, 2.4))  # the thumb
    paint(g, "y", rect(5, 13, 12, 15))
    outline(g, "k", "y")
    for x in (6, 9, 12):  # the gaps between the fingers
        for y in range(4, 9):
            if g[y][x] == "y":
                g[y][x] = "o"
    return g, {".": "#FF00FF", "k": "#000000", "y": "#FFFF00", "o": "#808000"}

def footprints():
    g = grid(18, 18)
    for cx, cy in ((5.0, 6.0), (12.5, 1.0)):
        paint(g, "k", ellipse(cx, cy + 3.5, 2.8, 3.6))         # the sole
        paint(g, "k", ellipse(cx + 0.4, cy + 9.6, 2.2, 1.7))   # the heel
    for cx, cy in ((5.0, 6.0), (12.5, 1.0)):
        paint(g, "n", ellipse(cx - 0.6, cy + 3.0, 1.1, 2.0))
    return g, {".": "#FF00FF", "k": "#000000", "n": "#000080"}

def strip(draw):
    g = grid(36, 18)
    for half, x0 in ((0, 0), (1, 18)):
        draw(g, x0)
        if half == 0:
            outline(g, "d", "f", 0, 18)
        else:
            outline(g, "s", "f", 18, 36)
            outline(g, "w", "s", 19, 36)  # a light edge beside the grey outline, as an etched look
            for row in g:
                for x in range(18, 36):
                    if row[x] == "f":
                        row[x] = "."
    return g

def walker(g, x0):
    paint(g, "f", ellipse(9.5, 3.0, 1.9, 1.9), x0)
    paint(g, "f", segment(9.0, 5.5, 8.0, 10.0, 2.4), x0)   # body
    paint(g, "f", segment(9.0, 6.5, 12.5, 9.0, 1.8), x0)   # arms
    paint(g, "f", segment(8.8, 6.5, 5.5, 8.5, 1.8), x0)
    paint(g, "f", segment(8.0, 10.0, 11.5, 13.0, 2.0), x0)  # legs in stride
    paint(g, "f", segment(11.5, 13.0, 11.5, 16.0, 2.0), x0)
    paint(g, "f", segment(8.0, 10.0, 6.0, 13.5, 2.0), x0)
    paint(g, "f", segment(6.0, 13.5, 3.5, 15.5, 2.0), x0)

def arrows(g, x0):
    for start, end, tip in ((20, 160, (-1, 1)), (200, 340, (1, -1))):
        paint(g, "f", arc(9.0, 9.0, 4.3, 6.7, start, end), x0)
        a = math.radians(start)
        px, py = 9.0 + 5.5 * math.cos(a), 9.0 - 5.5 * math.sin(a)
        tx, ty = -math.sin(a) * tip[1], -math.cos(a) * tip[1]  # along the turning direction
        nx, ny = math.cos(a), -math.sin(a)
        head = [(px + 3.2 * nx, py + 3.2 * ny), (px - 3.2 * nx, py - 3.2 * ny),
                (px - 3.6 * tx, py - 3.6 * ty)]
        paint(g, "f", polygon(head), x0)

def write(name, g, colours):
    used = sorted({c for row in g for c in row})
    with open(name + ".xpm", "w") as out:
        out.write("/* XPM */\nstatic const char* const %s[] = {\n" % name)
        out.write('"%d %d %d 1",\n' % (len(g[0]), len(g), len(used)))
        for c in used:
            out.write('"%s c %s",\n' % (c, colours[c]))
        out.write(",\n".join('"%s"' % "".join(row) for row in g))
        out.write("};\n")

STRIP = {".": "#808000", "f": "#00C000", "d": "#004000", "s": "#808080", "w": "#FFFFFF"}
write("done", *done())
write("pause", *hand())
write("step", *footprints())
write("resume", strip(walker), STRIP)
write("replay", strip(arrows), STRIP)
