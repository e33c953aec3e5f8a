#!/usr/bin/env bash
# Builds the host half (core library, package writer, unit tests), the setup
# stub and the uninstaller (cross compiled, i686), and the package writer as
# a Windows program, setup-pack.exe (cross compiled, x86-64).
# Usage: scripts/build.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build}")
jobs=$(nproc)
cmake -S "$root" -B "$out/host" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out/host" -j "$jobs"
cmake -S "$root" -B "$out/win32" -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$out/win32" -j "$jobs"

# setup-pack.exe links liblzma, built here once from Debian's xz-utils source
# (scripts/install-deps.sh fetches it) with the same compiler, static.
writer_toolchain=$root/cmake/mingw-x86_64-writer.cmake
lzma=$out/win64/liblzma
if [ ! -e "$lzma/lib/liblzma.a" ]; then
  xz_source=$(ls -d /usr/local/src/tolq-xz/xz-utils-*/ 2>/dev/null | head -n 1)
  [ -n "$xz_source" ] || { echo "build: xz-utils' source is missing (scripts/install-deps.sh fetches it)" >&2; exit 1; }
  cmake -S "$xz_source" -B "$out/win64/liblzma-build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$writer_toolchain" -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS=-w \
    -DCMAKE_INSTALL_PREFIX="$lzma" >/dev/null
  cmake --build "$out/win64/liblzma-build" --target liblzma -j "$jobs" >/dev/null
  cmake --install "$out/win64/liblzma-build" --component liblzma_Development >/dev/null
fi
cmake -S "$root" -B "$out/win64" -DCMAKE_BUILD_TYPE=Release -DTOLQ_WINDOWS_WRITER=ON \
  -DCMAKE_TOOLCHAIN_FILE="$writer_toolchain" -DLIBLZMA_INCLUDE_DIR="$lzma/include" \
  -DLIBLZMA_LIBRARY="$lzma/lib/liblzma.a" >/dev/null
cmake --build "$out/win64" -j "$jobs"

echo "stub: $out/win32/setup.exe ($(stat -c %s "$out/win32/setup.exe") bytes)"
echo "uninstaller: $out/win32/Uninstall.exe ($(stat -c %s "$out/win32/Uninstall.exe") bytes)"
echo "Windows writer: $out/win64/tools/setup-pack.exe ($(stat -c %s "$out/win64/tools/setup-pack.exe") bytes)"
