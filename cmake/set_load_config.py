#!/usr/bin/env python3
"""Enters a program's load configuration in its PE header.

The linker of this build (GNU ld 2.40) places the structure _load_config_used
(platform/Start_win.cpp) but leaves the header's load-configuration
directory empty. This step reads the structure's address from the link map
and writes the directory entry: the structure's address relative to the
image base, and the size the structure states in its first field.

Usage: set_load_config.py PROGRAM.exe PROGRAM.map
"""
import re
import struct
import sys

LOAD_CONFIG_DIRECTORY = 10


def main(program, link_map):
    with open(link_map, encoding="latin-1") as f:
        found = re.findall(r"^\s+0x([0-9a-fA-F]+)\s+_{1,2}load_config_used\s*$", f.read(), re.M)
    if len(found) != 1:
        sys.exit(f"{program}: the link map names no single _load_config_used")
    address = int(found[0], 16)
    with open(program, "r+b") as f:
        data = bytearray(f.read())
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        if data[pe:pe + 4] != b"PE\0\0" or struct.unpack_from("<H", data, optional)[0] != 0x10B:
            sys.exit(f"{program}: not a PE32 image")
        image_base = struct.unpack_from("<I", data, optional + 28)[0]
        rva = address - image_base
        size = None
        table = optional + optional_size
        for i in range(sections):
            _, virtual_size, start, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
            if start <= rva and rva + 4 <= start + min(virtual_size, raw_size):
                size = struct.unpack_from("<I", data, raw + rva - start)[0]
        if size is None or size < 64:
            sys.exit(f"{program}: no load configuration at {address:#x}")
        count = struct.unpack_from("<I", data, optional + 92)[0]
        if count <= LOAD_CONFIG_DIRECTORY:
            sys.exit(f"{program}: the header has no load-configuration directory entry")
        struct.pack_into("<II", data, optional + 96 + 8 * LOAD_CONFIG_DIRECTORY, rva, size)
        f.seek(0)
        f.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
