#!/usr/bin/env python3
"""Draws the demo app's tab-bar icons into examples/demo/images/ with the
drawing helpers of make_images.py; the outputs are committed.

    python3 scripts/make_demo_icons.py
"""

import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
OUTPUT_DIR = HERE.parent / "examples" / "demo" / "images"

from make_images import Canvas, both, circle, ellipse, encode_png, hex_colour, rounded_rect  # noqa: E402

SIZE = 48
GREY = "#7a7e83"
GREEN = "#2f8f46"


def draw_todo(colour):
    canvas = Canvas(SIZE, SIZE)
    paint = hex_colour(colour)
    for row in range(3):
        top = 9 + row * 11
        canvas.fill(circle(12, top + 3.5, 3.5), paint)
        canvas.fill(rounded_rect(19, top + 1.5, 40, top + 5.5, 2), paint)
    return canvas


def draw_profile(colour):
    canvas = Canvas(SIZE, SIZE)
    paint = hex_colour(colour)
    canvas.fill(circle(24, 16, 8), paint)
    canvas.fill(both(ellipse(24, 42, 16, 13), lambda _x, y: y <= 40), paint)
    return canvas


def main():
    out = OUTPUT_DIR
    out.mkdir(exist_ok=True)
    for name, draw in (("todo", draw_todo), ("profile", draw_profile)):
        (out / (name + ".png")).write_bytes(encode_png(draw(GREY)))
        (out / (name + "-selected.png")).write_bytes(encode_png(draw(GREEN)))


if __name__ == "__main__":
    main()
