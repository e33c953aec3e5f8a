#!/usr/bin/env bash
# Runs the Win32 window-layer checks (ui_selftest) and takes a screenshot of
# ui_demo, under Wine in a private Xvfb display and Wine prefix, with the Wine
# flavour of the end-to-end suite (tests/support/wine.sh): the i686 build
# under 32-bit Wine, or the x86-64 build of the same sources under 64-bit
# Wine where this machine cannot run 32-bit programs.
# Usage: tests/ui/win_checks.sh [build-dir] [output-dir]
# build-dir is what scripts/build.sh wrote (win32/, win64/). Closes with
# "win32-checks: N passed, M failed (ui)"; exits non-zero when M > 0.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
out=${2:-$(mktemp -d)}
mkdir -p "$out"
work=$(mktemp -d)
source "$root/tests/support/wine.sh"
wine_setup "$work"

fail() {
  echo "win_checks: $*"
  echo "win32-checks: 0 passed, 1 failed (ui)"
  rm -rf "$work"
  exit 1
}
selftest=$build/$wine_arch/ui_selftest.exe
demo=$build/$wine_arch/ui_demo.exe
[ -f "$selftest" ] && [ -f "$demo" ] || fail "no $selftest or $demo (run scripts/build.sh first)"

display=
for number in $(seq 120 160); do
  if [ ! -e "/tmp/.X11-unix/X$number" ] && [ ! -e "/tmp/.X$number-lock" ]; then display=:$number; break; fi
done
[ -n "$display" ] || fail "no free X display"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap '"$wineserver" -k >/dev/null 2>&1; kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY=$display
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

timeout 300 "$wine" wineboot -i >/dev/null 2>&1
timeout 60 "$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
timeout 60 "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
# Let the prefix settle, so that the next start reads the virtual desktop.
timeout 120 "$wineserver" -w

output=$(timeout 300 "$wine" "$selftest" 2>/dev/null)
status=$?
output=${output//$'\r'/}
# The exit status is the number of failures; a crash or a hang is one more.
if [ "$status" != 0 ] && ! grep -q '^FAIL ' <<<"$output"; then
  output+=$'\n'"FAIL ui_selftest ended with status $status"
fi
echo "$output" | tee "$out/ui_selftest.txt"

"$wine" "$demo" >/dev/null 2>&1 &
demoPid=$!
sleep 8
timeout 60 import -window root "$out/ui_demo.png" 2>/dev/null && echo "screenshot: $out/ui_demo.png"
kill $demoPid 2>/dev/null

wine_summary ui "$output"
! grep -q '^FAIL ' <<<"$output"
