#!/usr/bin/env python3
"""Draws the setup program's icon and writes Setup/Setup.ico.

A blue rounded square with a white arrow pointing down onto a bar, in the
sizes Windows shows a program's icon at: 16x16 (window caption, small icons,
lists), 32x32 (Alt+Tab, large icons) and 48x48 (the desktop, medium icons).
Each size is drawn by ImageMagick on a 32-unit grid at eight times its size
and reduced, so that edges stay on whole pixels; its colours are mapped to one
fixed 16-colour palette and stored as a 4-bit image with a 1-bit mask, which
every Windows since 95 reads (PNG entries would be smaller, but older systems
cannot show them).

Usage: scripts/make-icon.py [output]   (default: Setup/Setup.ico)
Needs ImageMagick's convert (scripts/install-deps.sh installs it).
"""
import struct
import subprocess
import sys
from pathlib import Path

SIZES = (16, 32, 48)
TOP, BOTTOM = "#1c56a4", "#3d8ce6"  # the square's gradient, top to bottom
# 11 gradient steps, white, three blends of white into the blue for the
# arrow's slanted edges; black is added for the masked (transparent) pixels.
BLENDS = ("white", "#8eb4e9", "#c6daf4", "#5c8fd4")
CONVERT = "/usr/bin/convert"


def convert(*args):
    return subprocess.run([CONVERT, *args], check=True, capture_output=True).stdout


def render(size, palette):
    """(RGB bytes mapped to the palette, alpha bytes) of the icon at `size`."""
    scale = size * 8

    def u(units):
        return units * scale // 32

    def box(left, top, right, bottom):
        return f"{u(left)},{u(top)} {u(right) - 1},{u(bottom) - 1}"

    drawing = [
        "-size", f"{scale}x{scale}", "xc:none",
        "(", "-size", f"{scale}x{scale}", f"gradient:{TOP}-{BOTTOM}", ")",
        "(", "-size", f"{scale}x{scale}", "xc:none", "-fill", "white",
        "-draw", f"roundrectangle {box(2, 2, 30, 30)} {u(4)},{u(4)}", ")",
        "-delete", "0", "-compose", "CopyOpacity", "-composite", "-compose", "Over", "-fill", "white",
        "-draw", f"rectangle {box(12, 6, 20, 16)}",                      # the arrow's shaft
        "-draw", f"polygon {u(6)},{u(16)} {u(26)},{u(16)} {u(16)},{u(26)}",  # its head
        "-draw", f"rectangle {box(6, 26, 26, 28)}",                      # the bar
        "-filter", "Box", "-resize", f"{size}x{size}",
    ]
    rgb = convert(*drawing, "-background", TOP, "-alpha", "remove", "-alpha", "off", "+dither",
                  "-remap", str(palette), "-depth", "8", "rgb:-")
    alpha = convert(*drawing, "-alpha", "extract", "-depth", "8", "gray:-")
    return rgb, alpha


def icon_image(size, rgb, alpha):
    """One icon entry: BITMAPINFOHEADER (height doubled for the mask), the
    palette, the 4-bit colour rows and the 1-bit mask rows, bottom-up."""
    pixels = [rgb[i:i + 3] for i in range(0, len(rgb), 3)]
    opaque = [a >= 128 for a in alpha]
    colours = sorted({p for p, shown in zip(pixels, opaque) if shown})
    black = b"\0\0\0"
    if black not in colours:
        colours.insert(0, black)
    if len(colours) > 16:
        raise SystemExit(f"{size}x{size}: {len(colours)} colours, more than a 4-bit palette holds")
    index = {c: i for i, c in enumerate(colours)}
    palette = b"".join(bytes((c[2], c[1], c[0], 0)) for c in colours) + b"\0" * 4 * (16 - len(colours))
    colour_rows = b""
    mask_rows = b""
    colour_stride = (size * 4 + 31) // 32 * 4
    mask_stride = (size + 31) // 32 * 4
    for y in reversed(range(size)):
        row = [index[pixels[y * size + x]] if opaque[y * size + x] else index[black] for x in range(size)]
        packed = bytes((row[x] << 4) | row[x + 1] for x in range(0, size, 2))
        colour_rows += packed.ljust(colour_stride, b"\0")
        bits = 0
        mask = bytearray()
        for x in range(size):
            bits = (bits << 1) | (0 if opaque[y * size + x] else 1)
            if x % 8 == 7:
                mask.append(bits)
                bits = 0
        mask_rows += bytes(mask).ljust(mask_stride, b"\0")
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(colour_rows) + len(mask_rows),
                         0, 0, 16, 0)
    return header + palette + colour_rows + mask_rows


def main():
    root = Path(__file__).resolve().parents[1]
    output = Path(sys.argv[1]) if len(sys.argv) > 1 else root / "Setup" / "Setup.ico"
    palette = output.with_suffix(".palette.png")
    convert("-size", "1x11", f"gradient:{TOP}-{BOTTOM}",
            "(", "-size", "1x1", *[f"xc:{c}" for c in BLENDS], ")", "-append", str(palette))
    try:
        images = [icon_image(size, *render(size, palette)) for size in SIZES]
    finally:
        palette.unlink()
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        directory += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    output.write_bytes(directory + b"".join(images))
    print(f"{output}: {', '.join(f'{s}x{s}' for s in SIZES)}, 16 colours, {offset} bytes")


if __name__ == "__main__":
    main()
