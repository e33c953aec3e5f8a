#!/usr/bin/env python3
"""Writes a few small setup programs as seeds for the package fuzzer."""
import lzma
import os
import struct
import sys
import zlib


def block(content: bytes) -> bytes:
    return struct.pack("<I", len(content)) + zlib.compress(content)


def lzma_block(content: bytes) -> bytes:
    """An LZMA packed block: N, the mark, preset 1, a 4 KiB dictionary byte,
    raw LZMA2 chunks, the Adler-32 of the content (big-endian)."""
    chunks = lzma.compress(content, format=lzma.FORMAT_RAW,
                           filters=[{"id": lzma.FILTER_LZMA2, "preset": 1, "dict_size": 4096}])
    return (struct.pack("<I", len(content)) + bytes([0x4C, 1, 0]) + chunks +
            struct.pack(">I", zlib.adler32(content)))


def program(packed, files, registry=(), shortcuts=()) -> bytes:
    header = ["0"] * 84
    header[0] = "seed"
    header[28] = "Tool"
    header[69] = "TOLQ\\top.bmp"
    header[75] = "TOLQ\\left.bmp"
    archive = b"".join(content for _, content in files)
    top, left = block(b"BMtop"), block(b"BMleft")
    header[50] = str(len(registry))
    header[54] = str(len(shortcuts))
    header[57] = str(len(files))
    header[65] = "9" if packed == True else "1" if packed == "lzma" else "0"
    header[66] = "1" if packed == "lzma" else "0"
    header[70] = str(len(top))
    header[76] = str(len(left))
    lines = list(header)
    for entry in registry:
        lines += entry
    for entry in shortcuts:
        lines += entry
    for name, content in files:
        lines += [name, str(len(content)), "32", "", ""]
    text = "".join(line + "\r\n" for line in lines).encode("cp1251")
    packer = lzma_block if packed == "lzma" else block if packed else None
    body = text + top + left + (packer(archive) if packer else archive)
    return b"MZstub" + body + struct.pack("<I", len(body) + 4)


def main() -> None:
    out = sys.argv[1]
    seeds = {
        "packed": program(True, [("a.txt", b"hello"), ("b\\c.txt", b"")]),
        "stored": program(False, [("a.txt", b"hello world")]),
        "lzma": program("lzma", [("a.txt", b"hello hello hello"), ("b\\c.txt", b"")]),
        "entries": program(True, [("x", b"1")], registry=[["2", "Software\\V", "N", "1", "DWORD"]],
                           shortcuts=[["Пуск", "App", "x", "", "", ""]]),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
