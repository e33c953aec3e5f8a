#!/usr/bin/env bash
# Sets up a fresh Debian machine for the build, the tests and the main job:
# every Debian package, and the locales Wine needs. Safe to run again. Every
# other script assumes this one has run and sets nothing up itself.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev
  zlib1g-dev libgtest-dev googletest libcli11-dev libinih-dev
  clang libclang-rt-14-dev
  # Wine: the 32-bit loader runs the i686 programs, wine64 the WoW64 prefix and
  # the test helpers; qemu-user runs the 32-bit loader on kernels without i386.
  wine wine32:i386 wine64 qemu-user-static
  xvfb xdotool liblnk-utils imagemagick
  fonts-dejavu-core time python3 git locales
)

need_install=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  need_install=1
fi
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    need_install=1
    break
  fi
done
if [ "$need_install" = 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
fi

# Wine maps Windows file names to the host's through the locale's character
# set: without a UTF-8 locale it cannot create a file with a Cyrillic name.
# The tests also run under a Russian locale.
wanted=(en_US.UTF-8 ru_RU.UTF-8)
missing=0
for l in "${wanted[@]}"; do
  locale -a 2>/dev/null | grep -qix "${l/UTF-8/utf-\?8}" || missing=1
done
if [ "$missing" = 1 ]; then
  for l in "${wanted[@]}"; do
    sed -i -E "s/^# *(${l//./\\.} UTF-8)/\\1/" /etc/locale.gen
    grep -q "^${l//./\\.} UTF-8" /etc/locale.gen || echo "$l UTF-8" >>/etc/locale.gen
  done
  locale-gen >/dev/null
fi
