#!/usr/bin/env bash
# Runs the Win32 window-layer checks (ui_selftest) and takes a screenshot of
# ui_demo, both i686 programs of the cross build, under 32-bit Wine in a
# private Xvfb display and WoW64 prefix (tests/support/wine.sh).
# Usage: tests/ui/win_checks.sh [build-dir] [output-dir]
# build-dir is what scripts/build.sh wrote. Closes with
# "win32-checks: N passed, M failed (ui)"; exits non-zero when M > 0.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
out=${2:-$(mktemp -d)}
mkdir -p "$out"
work=$(mktemp -d)
source "$root/tests/support/wine.sh"

fail() {
  echo "win_checks: $*"
  echo "win32-checks: 0 passed, 1 failed (ui)"
  rm -rf "$work"
  exit 1
}
selftest=$build/win32/ui_selftest.exe
demo=$build/win32/ui_demo.exe
[ -f "$selftest" ] && [ -f "$demo" ] || fail "no $selftest or $demo (run scripts/build.sh first)"

display=
for number in $(seq 120 160); do
  if [ ! -e "/tmp/.X11-unix/X$number" ] && [ ! -e "/tmp/.X$number-lock" ]; then display=:$number; break; fi
done
[ -n "$display" ] || fail "no free X display"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap '"$WINESERVER" -k >/dev/null 2>&1; kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY=$display
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

checks_setup "$work" || fail "no WoW64 Wine prefix"
timeout 60 "$WINE64" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
timeout 60 "$WINE64" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
# Let the prefix settle, so that the next start reads the virtual desktop.
timeout 120 "$WINESERVER" -w

# shellcheck disable=SC2086  # WINE32_COMMAND is a command line prefix
output=$(timeout 600 $WINE32_COMMAND "$selftest" 2>/dev/null)
status=$?
output=${output//$'\r'/}
# The exit status is the number of failures; a crash or a hang is one more.
if [ "$status" != 0 ] && ! grep -q '^FAIL ' <<<"$output"; then
  output+=$'\n'"FAIL ui_selftest ended with status $status"
fi
echo "$output" | tee "$out/ui_selftest.txt"

wine32 "$demo" >/dev/null 2>&1 &
demoPid=$!
# The demo's window, once Wine is up (up to a minute under qemu-user).
for _ in $(seq 1 120); do
  sleep 1
  import -window root "$work/probe.png" 2>/dev/null
  [ "$(convert "$work/probe.png" -format '%[fx:mean>0.001]' info: 2>/dev/null)" = 1 ] && break
done
sleep 3
timeout 60 import -window root "$out/ui_demo.png" 2>/dev/null && echo "screenshot: $out/ui_demo.png"
kill $demoPid 2>/dev/null

checks_summary ui "$output"
! grep -q '^FAIL ' <<<"$output"
