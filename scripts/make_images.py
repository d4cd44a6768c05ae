#!/usr/bin/env python3
"""Draws the built-in images of resources/images/.

The pictures are simple shapes, anti-aliased by supersampling and written with
the standard library alone (struct and zlib), so anyone can regenerate them:

    python3 scripts/make_images.py

The files land in resources/images/ and are committed; run the script again
only after changing a drawing here, and commit its outputs with it.

    loading.gif    32 x 32 spinner, a Windows bitmap (32 bits per pixel,
                   4,150 bytes) named .gif because the page stylesheet
                   and the table of built-in paths reach it by that name
    kd.png         48 x 48 default avatar
    app-icon.png   74 x 74 app icon
    more-dots.png  36 x 12 "more" glyph
"""

import math
import pathlib
import struct
import zlib

OUTPUT_DIR = pathlib.Path(__file__).resolve().parent.parent / "resources" / "images"

SUPERSAMPLING = 4  # sub-pixels per side, for smooth edges


class Canvas:
    """RGBA pixels with straight (not premultiplied) alpha, 0.0 to 1.0."""

    def __init__(self, width, height, background=(1.0, 1.0, 1.0, 0.0)):
        self.width = width
        self.height = height
        self.pixels = [list(background) for _ in range(width * height)]

    def fill(self, inside, colour):
        """Paints colour over every pixel by the share of it where inside(x, y).

        colour is (r, g, b, a) or a function of the pixel centre giving one.
        """
        step = 1.0 / SUPERSAMPLING
        for y in range(self.height):
            for x in range(self.width):
                hits = 0
                for sy in range(SUPERSAMPLING):
                    for sx in range(SUPERSAMPLING):
                        if inside(x + (sx + 0.5) * step, y + (sy + 0.5) * step):
                            hits += 1
                if hits:
                    paint = colour(x + 0.5, y + 0.5) if callable(colour) else colour
                    coverage = hits / SUPERSAMPLING**2
                    self._blend(y * self.width + x, paint, coverage)

    def _blend(self, index, paint, coverage):
        r, g, b, a = paint
        a *= coverage
        dr, dg, db, da = self.pixels[index]
        out_a = a + da * (1.0 - a)
        if out_a == 0.0:
            return
        mix = lambda s, d: (s * a + d * da * (1.0 - a)) / out_a
        self.pixels[index] = [mix(r, dr), mix(g, dg), mix(b, db), out_a]

    def rows(self):
        """Rows top to bottom, each a list of (r, g, b, a) bytes."""
        to_byte = lambda v: max(0, min(255, round(v * 255)))
        for y in range(self.height):
            row = self.pixels[y * self.width:(y + 1) * self.width]
            yield [tuple(to_byte(c) for c in pixel) for pixel in row]


def circle(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius**2


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def rounded_rect(left, top, right, bottom, radius):
    def inside(x, y):
        if not (left <= x <= right and top <= y <= bottom):
            return False
        nx = min(max(x, left + radius), right - radius)
        ny = min(max(y, top + radius), bottom - radius)
        return (x - nx) ** 2 + (y - ny) ** 2 <= radius**2
    return inside


def both(first, second):
    return lambda x, y: first(x, y) and second(x, y)


def hex_colour(text, alpha=1.0):
    value = int(text.lstrip("#"), 16)
    return ((value >> 16) / 255, ((value >> 8) & 0xFF) / 255, (value & 0xFF) / 255, alpha)


def vertical_gradient(top_colour, bottom_colour, top, bottom):
    def colour(_x, y):
        t = min(1.0, max(0.0, (y - top) / (bottom - top)))
        return tuple(a + (b - a) * t for a, b in zip(top_colour, bottom_colour))
    return colour


def encode_png(canvas):
    """An 8-bit RGBA PNG, no filtering (the shapes compress well without)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = bytearray()
    for row in canvas.rows():
        raw.append(0)  # filter type None
        for pixel in row:
            raw.extend(pixel)
    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def encode_bmp32(canvas):
    """A bottom-up 32-bit BGRA bitmap with the 14-byte file and 40-byte info headers."""
    pixels = bytearray()
    for row in reversed(list(canvas.rows())):
        for r, g, b, a in row:
            pixels.extend((b, g, r, a))
    header_size = 14 + 40
    file_header = struct.pack("<2sIHHI", b"BM", header_size + len(pixels), 0, 0, header_size)
    pixels_per_metre = 2835  # 72 dpi
    info_header = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 32,
                              0, len(pixels), pixels_per_metre, pixels_per_metre, 0, 0)
    return file_header + info_header + bytes(pixels)


def draw_loading_spinner():
    # Eight dots on a ring, darkest at the top, fading clockwise. Transparent
    # pixels stay white so readers that ignore alpha show a white background.
    canvas = Canvas(32, 32)
    dots = 8
    for i in range(dots):
        angle = 2 * math.pi * i / dots - math.pi / 2
        x = 16 + 11 * math.cos(angle)
        y = 16 + 11 * math.sin(angle)
        fade = i / (dots - 1)
        grey = 0.33 + 0.53 * fade
        canvas.fill(circle(x, y, 3.2 - 1.2 * fade), (grey, grey, grey, 1.0))
    return canvas


def draw_default_avatar():
    # A light head-and-shoulders figure on a blue disc.
    size = 48
    canvas = Canvas(size, size)
    disc = circle(24, 24, 24)
    canvas.fill(disc, vertical_gradient(hex_colour("#8ab8e6"), hex_colour("#4f86c6"), 0, size))
    figure = hex_colour("#f4f8fc")
    canvas.fill(circle(24, 18.5, 8.5), figure)
    canvas.fill(both(disc, ellipse(24, 45, 16, 14)), figure)
    return canvas


def draw_app_icon():
    # A rounded square with a two-by-two grid of tiles, one of them round.
    size = 74
    canvas = Canvas(size, size)
    canvas.fill(rounded_rect(0, 0, size, size, 17),
                vertical_gradient(hex_colour("#3ec7a4"), hex_colour("#1f8fd6"), 0, size))
    tile = hex_colour("#ffffff")
    low, high, span = 17, 40, 17
    canvas.fill(rounded_rect(low, low, low + span, low + span, 4), tile)
    canvas.fill(rounded_rect(high, low, high + span, low + span, 4), tile)
    canvas.fill(rounded_rect(low, high, low + span, high + span, 4), tile)
    canvas.fill(circle(high + span / 2, high + span / 2, span / 2), hex_colour("#ffffff", 0.85))
    return canvas


def draw_more_dots():
    # Three dark grey dots in a row.
    canvas = Canvas(36, 12)
    for x in (6, 18, 30):
        canvas.fill(circle(x, 6, 4), hex_colour("#555555"))
    return canvas


def main():
    OUTPUT_DIR.mkdir(parents=True, exist_ok=True)
    loading = encode_bmp32(draw_loading_spinner())
    assert len(loading) == 4150, len(loading)
    outputs = {
        "loading.gif": loading,
        "kd.png": encode_png(draw_default_avatar()),
        "app-icon.png": encode_png(draw_app_icon()),
        "more-dots.png": encode_png(draw_more_dots()),
    }
    for name, data in outputs.items():
        (OUTPUT_DIR / name).write_bytes(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
