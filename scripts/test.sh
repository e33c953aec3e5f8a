#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs every test:
# unit tests (CTest, with the include graph), the Win32 checks under Wine, the
# Debian package and the Windows zip built and checked, a short fuzzing run,
# the end-to-end suite under Wine (the shipped i686 programs, see
# scripts/wine.sh) and the main job's headless walk.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$build"

status=0
passed=0
failed=0
log=$(mktemp)

echo "== unit tests"
ctest --test-dir "$build/host" --output-on-failure -j "$(nproc)" 2>&1 | tee "$log" || status=1
total=$(sed -nE 's/.*tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\2/p' "$log" | tail -n 1)
bad=$(sed -nE 's/.*tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1/p' "$log" | tail -n 1)
if [ -z "$total" ]; then status=1; total=0; bad=0; fi
passed=$((passed + total - bad)); failed=$((failed + bad))

# Adds the counts of the log's closing line "NAME: N passed, M failed" to the
# totals; a log without one counts as one failure.
add_counts() {
  local name=$1 line
  line=$(grep -E "^$name: [0-9]+ passed, [0-9]+ failed" "$log" | tail -n 1 || true)
  if [ -n "$line" ]; then
    passed=$((passed + $(echo "$line" | sed -E "s/^$name: ([0-9]+) passed.*/\\1/")))
    failed=$((failed + $(echo "$line" | sed -E "s/^$name: [0-9]+ passed, ([0-9]+) failed.*/\\1/")))
  else
    failed=$((failed + 1)); status=1
  fi
}

# The headers of the two programs we ship: ASLR with a relocation table, DEP,
# no SEH, the load configuration and the import list (tests/startup/pe_checks.py);
# closes with "pe-checks: N passed, M failed".
echo "== image headers of the shipped programs"
python3 "$root/tests/startup/pe_checks.py" "$build/win32/setup.exe" "$build/win32/Uninstall.exe" 2>&1 | tee "$log" || status=1
add_counts pe-checks

# Signing with a throwaway certificate (openssl, osslsigncode): the finished
# program and the uninstaller inside it verify; closes with "signing-check: N
# passed, M failed".
echo "== signing"
bash "$root/tests/writer/signing_check.sh" "$build" 2>&1 | tee "$log" || status=1
add_counts signing-check

# One step that counts as one test: passes when the command exits with 0.
step() {
  echo "== $1"
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)); status=1
  fi
}

# Beside the end-to-end suite, which mostly waits on Wine, the other checks
# run one after another in the background, each into a log of its own; the
# logs are printed and counted once the suite has ended.
# - The Win32 checks: the window layer (ui_selftest) and the engine over the
#   real Win32 platform (engine_smoke), run under Wine as the suite runs the
#   stub, each in a display and prefix of its own; each closes with
#   "win32-checks: N passed, M failed".
# - The Debian package and the Windows zip, made by scripts/package.sh and
#   used as an author uses them: the .deb unpacked and run, setup-pack.exe
#   under 64-bit Wine against the Linux writer; closes with "dist-checks: N
#   passed, M failed".
# - A short fuzzing run.
side=$(mktemp -d)
trap 'rm -f "$log"; rm -rf "$side"' EXIT
side_run() {
  local name=$1 rc
  shift
  "$@" >"$side/$name.log" 2>&1 && rc=0 || rc=$?
  echo "$rc" >"$side/$name.rc"
}
(
  side_run ui bash "$root/tests/ui/win_checks.sh" "$build" "$build/win32-checks"
  side_run engine bash "$root/tests/engine/win32_smoke.sh" "$build" "$build/win32-checks"
  side_run package bash "$root/scripts/package.sh" "$build" &&
    [ "$(cat "$side/package.rc")" = 0 ] &&
    side_run dist python3 "$root/tests/dist/dist_checks.py" "$build" "$root/dist" "$build/dist-checks"
  side_run fuzz bash "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-60}" "$build"
) &
sidePid=$!

# The exit code a side check left; 1 when it never ran.
side_status() { cat "$side/$1.rc" 2>/dev/null || echo 1; }

if [ -x "$root/scripts/e2e.sh" ]; then
  echo "== end-to-end under Wine"
  bash "$root/scripts/e2e.sh" "$build" 2>&1 | tee "$log" || status=1
  e2e=$(grep -E '^e2e: [0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1)
  if [ -n "$e2e" ]; then
    passed=$((passed + $(echo "$e2e" | sed -E 's/^e2e: ([0-9]+) passed.*/\1/')))
    failed=$((failed + $(echo "$e2e" | sed -E 's/^e2e: [0-9]+ passed, ([0-9]+) failed.*/\1/')))
  else
    failed=$((failed + 1)); status=1
  fi
fi

wait "$sidePid"
for name in ui engine; do
  echo "== Win32 checks under Wine: $name"
  cp "$side/$name.log" "$log" 2>/dev/null || : >"$log"
  cat "$log"
  [ "$(side_status $name)" = 0 ] || status=1
  add_counts win32-checks
done
echo "== packages: the Debian package and the Windows zip"
cat "$side/package.log" 2>/dev/null
if [ "$(side_status package)" = 0 ]; then
  cp "$side/dist.log" "$log" 2>/dev/null || : >"$log"
  cat "$log"
  [ "$(side_status dist)" = 0 ] || status=1
  add_counts dist-checks
else
  failed=$((failed + 1)); status=1
fi
step "fuzzing (short run)" bash -c 'cat "$1"; exit "$2"' _ "$side/fuzz.log" "$(side_status fuzz)"

# The main job as scripts/run-sample.sh runs it without a display: the sample
# built and its wizard walked by keyboard to the end.
step "main job (the sample, walked headless)" env -u DISPLAY bash "$root/scripts/run-sample.sh" "$build"

[ "$status" = 0 ] || [ "$failed" -gt 0 ] || failed=1
echo "all: $passed passed, $failed failed"
exit $status
