#!/usr/bin/env python3
"""Draws the two wizard pictures of the sample as 8-bit BMP files, and its
icon.

Run once; the pictures are committed. top.bmp (48 x 48) sits in the 60 x 48
banner holder, left.bmp (146 x 314) fills the welcome and finish holders.
app.ico (SetupIcon: the icon of the sample's setup.exe and uninstaller) holds
the emblem at 16, 32 and 48 pixels as 32-bit bitmaps with alpha, and at 256
pixels as PNG, as Windows Vista and later read it.
"""
import math
import struct
import zlib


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


def emblem(size):
    """The emblem as size x size (r, g, b, a) rows, top first: a blue ring
    around an orange disc with a light highlight, edges smoothed by coverage."""
    rows = []
    centre = (size - 1) / 2
    outer, inner = size * 0.47, size * 0.36
    for y in range(size):
        row = []
        for x in range(size):
            d = math.hypot(x - centre, y - centre)
            alpha = max(0.0, min(1.0, outer - d + 0.5))
            ring = max(0.0, min(1.0, d - inner + 0.5))
            shade = min(1.0, math.hypot(x - size * 0.35, y - size * 0.3) / (size * 0.75))
            disc = blend((255, 230, 150), (255, 140, 0), shade)
            colour = blend(disc, (10, 30, 110), ring)
            row.append((*colour, round(alpha * 255)))
        rows.append(row)
    return rows


def bmp_image(size):
    """An icon image: its info header (twice the height: colours, then the
    mask), 32-bit BGRA rows bottom-up, and an empty 1-bit mask."""
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(emblem(size)) for r, g, b, a in row)
    mask = b"\0" * (((size + 31) // 32) * 4 * size)
    info = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return info + pixels + mask


def png_image(size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in emblem(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_ico(path, sizes):
    images = [png_image(size) if size == 256 else bmp_image(size) for size in sizes]
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for size, image in zip(sizes, images):
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(path, "wb") as out:
        out.write(directory + b"".join(images))


write_ico("app.ico", (16, 32, 48, 256))
