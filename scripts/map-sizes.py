#!/usr/bin/env python3
"""Where the bytes of a linked Windows program come from, read off the GNU ld
map file (-Wl,-Map): the size of each output section's input pieces, summed by
object file and by group (our code by folder, zlib, the C runtime, libgcc, ...).

Usage: scripts/map-sizes.py build/win32/setup.map [--objects N] [--functions N]
With --functions, also the largest functions of our code (each in its own
section: -ffunction-sections) and what the standard library's templates
cost, by kind (std::string, std::function, std::vector, ...).
"""
import argparse
import re
import subprocess
from collections import defaultdict

PIECE = re.compile(r"^ (\.[\w.$]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
PIECE_NAME_ONLY = re.compile(r"^ (\.[\w.$]+)$")
PIECE_REST = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
OUTPUT = re.compile(r"^(\.[\w.]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)")


def group_of(section, source):
    if section == ".rsrc":
        return "resources", "icon, manifest, version"
    if section == ".reloc":
        return "relocations", ".reloc"
    if ".ltrans" in source:
        # Link-time optimisation compiles all of our code as one unit.
        return "ours", "link-time unit"
    m = re.search(r"objects\.a\(([^)]+)\.obj\)", source) or re.search(r"CMakeFiles/[^/]+\.dir/(.+)\.obj$", source)
    if m:
        return "ours", m.group(1)
    m = re.search(r"CMakeFiles/[^ ]*?\.dir/(.+?)\.(?:c|cpp)\.obj", source)
    if m:
        return "ours", m.group(1)
    if "libz.a" in source or "libinflate_zlib.a" in source or "/zlib" in source:
        return "zlib", source.rsplit("(", 1)[-1].rstrip(")")
    if "libgcc" in source:
        return "libgcc", source.rsplit("(", 1)[-1].rstrip(")")
    if "libmingwex" in source or "libmsvcrt" in source or "crt2" in source or "crtbegin" in source \
            or "crtend" in source or "libmingw32" in source:
        return "C runtime", source.rsplit("/", 1)[-1]
    if ".a(" in source:
        return "import libraries", source.rsplit("/", 1)[-1].split("(")[0]
    return "other", source.rsplit("/", 1)[-1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("map")
    parser.add_argument("--objects", type=int, default=25)
    parser.add_argument("--functions", type=int, default=0)
    args = parser.parse_args()
    by_function = defaultdict(int)
    in_memory_map = False
    section = None
    by_section = defaultdict(int)
    by_object = defaultdict(lambda: defaultdict(int))
    pending = None
    for line in open(args.map, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        if line.startswith("Linker script and memory map"):
            in_memory_map = True
            continue
        if not in_memory_map:
            continue
        m = OUTPUT.match(line)
        if m:
            section = m.group(1)
            continue
        if pending:
            m = PIECE_REST.match(line)
            if m:
                size = int(m.group(2), 16)
                address = int(m.group(1), 16)
                if size and address and section:
                    by_section[section] += size
                    by_object[group_of(section, m.group(3))][(section, m.group(3))] += size
                    by_function[(pending, group_of(section, m.group(3)))] += size
            pending = None
            continue
        m = PIECE.match(line)
        if m:
            size = int(m.group(3), 16)
            address = int(m.group(2), 16)
            if size and address and section:
                by_section[section] += size
                by_object[group_of(section, m.group(4))][(section, m.group(4))] += size
                by_function[(m.group(1), group_of(section, m.group(4)))] += size
            continue
        m = PIECE_NAME_ONLY.match(line)
        if m:
            pending = m.group(1)
    print("output section sizes (as linked, before file alignment):")
    for name, size in sorted(by_section.items(), key=lambda kv: -kv[1]):
        print(f"  {name:12} {size:8,}")
    totals = defaultdict(int)
    objects = defaultdict(int)
    for key, pieces in by_object.items():
        for (sec, source), size in pieces.items():
            totals[key[0]] += size
            objects[(key[0], key[1])] += size
    print("by group:")
    for name, size in sorted(totals.items(), key=lambda kv: -kv[1]):
        print(f"  {name:18} {size:8,}")
    print(f"largest {args.objects} objects:")
    for (group, name), size in sorted(objects.items(), key=lambda kv: -kv[1])[:args.objects]:
        print(f"  {size:8,}  {group}: {name}")
    if args.functions:
        print_functions(by_function, args.functions)


def kind_of(name):
    """The standard library template a function belongs to, judged by its
    qualified name (not its parameters); None for our own."""
    head = name.split("(")[0]
    if not re.search(r"(^|[\s*&])std::", head):
        return None
    if "basic_string" in head or "std::operator" in head and "basic_string" in name:
        return "std::string members"
    if "function" in head or "_Function" in head:
        return "std::function"
    if "vector" in head:
        return "std::vector members"
    if "unique_ptr" in head:
        return "std::unique_ptr members"
    return "other std:: templates"


def print_functions(by_function, count):
    """Our code's sections by function (.text$NAME, .rdata$NAME), demangled."""
    ours = {(section, group[1]): size for (section, group), size in by_function.items() if group[0] == "ours"}
    mangled = sorted({section.split("$", 1)[1] for section, _ in ours if "$" in section})
    demangled = dict(zip(mangled, subprocess.run(["c++filt"], input="\n".join(mangled), capture_output=True,
                                                 text=True).stdout.splitlines()))
    named = defaultdict(int)
    kinds = defaultdict(int)
    for (section, source), size in ours.items():
        kind, _, symbol = section.partition("$")
        name = demangled.get(symbol, symbol) if symbol else f"{kind} of {source}"
        named[(name, source)] += size
        kinds[kind_of(name) or "our own functions and data"] += size
    print("our code by kind (the standard library's templates are instantiated in our objects):")
    for kind, size in sorted(kinds.items(), key=lambda kv: -kv[1]):
        print(f"  {size:8,}  {kind}")
    print(f"largest {count} functions and data of our code:")
    for (name, source), size in sorted(named.items(), key=lambda kv: -kv[1])[:count]:
        print(f"  {size:8,}  {source}: {name[:150]}")


if __name__ == "__main__":
    main()
