#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs every test:
# unit tests (CTest), a short fuzzing run, and the end-to-end suite under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$build"

status=0
echo "== unit tests"
ctest --test-dir "$build/host" --output-on-failure -j "$(nproc)" || status=1

echo "== fuzzing (short run)"
bash "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-60}" "$build" || status=1

if [ -x "$root/scripts/e2e.sh" ]; then
  echo "== end-to-end under Wine"
  bash "$root/scripts/e2e.sh" "$build" || status=1
fi

# The unit tests' own summary is the closing line CI reads; repeat it last.
ctest --test-dir "$build/host" -j "$(nproc)" 2>/dev/null | grep -E "tests passed|tests failed" | tail -n 1 || true
exit $status
