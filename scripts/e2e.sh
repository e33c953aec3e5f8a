#!/usr/bin/env bash
# The end-to-end suite: builds its helpers and runs tests/e2e/run_e2e.py against
# the stub under Wine in Xvfb. Usage: scripts/e2e.sh [build-dir] [scenario ...]
# Assumes scripts/build.sh has run into build-dir (default: build). Closes with
# "e2e: N passed, M failed, K skipped"; exits non-zero when M > 0.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
shift || true

fail() {
  echo "e2e: $*"
  echo "e2e: 0 passed, 1 failed, 0 skipped"
  exit 1
}

# The Russian-locale scenarios need the locale generated (Debian "locales").
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$' && [ -w /etc/locale.gen ]; then
  sed -i -E 's/^# *(ru_RU\.UTF-8 UTF-8)/\1/; s/^# *(en_US\.UTF-8 UTF-8)/\1/' /etc/locale.gen
  locale-gen >/dev/null 2>&1 || true
fi

# 32-bit Wine where this kernel runs i386 programs; otherwise 64-bit Wine and
# the same sources built for x86-64 (some virtual machines have no 32-bit mode).
if [ -z "${E2E_ARCH:-}" ]; then
  if /usr/lib/wine/wine --version >/dev/null 2>&1; then E2E_ARCH=win32; else E2E_ARCH=win64; fi
fi
export E2E_ARCH
if [ "$E2E_ARCH" = win32 ]; then cc=i686-w64-mingw32-gcc; else cc=x86_64-w64-mingw32-gcc; fi
command -v "$cc" >/dev/null || fail "missing $cc (scripts/install-deps.sh)"

[ -x "$build/host/tools/setup-pack" ] || cmake --build "$build/host" --target setup-pack -j 2 >/dev/null ||
  fail "no package writer in $build/host (run scripts/build.sh first)"

if [ "$E2E_ARCH" = win64 ]; then
  echo "e2e: this machine cannot run 32-bit programs; testing the stub built for x86-64 under 64-bit Wine"
  cmake -S "$root" -B "$build/win64" -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" >/dev/null || fail "configuring the x86-64 stub"
  cmake --build "$build/win64" --target setup -j 2 >/dev/null || fail "building the x86-64 stub"
fi

tools="$build/e2e/$E2E_ARCH"
mkdir -p "$tools"
"$cc" -O2 -Wall -municode -D__USE_MINGW_ANSI_STDIO=1 "$root/tests/e2e/wininfo.c" -o "$tools/wininfo.exe" -luser32 || fail "building wininfo.exe"
"$cc" -O2 -Wall -municode -mwindows "$root/tests/e2e/marker.c" -o "$tools/marker.exe" || fail "building marker.exe"

python=/usr/bin/python3
[ -x "$python" ] || python=python3
only=()
[ $# -gt 0 ] && only=(--only "$@")
log=$(mktemp)
"$python" "$root/tests/e2e/run_e2e.py" --build "$build" "${only[@]}" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if ! grep -qE '^e2e: [0-9]+ passed, [0-9]+ failed, [0-9]+ skipped$' "$log"; then
  rm -f "$log"
  fail "the suite ended without its summary (exit $status)"
fi
rm -f "$log"
exit "$status"
