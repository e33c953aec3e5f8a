# Sourced by the Win32 checks (tests/ui/win_checks.sh,
# tests/engine/win32_smoke.sh): the Wine flavour of the end-to-end suite
# (scripts/e2e.sh, tests/e2e/driver.py) and a private prefix.
#
# 32-bit Wine where this kernel runs i386 programs, with the i686 build;
# otherwise 64-bit Wine with the x86-64 build of the same sources (some
# virtual machines have no 32-bit mode). E2E_ARCH=win32|win64 forces one.
#
# Sets wine_arch (win32 or win64, also the build folder's name), wine (the
# loader) and wineserver; exports WINEARCH (and for 64-bit Wine WINELOADER
# and WINESERVER), WINEPREFIX and HOME below $1, WINEDEBUG=-all, and keeps
# Wine from mirroring shortcuts into the host's menus.
wine_setup() {
  local work=$1
  if [ -z "${E2E_ARCH:-}" ]; then
    if /usr/lib/wine/wine --version >/dev/null 2>&1; then E2E_ARCH=win32; else E2E_ARCH=win64; fi
  fi
  wine_arch=$E2E_ARCH
  if [ "$wine_arch" = win32 ]; then
    wine=wine
    wineserver=wineserver
    [ -x /usr/lib/wine/wineserver32 ] && wineserver=/usr/lib/wine/wineserver32
    export WINEARCH=win32
  else
    wine=/usr/lib/wine/wine64
    wineserver=/usr/lib/wine/wineserver64
    export WINEARCH=win64 WINELOADER=$wine WINESERVER=$wineserver
  fi
  export WINEPREFIX=$work/prefix HOME=$work/home WINEDEBUG=-all
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
  mkdir -p "$HOME"
}

# Prints the summary line that scripts/test.sh adds to its totals, from the
# "ok ..." and "FAIL ..." lines of a check's output.
wine_summary() {
  local name=$1 output=$2 passed failed
  passed=$(grep -c '^ok ' <<<"$output" || true)
  failed=$(grep -c '^FAIL ' <<<"$output" || true)
  echo "win32-checks: $passed passed, $failed failed ($name)"
}
