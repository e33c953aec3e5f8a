#!/usr/bin/env bash
# The main job: builds the sample setup program from examples/sample/setup.ini
# with the package writer and runs it, the shipped i686 stub, under 32-bit Wine
# in a WoW64 prefix (scripts/wine.sh: natively, or through qemu-user where this
# kernel runs no 32-bit code). With a $DISPLAY the wizard opens there for a
# person to use; without one it runs in Xvfb, is walked to the end by keyboard,
# and the installed files are listed.
# Usage: scripts/run-sample.sh [build-dir]   (after scripts/build.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")

# shellcheck source=scripts/wine.sh
source "$root/scripts/wine.sh"
wine_setup
stub="$build/win32/setup.exe"
pack="$build/host/tools/setup-pack"
[ -x "$pack" ] && [ -f "$stub" ] || { echo "run-sample: no $pack or $stub; run scripts/build.sh first" >&2; exit 1; }
bash "$root/tests/e2e/build-tools.sh" "$build/e2e/tools"

# The sample ships a placeholder for its program; a copy of it gets a small
# real Win32 program in its place, so that "start the installed program"
# starts something.
sample="$build/run-sample/sample"
rm -rf "$sample"
mkdir -p "$build/run-sample"
cp -r "$root/examples/sample" "$sample"
cp "$build/e2e/tools/marker.exe" "$sample/files/app.exe"
program="$build/sample-setup.exe"
# setup-pack adds the cross build's uninstaller, Uninstall.exe, as a file.
"$pack" build "$sample/setup.ini" -o "$program" --stub "$stub" --uninstaller "$build/win32/Uninstall.exe"

wine_binfmt_begin
trap wine_binfmt_end EXIT
echo "run-sample: $(wine_describe)"

if [ -n "${DISPLAY:-}" ]; then
  # A prefix of its own, so that the person's own Wine prefix is not touched.
  # HOME too: a new prefix links its Desktop and Documents to $HOME, and the
  # sample puts a shortcut on the desktop. The X display keeps its authority file.
  export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
  export HOME="$build/run-sample/home"
  mkdir -p "$HOME"
  export WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
  [ -d "$build/run-sample/prefix/drive_c" ] || wine_make_prefix "$build/run-sample/prefix"
  export WINEPREFIX="$build/run-sample/prefix"
  echo "run-sample: starting $program on $DISPLAY (prefix $WINEPREFIX)"
  status=0
  wine32 "$program" || status=$?
  echo "run-sample: the setup program ended with exit code $status"
  echo "run-sample: installed files are below $WINEPREFIX/drive_c"
  exit "$status"
fi

python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" "$root/tests/e2e/run_sample.py" --build "$build" --program "$program"
