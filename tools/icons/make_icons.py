#!/usr/bin/env python3
"""Draws qvl's built-in pictures and writes them as C++ arrays.

The frame icon (a USB-serial converter: a blue dongle with a USB plug, a
status LED and a square-wave badge) is drawn from the same vector shapes at
every size, with details dropped where they would turn into mush. The three
tool pictures are Save (a floppy disk), Undo (a hooked arrow) and Restore
(a circular arrow around a chip: back to the factory table), each drawn at
24, 36 and 48 px so the toolbar stays sharp at 100, 150 and 200 %.

Pure standard library: shapes are point tests in a unit square, each pixel
is supersampled, layers are composited "over". Run it after changing a
picture and commit the output:

    python3 tools/icons/make_icons.py views/generated/icon_data.cpp

The test GeneratedIconData checks that the committed file is exactly what
this script writes. To look at the pictures, build the export_icons target,
which writes them as PNG files.
"""
import math
import sys

FRAME_SIZES = [16, 24, 32, 48, 64, 128, 256]
TOOL_SIZES = [24, 36, 48]


# ---------------------------------------------------------------- shapes
def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def polygon(points):
    def inside(x, y):
        result = False
        n = len(points)
        for i in range(n):
            xa, ya = points[i]
            xb, yb = points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                result = not result
        return result
    return inside


def stroke(points, width):
    """Polyline of the given width with round joins and caps."""
    half2 = (width / 2) ** 2
    segs = list(zip(points, points[1:]))

    def inside(x, y):
        for (xa, ya), (xb, yb) in segs:
            dx, dy = xb - xa, yb - ya
            t = ((x - xa) * dx + (y - ya) * dy) / (dx * dx + dy * dy)
            t = min(1, max(0, t))
            if (x - xa - t * dx) ** 2 + (y - ya - t * dy) ** 2 <= half2:
                return True
        return False
    return inside


def arc(cx, cy, r, width, start_deg, end_deg):
    """Ring sector, angles in degrees, counter-clockwise on screen (y up)."""
    inner, outer = (r - width / 2) ** 2, (r + width / 2) ** 2

    def inside(x, y):
        d = (x - cx) ** 2 + (y - cy) ** 2
        if d < inner or d > outer:
            return False
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        s, e = start_deg % 360, end_deg % 360
        return s <= a <= e if s <= e else a >= s or a <= e
    return inside


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


# ---------------------------------------------------------------- colours
def solid(rgb):
    return lambda x, y: rgb


def vgradient(top, bottom, y0=0.0, y1=1.0):
    def colour(x, y):
        t = min(1.0, max(0.0, (y - y0) / (y1 - y0)))
        return tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
    return colour


# ---------------------------------------------------------------- raster
def render(size, layers):
    """layers: list of (shape, colour, opacity); returns (rgb, alpha) bytes."""
    ss = 4 if size <= 64 else 3
    offsets = [(i + 0.5) / ss for i in range(ss)]
    rgb = bytearray(size * size * 3)
    alpha = bytearray(size * size)
    for py in range(size):
        for px in range(size):
            r = g = b = a = 0.0  # premultiplied
            for shape, colour, opacity in layers:
                hits = 0
                for oy in offsets:
                    y = (py + oy) / size
                    for ox in offsets:
                        if shape((px + ox) / size, y):
                            hits += 1
                if not hits:
                    continue
                cov = opacity * hits / (ss * ss)
                cr, cg, cb = colour((px + 0.5) / size, (py + 0.5) / size)
                r = cr * cov + r * (1 - cov)
                g = cg * cov + g * (1 - cov)
                b = cb * cov + b * (1 - cov)
                a = cov + a * (1 - cov)
            i = py * size + px
            if a > 0:
                rgb[3 * i:3 * i + 3] = bytes(min(255, round(c / a)) for c in (r, g, b))
            alpha[i] = min(255, round(a * 255))
    return bytes(rgb), bytes(alpha)


# ---------------------------------------------------------------- pictures
BLUE_TOP, BLUE_BOTTOM = (58, 126, 214), (22, 66, 142)
STEEL_TOP, STEEL_BOTTOM = (236, 239, 243), (150, 158, 170)
DARK = (30, 38, 52)
WHITE = (255, 255, 255)
LED = (70, 220, 90)


def frame_icon(size):
    detailed = size >= 32
    layers = []
    # USB-A plug on top: steel shell, dark tongue with two contacts.
    layers.append((rounded_rect(0.30, 0.02, 0.70, 0.40, 0.03), vgradient(STEEL_TOP, STEEL_BOTTOM, 0.02, 0.4), 1))
    layers.append((rect(0.30, 0.34, 0.70, 0.40), solid((120, 128, 140)), 1))
    if size >= 24:
        layers.append((rect(0.37, 0.10, 0.63, 0.22), solid(DARK), 1))
    if detailed:
        layers.append((rect(0.41, 0.12, 0.47, 0.17), solid(STEEL_TOP), 1))
        layers.append((rect(0.53, 0.12, 0.59, 0.17), solid(STEEL_TOP), 1))
    # Converter body with a soft shadow.
    if detailed:
        layers.append((rounded_rect(0.13, 0.38, 0.91, 0.99, 0.12), solid((0, 0, 0)), 0.25))
    layers.append((rounded_rect(0.10, 0.35, 0.90, 0.96, 0.12), vgradient(BLUE_TOP, BLUE_BOTTOM, 0.35, 0.96), 1))
    if detailed:
        # Highlight along the top edge of the body.
        layers.append((minus(rounded_rect(0.13, 0.37, 0.87, 0.62, 0.10),
                             rounded_rect(0.13, 0.41, 0.87, 0.66, 0.10)), solid(WHITE), 0.35))
    # Serial square wave across the body.
    wave = [(0.20, 0.78), (0.32, 0.78), (0.32, 0.58), (0.48, 0.58), (0.48, 0.78),
            (0.64, 0.78), (0.64, 0.58), (0.80, 0.58)]
    width = 0.085 if size >= 24 else 0.11
    layers.append((stroke(wave, width), solid(WHITE), 1))
    # Status LED.
    if size >= 24:
        layers.append((circle(0.79, 0.86, 0.045 if detailed else 0.06), solid(LED), 1))
    return render(size, layers)


def save_tool(size):
    body = rounded_rect(0.10, 0.10, 0.90, 0.90, 0.08)
    notch = polygon([(0.78, 0.10), (0.90, 0.10), (0.90, 0.22)])
    return render(size, [
        (minus(body, notch), vgradient((70, 130, 210), (30, 76, 150), 0.1, 0.9), 1),
        (rect(0.28, 0.10, 0.70, 0.36), solid((210, 216, 224)), 1),   # shutter
        (rect(0.55, 0.14, 0.64, 0.32), solid((40, 60, 90)), 1),      # shutter slot
        (rounded_rect(0.22, 0.52, 0.78, 0.90, 0.04), solid(WHITE), 1),  # label
        (rect(0.30, 0.62, 0.70, 0.66), solid((150, 160, 175)), 1),
        (rect(0.30, 0.73, 0.64, 0.77), solid((150, 160, 175)), 1),
    ])


def undo_tool(size):
    colour = vgradient((60, 170, 90), (24, 110, 50), 0.2, 0.9)
    hook = arc(0.50, 0.58, 0.27, 0.14, -90, 90)   # right half of a circle
    tail = rect(0.30, 0.24, 0.52, 0.38)           # top leg, runs left
    foot = rect(0.22, 0.78, 0.52, 0.92)           # bottom leg
    head = polygon([(0.06, 0.31), (0.34, 0.08), (0.34, 0.54)])
    return render(size, [(union(hook, tail, foot, head), colour, 1)])


def restore_tool(size):
    colour = vgradient((245, 160, 50), (200, 100, 10), 0.1, 0.9)
    ring = arc(0.50, 0.52, 0.33, 0.12, 120, 400)   # open at the top left
    head = polygon([(0.14, 0.12), (0.40, 0.16), (0.20, 0.38)])
    chip = rounded_rect(0.37, 0.39, 0.63, 0.65, 0.03)
    pins = union(*[rect(0.41 + 0.07 * i, 0.33, 0.445 + 0.07 * i, 0.71) for i in range(3)])
    return render(size, [
        (union(ring, head), colour, 1),
        (pins, solid((120, 128, 140)), 1),
        (chip, solid(DARK), 1),
    ])


# ---------------------------------------------------------------- output
def c_array(name, data):
    lines = []
    for i in range(0, len(data), 24):
        lines.append("    " + ",".join(str(v) for v in data[i:i + 24]) + ",")
    return "const unsigned char %s[] = {\n%s\n};\n" % (name, "\n".join(lines))


def main():
    out = sys.argv[1]
    pictures = [("Frame%d" % s, s, frame_icon(s)) for s in FRAME_SIZES]
    pictures += [("Tool%s%d" % (n, s), s, f(s))
                 for n, f in (("Save", save_tool), ("Undo", undo_tool), ("Restore", restore_tool))
                 for s in TOOL_SIZES]
    parts = ["// Generated by tools/icons/make_icons.py (python3 tools/icons/make_icons.py\n"
             "// views/generated/icon_data.cpp): edit the script, not this file.\n",
             '#include "views/icon_data.h"\n\nnamespace qvl::icons {\n\nnamespace {\n']
    for name, size, (rgb, alpha) in pictures:
        parts.append(c_array("k%sRgb" % name, rgb))
        parts.append(c_array("k%sAlpha" % name, alpha))
    parts.append("\n}  // namespace\n\n")
    frames = ",\n".join("    {%d, k%sRgb, k%sAlpha}" % (s, n, n) for n, s, _ in pictures[:len(FRAME_SIZES)])
    tools = ",\n".join("    {%d, k%sRgb, k%sAlpha}" % (s, n, n) for n, s, _ in pictures[len(FRAME_SIZES):])
    parts.append("const Picture kFramePictures[kFramePictureCount] = {\n%s,\n};\n\n" % frames)
    parts.append("const Picture kToolPictures[kToolPictureCount] = {\n%s,\n};\n\n" % tools)
    parts.append("}  // namespace qvl::icons\n")
    with open(out, "w") as f:
        f.write("".join(parts))


if __name__ == "__main__":
    main()
