#!/usr/bin/env python3
"""Draws the application's network-of-dots picture and writes every icon made from it.

Writes, next to this script:
  tray.png                     32x32 black glyph in a thin light rim (the tray image)
  window-32.rgba               the black glyph alone as 4,096 raw RGBA bytes (the default window icon)
  hicolor/<n>x<n>/io.vevodivo.rurored.png
                               the coloured application icon for the desktop's menus

Standard library only, so the icons can be remade anywhere: `python3 icons/make_icons.py`.
The output is deterministic; the committed files are what this script writes.
"""

import math
import os
import struct
import sys
import zlib

APP_ID = "io.vevodivo.rurored"
APP_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)

# The picture on a 32x32 canvas, x to the right, y downwards.
CENTRE = (16.0, 16.0)
OUTER = {
    "top": (16.0, 4.0),
    "bottom": (16.0, 28.0),
    "upper_left": (6.0, 7.5),
    "upper_right": (25.5, 7.5),
    "lower_left": (6.0, 24.5),
    "lower_right": (25.5, 24.5),
}
HEXAGON = (
    ("top", "upper_left"),
    ("top", "upper_right"),
    ("upper_left", "lower_left"),
    ("upper_right", "lower_right"),
    ("lower_left", "bottom"),
    ("lower_right", "bottom"),
)
NODE_RADIUS = 2.9
CENTRE_RADIUS = 3.3
LINE_WIDTH = 1.0
# The tray glyph's rim: how far it reaches past the glyph's edge, and its colour. Light, and
# not quite opaque, so the black glyph stands out on a dark panel and the rim fades into a light one.
RIM_WIDTH = 1.0
RIM_RGBA = (0.96, 0.96, 0.96, 0.85)


def segment_distance(px, py, ax, ay, bx, by):
    """Distance from a point to the segment a-b."""
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


class Shape:
    """A filled region given by a signed distance (negative inside) and a flat colour."""

    def __init__(self, distance, rgba):
        self.distance = distance
        self.rgba = rgba  # straight (not premultiplied) floats 0..1


def disc(cx, cy, r, rgba):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - r, rgba)


def line(a, b, width, rgba):
    return Shape(lambda x, y: segment_distance(x, y, *a, *b) - width / 2, rgba)


def rounded_square(x0, y0, x1, y1, radius, rgba):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def distance(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius

    return Shape(distance, rgba)


def network(transform, scale, node_rgba, line_rgba, line_width):
    """The seven nodes and their twelve links, lines first so the nodes sit on top."""
    nodes = {name: transform(*p) for name, p in OUTER.items()}
    centre = transform(*CENTRE)
    shapes = [line(nodes[a], nodes[b], line_width * scale, line_rgba) for a, b in HEXAGON]
    shapes += [line(centre, p, line_width * scale, line_rgba) for p in nodes.values()]
    shapes += [disc(*p, NODE_RADIUS * scale, node_rgba) for p in nodes.values()]
    shapes.append(disc(*centre, CENTRE_RADIUS * scale, node_rgba))
    return shapes


def over(dst, src, coverage):
    """Source-over compositing of one straight-colour layer onto a premultiplied pixel."""
    a = src[3] * coverage
    return (
        src[0] * a + dst[0] * (1 - a),
        src[1] * a + dst[1] * (1 - a),
        src[2] * a + dst[2] * (1 - a),
        a + dst[3] * (1 - a),
    )


def shade(shapes, x, y, fill):
    pixel = (0.0, 0.0, 0.0, 0.0)
    for shape in shapes:
        if shape.distance(x, y) <= 0:
            pixel = over(pixel, fill(shape, x, y), 1.0)
    return pixel


def render(size, shapes, fill=lambda shape, x, y: shape.rgba, samples=8):
    """RGBA bytes, anti-aliased by supersampling the pixels that an edge crosses."""
    out = bytearray()
    half_diagonal = math.sqrt(0.5) + 1e-6
    offsets = [(i + 0.5) / samples - 0.5 for i in range(samples)]
    for row in range(size):
        for col in range(size):
            x, y = col + 0.5, row + 0.5
            on_edge = any(abs(s.distance(x, y)) < half_diagonal for s in shapes)
            if on_edge:
                acc = [0.0, 0.0, 0.0, 0.0]
                for oy in offsets:
                    for ox in offsets:
                        p = shade(shapes, x + ox, y + oy, fill)
                        for i in range(4):
                            acc[i] += p[i]
                n = samples * samples
                pixel = [v / n for v in acc]
            else:
                pixel = shade(shapes, x, y, fill)
            alpha = pixel[3]
            if alpha > 0:
                rgb = [min(1.0, c / alpha) for c in pixel[:3]]
            else:
                rgb = [0.0, 0.0, 0.0]
            out += bytes(round(v * 255) for v in (*rgb, alpha))
    return bytes(out)


def png(size, rgba):
    """An 8-bit RGBA, non-interlaced PNG."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    stride = size * 4
    raw = b"".join(b"\x00" + rgba[r * stride : (r + 1) * stride] for r in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def glyph():
    """The 32x32 black glyph: opaque nodes, links at half opacity."""
    black = (0.0, 0.0, 0.0, 1.0)
    half = (0.0, 0.0, 0.0, 0.5)
    return render(32, network(lambda x, y: (x, y), 1.0, black, half, LINE_WIDTH))


def rimmed(shapes, width, rgba):
    """The shapes over a rim of one colour that follows their outline `width` further out."""

    def distance(x, y):
        return min(s.distance(x, y) for s in shapes) - width

    return [Shape(distance, rgba)] + shapes


def tray_glyph():
    """The black glyph in its light rim, for the tray: readable on dark and light panels."""
    black = (0.0, 0.0, 0.0, 1.0)
    half = (0.0, 0.0, 0.0, 0.5)
    shapes = network(lambda x, y: (x, y), 1.0, black, half, LINE_WIDTH)
    return render(32, rimmed(shapes, RIM_WIDTH, RIM_RGBA))


def hex_colour(text, alpha=1.0):
    return tuple(int(text[i : i + 2], 16) / 255 for i in (1, 3, 5)) + (alpha,)


def app_icon(size):
    """The coloured icon: a green tile (visible on light and dark menus) with a white network."""
    margin = size * 0.0625
    tile = rounded_square(margin, margin, size - margin, size - margin, size * 0.19, (0, 0, 0, 1))
    top, bottom = hex_colour("#2aa872"), hex_colour("#136a45")
    # The glyph fills the tile's inner 80%; small icons get bolder links to stay legible.
    inner = size - 2 * margin
    scale = inner * 0.8 / 32
    offset = margin + inner * 0.1

    def place(x, y):
        return (offset + x * scale, offset + y * scale)

    width = LINE_WIDTH * (1.6 if size <= 32 else 1.3)
    links = network(place, scale, hex_colour("#ffffff"), hex_colour("#e6f5ee", 0.85), width)

    def fill(shape, x, y):
        if shape is tile:
            t = min(1.0, max(0.0, (y - margin) / inner))
            return tuple(a + (b - a) * t for a, b in zip(top, bottom))
        return shape.rgba

    return render(size, [tile] + links, fill, samples=4 if size > 128 else 8)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    pixels = glyph()
    write(os.path.join(here, "tray.png"), png(32, tray_glyph()))
    write(os.path.join(here, "window-32.rgba"), pixels)
    for size in APP_SIZES:
        folder = os.path.join(here, "hicolor", f"{size}x{size}")
        write(os.path.join(folder, APP_ID + ".png"), png(size, app_icon(size)))
    alphas = pixels[3::4]
    print(
        f"glyph: {alphas.count(0)} transparent, {alphas.count(255)} opaque of 1024",
        file=sys.stderr,
    )


if __name__ == "__main__":
    main()
