#!/usr/bin/env bash
# Runs the engine over the real Win32 platform halves under Wine
# (engine_smoke, built by scripts/build.sh) and checks files, registry
# values, the shell link and Uninstall.ini from outside: the i686 build under
# 32-bit Wine in a WoW64 prefix (tests/support/wine.sh).
# Usage: tests/engine/win32_smoke.sh [build-dir]
# Closes with "win32-checks: N passed, M failed (engine)"; exits non-zero
# when M > 0.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
work=$(mktemp -d /tmp/engine_smoke.XXXXXX)
source "$root/tests/support/wine.sh"
trap '"$WINESERVER" -k >/dev/null 2>&1; wine_binfmt_end; rm -rf "$work"' EXIT
smoke=$build/win32/engine_smoke.exe
if [ ! -f "$smoke" ]; then
  echo "win32_smoke: no $smoke (run scripts/build.sh first)"
  echo "win32-checks: 0 passed, 1 failed (engine)"
  exit 1
fi

checks_setup "$work" || { echo "win32-checks: 0 passed, 1 failed (engine)"; exit 1; }
wine_binfmt_begin  # the post-install command is the prefix's 32-bit cmd.exe
# shellcheck disable=SC2086  # WINE32_COMMAND is a command line prefix
timeout 600 $WINE32_COMMAND "$smoke" >/dev/null 2>&1
timeout 120 "$WINESERVER" -w

c="$WINEPREFIX/drive_c"
report=
check() {
  local name=$1 line
  shift
  if "$@"; then line="ok   $name"; else line="FAIL $name"; fi
  echo "$line"
  report+=$line$'\n'
}
has() { grep -q -- "$2" <<<"$1"; }
# reg.exe prints in the console code page: cp866 under a Russian locale.
# A 64-bit reg.exe, reading the 32-bit view the engine's HKLM writes land in.
regq() { LC_ALL=ru_RU.UTF-8 "$WINE64" reg query "$1" /v "$2" /reg:32 2>/dev/null | iconv -f cp866 -t utf-8 | tr -d '\r'; }

result=$(cat "$c/smoke_result.txt" 2>/dev/null)
check "engine_smoke wrote its result" [ -n "$result" ]
sed 's/^/     /' <<<"$result"
app="$c/Program Files/Инструмент"
check "file with a Cyrillic name" [ "$(cat "$app/Привет.txt")" = hello ]
check "file in a sub-folder" [ "$(cat "$app/bin/tool.exe")" = "MZ!" ]
check "bar and finish page" has "$result" $'draw 456\nstatus tool.exe'
check "Program Files of a 32-bit program" has "$result" 'program files C:\\Program Files (x86)$'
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
check "second log by the next free number" has "$result" 'second log C:\\Setup Log [0-9]*-[0-9]*-[0-9]* #002.txt$'
check "setup lock taken and kept" has "$result" 'setup lock held'
logfile=$(ls "$c"/Setup\ Log\ *\ \#001.txt 2>/dev/null | head -n 1)
check "log starts with the UTF-8 mark" [ "$(head -c 3 "$logfile" 2>/dev/null | od -An -tx1 | tr -d ' ')" = efbbbf ]
check "log names a file with its size" grep -q 'File: C:\\Program Files\\Инструмент\\Привет.txt (5 bytes)' "$logfile"
check "log ends with the exit code" grep -q 'Setup ended: exit code 0, ' "$logfile"
checks_summary engine "$report"
! grep -q '^FAIL ' <<<"$report"
