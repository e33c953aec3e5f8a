#!/usr/bin/env bash
# Builds the host half (core library, package writer, unit tests) and the
# setup stub and the uninstaller (cross compiled). Usage: scripts/build.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build}
jobs=$(nproc)
cmake -S "$root" -B "$out/host" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out/host" -j "$jobs"
cmake -S "$root" -B "$out/win32" -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$out/win32" -j "$jobs"
echo "stub: $out/win32/setup.exe ($(stat -c %s "$out/win32/setup.exe") bytes)"
echo "uninstaller: $out/win32/Uninstall.exe ($(stat -c %s "$out/win32/Uninstall.exe") bytes)"
