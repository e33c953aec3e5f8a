#!/usr/bin/env bash
# Builds the end-to-end helpers into $1: the window lister and the marker
# program, x86-64 programs run with wine64 in the tests' WoW64 prefixes (they
# start at once, where a 32-bit program under qemu-user takes many seconds);
# and the planted DLL, an i686 DLL that the 32-bit programs under test may load.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
mkdir -p "$out"
cc=x86_64-w64-mingw32-gcc
"$cc" -O2 -Wall -municode -D__USE_MINGW_ANSI_STDIO=1 "$here/wininfo.c" -o "$out/wininfo.exe" -luser32 -ladvapi32
"$cc" -O2 -Wall -municode -mwindows "$here/marker.c" -o "$out/marker.exe"
i686-w64-mingw32-gcc -O2 -Wall -municode -shared -nostdlib -Wl,--entry,_DllMain@12 "$here/planted.c" \
  -o "$out/planted.dll" -lkernel32
