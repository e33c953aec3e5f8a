#!/usr/bin/env python3
"""Builds the benchmark's payload from files of this machine, once: a few
hundred MB in thousands of files of the kinds a setup program carries.

  windows/   Wine's i386 DLLs and programs (Windows binaries)     up to 120 MB
  lib/       shared libraries of the host                        up to  60 MB
  include/   C headers (text)                                    up to  40 MB
  man/       gzip-compressed manual pages (compressed files)     up to   2 MB
  random/    incompressible bytes from a seeded generator              64 MB

Files are taken in sorted order until a kind's budget is spent, so the same
machine gives the same payload. Usage: payload.py FOLDER [SCALE]; SCALE
multiplies each budget (default 1). Prints the file count and size.
"""
import os
import random
import shutil
import sys
from pathlib import Path

MB = 1 << 20
SOURCES = [
    ("windows", "/usr/lib/i386-linux-gnu/wine/i386-windows", (".dll", ".exe"), 120 * MB, 16 * MB),
    ("lib", "/usr/lib/x86_64-linux-gnu", (".so",), 60 * MB, 8 * MB),
    ("include", "/usr/include", (".h",), 40 * MB, 1 * MB),
    ("man", "/usr/share/man", (".gz",), 2 * MB, 1 * MB),
]
RANDOM_FILES = [32 * MB] + [6 * MB] * 4 + [1 * MB] * 8


def candidates(root, suffixes):
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            path = Path(folder) / name
            if (name.endswith(suffixes) or any(s + "." in name for s in suffixes)) and path.is_file():
                yield path


def main():
    out = Path(sys.argv[1])
    scale = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    if out.exists():
        shutil.rmtree(out)
    count = total = 0
    taken = set()  # Windows compares names without regard to case
    for kind, root, suffixes, budget, largest in SOURCES:
        left = int(budget * scale)
        for path in candidates(root, suffixes):
            size = path.stat().st_size
            if size == 0 or size > largest:
                continue
            if size > left:
                break
            target = out / kind / path.relative_to(root)
            if str(target).lower() in taken:
                continue
            taken.add(str(target).lower())
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(path, target)
            left -= size
            count += 1
            total += size
    generator = random.Random(12)
    for index, size in enumerate(RANDOM_FILES):
        target = out / "random" / f"random{index:02d}.bin"
        target.parent.mkdir(parents=True, exist_ok=True)
        size = int(size * scale)
        target.write_bytes(generator.randbytes(size))
        count += 1
        total += size
    print(f"payload: {count} files, {total / MB:.0f} MB in {out}")


if __name__ == "__main__":
    main()
