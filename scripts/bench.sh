#!/usr/bin/env bash
# The benchmark (not a test: scripts/test.sh does not run it). After
# scripts/build.sh: builds its small floor programs and a payload of this
# machine's own files (a few hundred MB in thousands of files; both cached in
# <build>/bench), then prints, as paired ratios (A and B alternating round
# by round, medians), a Markdown table:
#   - the stub's size;
#   - `setup-pack build` against one zlib stream deflated by one thread at
#     the same level, and against `--threads 1`; peak memory;
#   - `setup-pack extract` against a program that only inflates the archive
#     into the files; peak memory;
#   - inflate speed of Debian's prebuilt zlib and of zlib's inflate files
#     built -Os, -O2 and as the stub builds them (its own Adler-32 check, and
#     zlib's: zcheck), natively and under Wine;
#   - LZMA (tests/bench/lzma_bench.py): program size and writer time with
#     `Compression = lzma` against the peer installer's makensis /SOLID lzma
#     (Debian's nsis), and our LZMA2 decoder build's speed against xz -d;
#   - under Wine (scripts/wine.sh, the i686 stub): unattended installs of an
#     `lzma` program against the peer's /SOLID lzma installer (whole process,
#     peak memory; `lzma` is the largest preset); the time until the wizard
#     and of the install phase against i686 floor programs doing the same
#     file steps, peak memory; then the same with a package of about 1 GB.
# Usage: scripts/bench.sh [build-dir] [--rounds N] [--parts size,writer,...]
# (parts: size writer extract zlib lzma wine silent big; default all). Under qemu-user a
# whole run takes 30 to 40 minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  build=$(realpath -m "$1")
  shift
fi
bench=$build/bench
bin=$bench/bin
mkdir -p "$bin"
[ -x "$build/host/tools/setup-pack" ] && [ -f "$build/win32/setup.exe" ] && [ -f "$build/win32/libinflate_zlib.a" ] ||
  { echo "bench: run scripts/build.sh first" >&2; exit 1; }
zlib_source=$(sed -n 's/^TOLQ_ZLIB_SOURCE:PATH=//p' "$build/win32/CMakeCache.txt")
src=$root/tests/bench

# zlib builds side by side in one program: each one's symbols renamed NAME_*.
# rename_zlib TOOL-PREFIX NAME OBJECT OUT UNDERSCORE
rename_zlib() {
  local tools=$1 name=$2 in=$3 out=$4 underscore=$5
  "${tools}nm" --defined-only -g "$in" |
    awk -v n="$name" -v u="$underscore" '$2 ~ /^[TDRBC]$/ {s = $3; if (u != "") sub(/^_/, "", s); print $3, u n "_" s}' \
      >"$out.symbols"
  "${tools}objcopy" --redefine-syms="$out.symbols" "$in" "$out"
}
# zlib_variant TOOL-PREFIX NAME OUT UNDERSCORE FAST-FLAGS REST-FLAGS [ADLER32-SOURCE]:
# the inflate files zlib streams need, the fast decoder's loop with
# FAST-FLAGS, the check from zlib's adler32.c or from ADLER32-SOURCE.
zlib_variant() {
  local tools=$1 name=$2 out=$3 underscore=$4 fast=$5 rest=$6 adler=${7:-$zlib_source/adler32.c} dir file flags source
  dir=$(mktemp -d)
  for file in inflate inftrees inffast adler32 zutil; do
    flags=$rest source=$zlib_source/$file.c
    case $file in inffast) flags=$fast ;; adler32) source=$adler ;; esac
    # shellcheck disable=SC2086  # flag lists
    "${tools}gcc" -c -DNO_GZIP -fno-asynchronous-unwind-tables $flags -I"$zlib_source" \
      "$source" -o "$dir/$file.o"
  done
  "${tools}ld" -r "$dir"/*.o -o "$dir/all.o"
  rename_zlib "$tools" "$name" "$dir/all.o" "$out" "$underscore"
  rm -rf "$dir"
}
# zlib_prebuilt TOOL-PREFIX LIBZ NAME OUT UNDERSCORE: Debian's library.
zlib_prebuilt() {
  local tools=$1 lib=$2 name=$3 out=$4 underscore=$5 dir
  dir=$(mktemp -d)
  (cd "$dir" && "${tools}ar" x "$lib" inflate.o inftrees.o inffast.o adler32.o zutil.o crc32.o)
  "${tools}ld" -r "$dir"/*.o -o "$dir/all.o"
  rename_zlib "$tools" "$name" "$dir/all.o" "$out" "$underscore"
  rm -rf "$dir"
}
# inflate_speed TOOL-PREFIX UNDERSCORE LIBZ OUT
inflate_speed() {
  local tools=$1 underscore=$2 lib=$3 out=$4 dir
  dir=$(mktemp -d)
  zlib_prebuilt "$tools" "$lib" deb "$dir/deb.o" "$underscore"
  zlib_variant "$tools" os "$dir/os.o" "$underscore" -Os -Os
  zlib_variant "$tools" o2 "$dir/o2.o" "$underscore" -O2 -O2
  zlib_variant "$tools" ours "$dir/ours.o" "$underscore" -O2 -Os "$root/extraction/package/Adler32.c"
  zlib_variant "$tools" zcheck "$dir/zcheck.o" "$underscore" -O2 -Os  # ours with zlib's adler32.c
  "${tools}gcc" -O2 -Wall -I"$zlib_source" -DBENCH_VARIANTS='VARIANT(o2) VARIANT(os) VARIANT(ours) VARIANT(zcheck) VARIANT(deb)' \
    "$src/inflate_speed.c" "$dir"/*.o -o "$out" -static
  rm -rf "$dir"
}

echo "bench: building the floor programs in $bin"
gcc -O2 -Wall "$src/deflate_loop.c" -o "$bin/deflate_loop" -lz
gcc -O2 -Wall "$src/inflate_files.c" -o "$bin/inflate_files" -lz
inflate_speed "" "" /usr/lib/x86_64-linux-gnu/libz.a "$bin/inflate_speed"
inflate_speed i686-w64-mingw32- _ /usr/i686-w64-mingw32/lib/libz.a "$bin/inflate_speed.exe"
i686-w64-mingw32-gcc -O2 -Wall -municode -I"$zlib_source" "$src/floor_win.c" "$build/win32/libinflate_zlib.a" \
  -o "$bin/floor.exe"
x86_64-w64-mingw32-gcc -O2 -Wall -municode "$src/winwait_win.c" -o "$bin/winwait.exe"
bash "$root/tests/e2e/build-tools.sh" "$build/e2e/tools"

if [ ! -f "$bench/payload.done" ]; then
  rm -rf "$bench/payload-big"
  python3 "$src/payload.py" "$bench/payload"
  touch "$bench/payload.done"
fi

# shellcheck source=scripts/wine.sh
source "$root/scripts/wine.sh"
wine_setup
wine_binfmt_begin
trap wine_binfmt_end EXIT
echo "bench: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(free -g | awk '/^Mem:/ {print $2}') GB"
echo "bench: $(wine_describe)"
python3 "$src/bench.py" --build "$build" --bench "$bench" "$@"
