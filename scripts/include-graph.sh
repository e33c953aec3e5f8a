#!/usr/bin/env bash
# The include graph between the source folders, from the #include "..." lines,
# and the one direction it must keep:
#
#   platform/ <- extraction/package/ <- Main/engine/ <- windows <- Setup/
#
# where the windows are extraction/ (the initialization window), Main/wizard/
# and FonSetup/, and no window folder includes another. tools/ (the package
# writer) and Uninstall/ (the uninstaller, a program of its own) stand beside
# the engine: platform/ and extraction/package/ only.
# tests/ may include everything. A folder that is not in the table fails the
# check until it is given its layer.
#
# Also: no Win32 header (<windows.h>, ...) outside the Win32 halves (*_win.*).
#
# Prints one "from -> to" line per edge (with the number of includes), then
# every edge against the direction; exits 1 when there is one.
# Usage: scripts/include-graph.sh [source-root]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"

# Folder (a file's directory; tests/ and its sub-folders are one) and layer.
layer() {
  case "$1" in
    platform) echo 0 ;;
    extraction/package) echo 1 ;;
    Main/engine | tools | Uninstall) echo 2 ;;
    extraction | Main/wizard | FonSetup) echo 3 ;;
    Setup) echo 4 ;;
    tests) echo 9 ;;
    *) echo unknown ;;
  esac
}
folder() {
  local dir
  dir=$(dirname "$1")
  case "$dir" in tests | tests/*) dir=tests ;; esac
  echo "$dir"
}

sources=$(find Setup extraction Main FonSetup Uninstall platform tools tests -type f \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) 2>/dev/null | sort)

edges=$(for file in $sources; do
  from=$(folder "$file")
  sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1/p' "$file" | while read -r included; do
    [ -e "$included" ] || continue  # not one of ours (a header beside a C helper, ...)
    to=$(folder "$included")
    [ "$to" = "$from" ] || echo "$from -> $to"
  done
done | sort | uniq -c | awk '{print $2, $3, $4, "(" $1 ")"}')

echo "$edges"

status=0
while read -r from _ to _; do
  [ -n "$from" ] || continue
  a=$(layer "$from")
  b=$(layer "$to")
  if [ "$a" = unknown ] || [ "$b" = unknown ]; then
    echo "AGAINST: $from -> $to: a folder without a layer (scripts/include-graph.sh)"
    status=1
  elif [ "$b" -ge "$a" ]; then
    echo "AGAINST: $from -> $to"
    status=1
  fi
done <<<"$edges"

win32=$(for file in $sources; do
  case "$file" in *_win.* | tests/e2e/*.c) continue ;; esac
  grep -lE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(windows|commctrl|shlobj|shobjidl|objbase|winreg)\.h>' "$file" || true
done)
for file in $win32; do
  echo "AGAINST: $file includes a Win32 header outside a Win32 half (*_win.*)"
  status=1
done

[ "$status" = 0 ] && echo "include graph: every edge keeps the direction"
exit "$status"
