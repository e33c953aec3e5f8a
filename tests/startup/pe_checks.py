#!/usr/bin/env python3
"""Reads the headers of the programs we ship and checks the protections that
Windows takes from them: ASLR with a relocation table, DEP, no SEH handlers,
terminal-server awareness, a load configuration that has the loader take the
imports' own DLLs from System32, and imports only from DLLs that Windows
always loads from System32 (the known DLLs; the common controls through the
manifest).

Usage: pe_checks.py PROGRAM.exe ...
Closes with "pe-checks: N passed, M failed"; exits non-zero when M > 0.
"""
import struct
import sys

DYNAMIC_BASE = 0x0040
NX_COMPAT = 0x0100
NO_SEH = 0x0400
TERMINAL_SERVER_AWARE = 0x8000
LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x0800

# The DLLs a program of ours may import statically: known DLLs, which the
# loader maps from System32 whatever the search order says, and comctl32,
# which the manifest binds to the side-by-side assembly of Windows.
ALLOWED_IMPORTS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll",
                   "ole32.dll", "comctl32.dll", "msvcrt.dll"}

# Directory entries of the optional header.
IMPORT_DIRECTORY = 1
RELOCATION_DIRECTORY = 5
LOAD_CONFIG_DIRECTORY = 10


class Image:
    """A PE32 file's headers and a reader of its mapped addresses."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        if struct.unpack_from("<H", data, optional)[0] != 0x10B:
            raise ValueError("not a PE32 (32-bit) image")
        self.dll_characteristics = struct.unpack_from("<H", data, optional + 70)[0]
        count = struct.unpack_from("<I", data, optional + 92)[0]
        self.directories = [struct.unpack_from("<II", data, optional + 96 + 8 * i) for i in range(count)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, virtual_size, rva, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode("latin-1"), rva, max(virtual_size, raw_size),
                                  raw, raw_size))

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def offset(self, rva):
        for _, start, size, raw, raw_size in self.sections:
            if start <= rva < start + size and rva - start < raw_size:
                return raw + rva - start
        raise ValueError(f"address {rva:#x} lies in no section's file data")

    def string(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("latin-1")

    def imports(self):
        """{dll name (lower case): [function names]}"""
        rva, _ = self.directory(IMPORT_DIRECTORY)
        result = {}
        while rva:
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.data, self.offset(rva))
            if name == 0:
                break
            functions = []
            entry = self.offset(lookup or thunks)
            while True:
                value = struct.unpack_from("<I", self.data, entry)[0]
                if value == 0:
                    break
                functions.append(f"#{value & 0xFFFF}" if value & 0x80000000 else self.string(value + 2))
                entry += 4
            result[self.string(name).lower()] = functions
            rva += 20
        return result


def check_program(path, check):
    with open(path, "rb") as f:
        image = Image(f.read())
    name = path.rsplit("/", 1)[-1]
    flags = image.dll_characteristics
    for flag, label in ((DYNAMIC_BASE, "DYNAMIC_BASE (ASLR)"), (NX_COMPAT, "NX_COMPAT (DEP)"),
                        (NO_SEH, "NO_SEH"), (TERMINAL_SERVER_AWARE, "TERMINAL_SERVER_AWARE")):
        check(flags & flag, f"{name}: {label} is set")

    reloc_rva, reloc_size = image.directory(RELOCATION_DIRECTORY)
    reloc_sections = [s for s in image.sections if s[0] == ".reloc"]
    check(reloc_rva and reloc_size > 8 and reloc_sections and reloc_sections[0][4] > 0,
          f"{name}: a relocation table that ASLR can move the image by ({reloc_size} bytes)")

    config_rva, config_size = image.directory(LOAD_CONFIG_DIRECTORY)
    dependent_flags = None
    if config_rva and config_size >= 56:
        at = image.offset(config_rva)
        size = struct.unpack_from("<I", image.data, at)[0]
        if size >= 56:
            dependent_flags = struct.unpack_from("<H", image.data, at + 54)[0]
    check(dependent_flags == LOAD_LIBRARY_SEARCH_SYSTEM32,
          f"{name}: a load configuration whose DependentLoadFlags say System32 "
          f"(directory {config_rva:#x}+{config_size}, flags {dependent_flags})")

    imports = image.imports()
    foreign = sorted(set(imports) - ALLOWED_IMPORTS)
    check(imports and not foreign, f"{name}: imports only known DLLs ({', '.join(sorted(imports))}; "
          f"not allowed: {', '.join(foreign) or 'none'})")
    handlers = sorted(f for functions in imports.values() for f in functions if "except_handler" in f)
    check(not handlers, f"{name}: imports no SEH handler ({', '.join(handlers) or 'none'})")


def main(paths):
    passed = failed = 0

    def check(ok, what):
        nonlocal passed, failed
        print(("ok   " if ok else "FAIL ") + what)
        if ok:
            passed += 1
        else:
            failed += 1

    for path in paths:
        try:
            check_program(path, check)
        except (OSError, ValueError, struct.error) as error:
            check(False, f"{path}: readable as a PE32 image ({error})")
    print(f"pe-checks: {passed} passed, {failed} failed")
    return 1 if failed or not paths else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
