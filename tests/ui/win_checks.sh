#!/usr/bin/env bash
# Runs the Win32 window-layer checks (ui_selftest) and takes a screenshot of
# ui_demo under Wine in a private Xvfb display and Wine prefix: the i686
# programs of the cross build, run as scripts/wine.sh runs them.
# Usage: tests/ui/win_checks.sh [win32-build-dir] [output-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
win32=${1:-$root/build/win32}
out=${2:-$(mktemp -d)}
mkdir -p "$out"
work=$(mktemp -d)
export HOME=$work/home WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
mkdir -p "$HOME"
# shellcheck source=scripts/wine.sh
source "$root/scripts/wine.sh"
wine_setup

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
trap '"$WINESERVER" -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display
sleep 1
wine_make_prefix "$work/prefix"
"$WINE64" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
"$WINE64" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
# Let the prefix settle, so that the next start reads the virtual desktop.
"$WINESERVER" -w

status=0
# shellcheck disable=SC2086  # a command line prefix
timeout 300 $WINE32_COMMAND "$win32/ui_selftest.exe" | tee "$out/ui_selftest.txt" || status=$?

wine32 "$win32/ui_demo.exe" >/dev/null 2>&1 &
demoPid=$!
# The demo's window, once Wine is up (up to a minute under qemu-user).
for _ in $(seq 1 120); do
  sleep 1
  import -window root "$work/probe.png"
  [ "$(convert "$work/probe.png" -format '%[fx:mean>0.001]' info:)" = 1 ] && break
done
sleep 3
import -window root "$out/ui_demo.png"
kill $demoPid 2>/dev/null || true
echo "screenshot: $out/ui_demo.png"
exit $status
