#!/usr/bin/env bash
# Runs the engine over the real Win32 platform halves under Wine and checks
# files, registry values, the shell link and Uninstall.ini from outside.
# Usage: tests/engine/win32_smoke.sh [work-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$(mktemp -d /tmp/engine_smoke.XXXXXX)}
mkdir -p "$work"
# 32-bit where this kernel runs i386 programs; otherwise the same sources for
# x86-64 under 64-bit Wine (some virtual machines have no 32-bit mode).
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  cxx=i686-w64-mingw32-g++ wine=/usr/lib/wine/wine
else
  cxx=x86_64-w64-mingw32-g++ wine=/usr/lib/wine/wine64
  export WINELOADER=$wine
fi
"$cxx" -std=c++20 -O1 -municode -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX \
  -D_WIN32_WINNT=0x0501 -I"$root" -Dmain=wmain \
  "$root/tests/engine/win32_smoke_win.cpp" \
  "$root"/Main/engine/{InstallFiles,RegistryEntries,Shortcuts,Uninstall,InstallRun}.cpp \
  "$root"/platform/{File,Text,ProfileFile,File_win,Registry_win,ShellLink_win,System_win}.cpp \
  "$root"/extraction/package/{PackageFormat,PathMacros}.cpp \
  -static -lole32 -luuid -lshell32 -ladvapi32 -o "$work/smoke.exe"

export WINEPREFIX="$work/prefix" HOME="$work/home" WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
mkdir -p "$HOME"
"$wine" wineboot -i >/dev/null 2>&1 || true
"$wine" "$work/smoke.exe"
wineserver -w

c="$WINEPREFIX/drive_c"
fail=0
pass() { echo "ok   $1"; }
flop() { echo "FAIL $1"; fail=1; }
check() { local name=$1; shift; if "$@"; then pass "$name"; else flop "$name"; fi; }
has() { grep -q -- "$2" <<<"$1"; }
# reg.exe prints in the console code page: cp866 under a Russian locale.
regq() { LC_ALL=ru_RU.UTF-8 "$wine" reg query "$1" /v "$2" 2>/dev/null | iconv -f cp866 -t utf-8 | tr -d '\r'; }

result=$(cat "$c/smoke_result.txt")
sed 's/^/     /' <<<"$result"
app="$c/Program Files/Инструмент"
check "file with a Cyrillic name" [ "$(cat "$app/Привет.txt")" = hello ]
check "file in a sub-folder" [ "$(cat "$app/bin/tool.exe")" = "MZ!" ]
check "bar and finish page" has "$result" $'draw 456\nstatus tool.exe'
check "REG_SZ read back" has "$result" 'registry C:\\Program Files\\Инструмент$'
check "REG_SZ seen by reg" has "$(regq 'HKCU\Software\Тест' 'Путь')" 'REG_SZ *C:\\Program Files\\Инструмент$'
check "REG_DWORD -1" has "$(regq 'HKCU\Software\Тест' 'Число')" 'REG_DWORD *0xffffffff'
uninstall='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Инструмент 1.0'
check "display name" has "$(regq "$uninstall" DisplayName)" 'REG_SZ *Инструмент 1.0$'
check "uninstall string quoted" has "$(regq "$uninstall" UninstallString)" '"C:\\Program Files\\Инструмент\\Uninstall.exe"$'
lnk="$c/Рабочий стол/Инструмент.lnk"
check "link saved and listed" has "$result" 'link C:\\Рабочий стол\\Инструмент.lnk$'
if command -v lnkinfo >/dev/null && [ -s "$lnk" ]; then
  info=$(lnkinfo "$lnk" 2>/dev/null || true)
  check "link arguments" has "$info" 'arguments.*--flag'
  check "link description" has "$info" 'Description.*Описание'
  check "link working folder" has "$info" 'Working directory.*Инструмент.bin'
fi
ini=$(iconv -f cp1251 -t utf-8 "$app/Uninstall.ini")
check "Uninstall.ini in cp1251 with CR LF" has "$ini" $'^NP=Инструмент\r$'
check "Uninstall.ini lists the link" has "$ini" $'^3=C:\\\\Рабочий стол\\\\Инструмент.lnk\r$'
check "post-install command started" has "$result" 'command started yes'
check "temporary files removed" has "$result" 'temp removed yes'
exit $fail
