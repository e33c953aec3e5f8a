#!/usr/bin/env bash
# Runs a setup program under Wine in a virtual display and takes a screenshot
# of every wizard page, walking the wizard by keyboard as a user would
# (Enter = Next, Tab moves the focus, Up moves within the radio group, space
# selects the focused radio button or toggles the focused check box).
#
# Usage: scripts/screenshots.sh SETUP.EXE OUTDIR [LOCALE] [VARIANT]
#   LOCALE   the prefix's locale, e.g. en_US.UTF-8 (default) or ru_RU.UTF-8
#   VARIANT  "licence" when the package has a licence page (default), or
#            "plain" when it has none; either way the walk expects a shortcut
#            page, as the sample package has
# SCREENSHOT_DPI=144 (or any DPI) sets the prefix's display scale first, as
# a user's LogPixels setting would.
# Leaves OUTDIR/NN-page.png and OUTDIR/exit-code; everything else (prefix,
# home folder) lives in a temporary folder that is removed at the end.
#
# The program runs as scripts/wine.sh runs the i686 programs: 32-bit Wine in
# a WoW64 prefix, natively or through qemu-user.
set -euo pipefail

exe=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")
locale=${3:-en_US.UTF-8}
variant=${4:-licence}

work=$(mktemp -d /tmp/setup-shots.XXXXXX)
export WINEPREFIX=$work/prefix HOME=$work/home WINEDEBUG=-all
export WINEDLLOVERRIDES=winemenubuilder.exe=d LANG=$locale LC_ALL=$locale
mkdir -p "$HOME"
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/wine.sh
source "$root/scripts/wine.sh"
wine_setup
wine_binfmt_begin

display=:$((100 + RANDOM % 400))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  wine_binfmt_end
  kill "$xvfb" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
sleep 1

# A fresh prefix with a virtual desktop: real captions, one taskbar.
wine_make_prefix "$WINEPREFIX"
"$WINE64" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
"$WINE64" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
if [ -n "${SCREENSHOT_DPI:-}" ]; then
  "$WINE64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$SCREENSHOT_DPI" /f >/dev/null 2>&1
  "$WINE64" reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels \
    /t REG_DWORD /d "$SCREENSHOT_DPI" /f >/dev/null 2>&1
fi
"$WINESERVER" -w

shot() { import -window root "$out/$1.png"; }
key() {
  xdotool key --delay 120 "$@"
  sleep 0.8
}

wine32 "$exe" &
setup=$!
# The oval initialization window stands for about half a second once Wine
# has started the program: take pictures as soon as the screen shows
# anything (Wine's desktop starts black) and keep the first three. Under
# qemu-user the start takes up to a minute.
kept=0
for i in $(seq 1 600); do
  import -window root "$work/probe.png"
  if [ "$(convert "$work/probe.png" -format '%[fx:mean>0.001]' info:)" = 1 ]; then
    kept=$((kept + 1))
    cp "$work/probe.png" "$out/00-init-$kept.png"
    [ "$kept" -ge 3 ] && break
  fi
  sleep 0.1
done
sleep 3
xdotool mousemove 1 1
shot 01-welcome
key Return
if [ "$variant" = licence ]; then
  shot 02-licence-declined
  # Next, disabled now, has passed the focus on to Cancel: Tab reaches the
  # licence text, then the selected "Не принимаю"; Up moves to "Принимаю"
  # and space selects it, which enables Next again.
  key Tab Tab Up space
  shot 03-licence-accepted
  key Return
fi
shot 04-folder
key Return
shot 05-shortcuts
key Return
shot 06-summary
# The installation run takes under a second for the sample: catch it early.
xdotool key Return
sleep 0.2
shot 07-install
sleep 2
shot 08-finish
key Return
set +e
wait "$setup"
echo $? >"$out/exit-code"
set -e
shot 09-after
echo "screenshots in $out (exit code $(cat "$out/exit-code"))"
