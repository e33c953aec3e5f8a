#!/usr/bin/env bash
# The end-to-end suite: builds its helpers and runs tests/e2e/run_e2e.py against
# the shipped i686 stub (build/win32/setup.exe) and uninstaller
# (build/win32/Uninstall.exe) under 32-bit Wine in a WoW64
# prefix, in Xvfb; scripts/wine.sh says how 32-bit Wine runs on this machine.
# Usage: scripts/e2e.sh [build-dir] [scenario ...]
# Assumes scripts/build.sh has run into build-dir (default: build). Closes with
# "e2e: N passed, M failed, K skipped"; exits non-zero when M > 0.
# E2E_ARCH=win64 runs the x86-64 test build under wine64 instead (quicker; not
# the program users get).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
shift || true

fail() {
  echo "e2e: $*"
  echo "e2e: 0 passed, 1 failed, 0 skipped"
  exit 1
}

# shellcheck source=scripts/wine.sh
source "$root/scripts/wine.sh"
wine_setup || fail "Wine cannot run 32-bit programs here"

[ -x "$build/host/tools/setup-pack" ] || fail "no package writer in $build/host (run scripts/build.sh first)"
if [ "${E2E_ARCH:-win32}" = win64 ]; then
  cmake -S "$root" -B "$build/win64" -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" >/dev/null || fail "configuring the x86-64 stub"
  cmake --build "$build/win64" --target setup uninstall -j "$(nproc)" >/dev/null ||
    fail "building the x86-64 stub and uninstaller"
else
  [ -f "$build/win32/setup.exe" ] || fail "no stub $build/win32/setup.exe (run scripts/build.sh first)"
  [ -f "$build/win32/Uninstall.exe" ] || fail "no uninstaller $build/win32/Uninstall.exe (run scripts/build.sh first)"
fi

bash "$root/tests/e2e/build-tools.sh" "$build/e2e/tools" || fail "building the test helpers"

wine_binfmt_begin
trap wine_binfmt_end EXIT
echo "e2e: $(wine_describe)"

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
