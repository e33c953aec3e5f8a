#!/usr/bin/env bash
# The main job: builds the sample setup program from examples/sample/setup.ini
# with the package writer and runs it under Wine. With a $DISPLAY the wizard
# opens there for a person to use; without one it runs in Xvfb, is walked to
# the end by keyboard, and the installed files are listed.
# Usage: scripts/run-sample.sh [build-dir]   (after scripts/build.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")

# 32-bit Wine where this kernel runs i386 programs; otherwise 64-bit Wine with
# the stub built for x86-64 from the same sources.
if [ -z "${E2E_ARCH:-}" ]; then
  if /usr/lib/wine/wine --version >/dev/null 2>&1; then E2E_ARCH=win32; else E2E_ARCH=win64; fi
fi
export E2E_ARCH
if [ "$E2E_ARCH" = win32 ]; then
  cc=i686-w64-mingw32-gcc; stub="$build/win32/setup.exe"; wine=wine
  export WINEARCH=win32
else
  cc=x86_64-w64-mingw32-gcc; stub="$build/win64/setup.exe"; wine=/usr/lib/wine/wine64
  export WINELOADER=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver64 WINEARCH=win64
  echo "run-sample: this machine cannot run 32-bit programs; using the stub built for x86-64 under 64-bit Wine"
  cmake -S "$root" -B "$build/win64" -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" >/dev/null
  cmake --build "$build/win64" --target setup -j 2 >/dev/null
fi

pack="$build/host/tools/setup-pack"
[ -x "$pack" ] || { echo "run-sample: no $pack; run scripts/build.sh first" >&2; exit 1; }
tools="$build/e2e/$E2E_ARCH"
mkdir -p "$tools"
"$cc" -O2 -municode -D__USE_MINGW_ANSI_STDIO=1 "$root/tests/e2e/wininfo.c" -o "$tools/wininfo.exe" -luser32
"$cc" -O2 -municode -mwindows "$root/tests/e2e/marker.c" -o "$tools/marker.exe"

# The sample ships placeholders for its program and uninstaller; a copy of it
# gets a small real Win32 program in their place, so that "start the
# installed program" starts something.
sample="$build/run-sample/sample"
rm -rf "$sample"
mkdir -p "$build/run-sample"
cp -r "$root/examples/sample" "$sample"
cp "$tools/marker.exe" "$sample/files/app.exe"
cp "$tools/marker.exe" "$sample/files/Uninstall.exe"
program="$build/sample-setup.exe"
"$pack" build "$sample/setup.ini" -o "$program" --stub "$stub"

if [ -n "${DISPLAY:-}" ]; then
  # A prefix of its own, so that the person's own Wine prefix is not touched.
  # HOME too: a new prefix links its Desktop and Documents to $HOME, and the
  # sample puts a shortcut on the desktop. The X display keeps its authority file.
  export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
  export HOME="$build/run-sample/home"
  mkdir -p "$HOME"
  export WINEPREFIX="$build/run-sample/prefix" WINEDEBUG=-all
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  echo "run-sample: starting $program on $DISPLAY (prefix $WINEPREFIX)"
  status=0
  "$wine" "$program" || status=$?
  echo "run-sample: the setup program ended with exit code $status"
  echo "run-sample: installed files are below $WINEPREFIX/drive_c"
  exit "$status"
fi

python=/usr/bin/python3
[ -x "$python" ] || python=python3
exec "$python" "$root/tests/e2e/run_sample.py" --build "$build" --program "$program"
