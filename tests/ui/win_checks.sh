#!/usr/bin/env bash
# Runs the Win32 window-layer checks (ui_selftest) and takes a screenshot of
# ui_demo under Wine in a private Xvfb display and Wine prefix.
# Usage: tests/ui/win_checks.sh [win32-build-dir] [output-dir]
# Where this machine cannot run 32-bit programs (Wine's 32-bit loader fails
# with "Exec format error"), the same sources are built for 64-bit Windows
# and run with wine64: the layer's code is the same, only the word size differs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
win32=${1:-$root/build/win32}
out=${2:-$(mktemp -d)}
mkdir -p "$out"
work=$(mktemp -d)
export WINEPREFIX=$work/prefix HOME=$work/home WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
mkdir -p "$HOME"

wine=wine
selftest=$win32/ui_selftest.exe
demo=$win32/ui_demo.exe
if ! /usr/lib/wine/wine --version >/dev/null 2>&1 && [ -x /usr/lib/wine/wine64 ]; then
  wine=/usr/lib/wine/wine64
  flags=(-std=c++20 -Os -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0501 -I"$root"
         "$root/platform/Ui.cpp" "$root/platform/Ui_win.cpp" "$root/platform/Text.cpp"
         -static -lcomctl32 -lole32 -lshell32 -lgdi32 -luser32)
  selftest=$work/ui_selftest64.exe
  demo=$work/ui_demo64.exe
  x86_64-w64-mingw32-g++ "$root/tests/ui/selftest_win.cpp" "${flags[@]}" -o "$selftest"
  x86_64-w64-mingw32-g++ -municode -mwindows "$root/tests/ui/demo_win.cpp" "${flags[@]}" -o "$demo"
fi

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
trap 'wineserver -k 2>/dev/null || /usr/lib/wine/wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display
sleep 1
$wine wineboot -i >/dev/null 2>&1 || true
$wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default >/dev/null 2>&1
$wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 >/dev/null 2>&1
# Let the prefix settle, so that the next start reads the virtual desktop.
wineserver -w 2>/dev/null || /usr/lib/wine/wineserver -w 2>/dev/null || true

status=0
timeout 120 $wine "$selftest" | tee "$out/ui_selftest.txt" || status=$?

$wine "$demo" >/dev/null 2>&1 &
demoPid=$!
sleep 8
import -window root "$out/ui_demo.png"
kill $demoPid 2>/dev/null || true
echo "screenshot: $out/ui_demo.png"
exit $status
