# Sourced by the Win32 checks (tests/ui/win_checks.sh,
# tests/engine/win32_smoke.sh): the i686 programs of the cross build run as
# scripts/wine.sh runs them (32-bit Wine in a WoW64 prefix, natively or
# through qemu-user), in a private prefix below a work folder.

root=${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
# shellcheck source=scripts/wine.sh
source "$root/scripts/wine.sh"

# Sets Wine up, exports HOME below $1 and the quiet Wine settings, and makes
# a WoW64 prefix in $1/prefix (WINEPREFIX).
checks_setup() {
  local work=$1
  wine_setup || return 1
  export HOME=$work/home WINEDEBUG=-all
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
  mkdir -p "$HOME"
  wine_make_prefix "$work/prefix"
}

# Prints the summary line that scripts/test.sh adds to its totals, from the
# "ok ..." and "FAIL ..." lines of a check's output.
checks_summary() {
  local name=$1 output=$2 passed failed
  passed=$(grep -c '^ok ' <<<"$output" || true)
  failed=$(grep -c '^FAIL ' <<<"$output" || true)
  echo "win32-checks: $passed passed, $failed failed ($name)"
}
