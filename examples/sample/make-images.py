#!/usr/bin/env python3
"""Draws the two wizard pictures of the sample as 8-bit BMP files.

Run once; the pictures are committed. top.bmp (48 x 48) sits in the 60 x 48
banner holder, left.bmp (146 x 314) fills the welcome and finish holders.
"""
import math
import struct


def write_bmp(path, width, height, palette, pixel):
    """palette: 256 (r, g, b); pixel(x, y) -> palette index, y from the top."""
    row = (width + 3) & ~3
    pixels = bytearray()
    for y in range(height - 1, -1, -1):  # BMP rows run bottom-up
        line = bytes(pixel(x, y) for x in range(width))
        pixels += line + b"\0" * (row - width)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    offset = 14 + 40 + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    with open(path, "wb") as out:
        out.write(header + info + colours + pixels)


def blend(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


# Palette: 0 white, 1..128 a blue ramp, 129..255 an orange ramp.
palette = [(255, 255, 255)]
palette += [blend((10, 30, 110), (120, 170, 240), i / 127) for i in range(128)]
palette += [blend((255, 140, 0), (255, 230, 150), i / 126) for i in range(127)]


def top(x, y):
    # A disc with a light highlight: the program's emblem.
    dx, dy = x - 23.5, y - 23.5
    if dx * dx + dy * dy > 22 * 22:
        return 0
    shade = math.hypot(x - 16, y - 14) / 36
    return 1 + min(127, int((1 - shade) * 127))


def left(x, y):
    # A vertical blue gradient with a warm band across the lower third.
    if 200 <= y < 214:
        return 129 + min(126, x * 126 // 145)
    return 1 + (y * 127 // 313)


write_bmp("top.bmp", 48, 48, palette, top)
write_bmp("left.bmp", 146, 314, palette, left)
