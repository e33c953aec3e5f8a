#!/usr/bin/env bash
# Sets up a fresh Debian machine for the build, the tests and the main job:
# every Debian package, and the locales Wine needs. Safe to run again. Every
# other script assumes this one has run and sets nothing up itself.
set -euo pipefail

packages=(
  cmake make g++ pkg-config dpkg-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
  zlib1g-dev libgtest-dev googletest libcli11-dev
  clang libclang-rt-14-dev
  # Wine: the 32-bit loader runs the i686 programs, wine64 the WoW64 prefix and
  # the test helpers; qemu-user runs the 32-bit loader on kernels without i386.
  wine wine32:i386 wine64 qemu-user-static
  xvfb xdotool liblnk-utils imagemagick
  # The writer's LZMA encoder; the peer installer that the benchmark measures.
  liblzma-dev xz-utils nsis
  fonts-dejavu-core time python3 git locales
  # Code signing in the tests: a throwaway certificate, a signature, its check.
  openssl osslsigncode
)

# Another apt or dpkg run (an unattended upgrade, a second set-up) holds the
# package lock for a while: wait for it rather than fail.
apt_wait=(-o DPkg::Lock::Timeout=600)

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
  apt-get "${apt_wait[@]}" update -qq
  apt-get "${apt_wait[@]}" install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
fi

# The stub builds its decoders itself, from Debian's own source packages:
# zlib's inflate files (smaller than Debian's prebuilt library, which brings
# gzip and crc32 code the stub never calls) and XZ Embedded's public-domain
# LZMA2 decoder, which the busybox source package carries
# (archival/libarchive/unxz/; 4.6 KB of code against the LZMA SDK's 7 KB, the
# 7zip source package's C/LzmaDec.c and C/Lzma2Dec.c). A deb-src entry for the
# same mirror and suite as the machine's binary packages, then `apt-get
# source` into a fixed folder that the stub's CMake reads (TOLQ_ZLIB_SOURCE,
# TOLQ_XZ_SOURCE). The same way, xz-utils' source: liblzma for the Windows
# package writer (setup-pack.exe), the same version as the Linux writer's
# liblzma5, so that both write the same bytes; scripts/build.sh builds it.
# fetch_source PACKAGE FOLDER FILE: FILE is a glob below FOLDER that shows the
# source is there.
fetch_source() {
  local package=$1 root=$2 probe=$3
  if ls -d "$root"/$probe >/dev/null 2>&1; then return; fi
  local sources=/etc/apt/sources.list.d/tolq-src.sources
  if [ ! -e "$sources" ]; then
    local mirror= suite=
    if [ -r /etc/apt/sources.list.d/debian.sources ]; then
      mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
      suite=$(awk '/^Suites:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
    elif [ -r /etc/apt/sources.list ]; then
      read -r mirror suite < <(awk '$1 == "deb" && $0 !~ /security/ {print $2, $3; exit}' /etc/apt/sources.list)
    fi
    [ -n "$mirror" ] && [ -n "$suite" ] || { echo "install-deps: no Debian mirror found for $package's source" >&2; exit 1; }
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$mirror" "$suite" >"$sources"
  fi
  apt-get "${apt_wait[@]}" update -qq
  rm -rf "$root"
  mkdir -p "$root"
  # apt downloads as its own user where it may write.
  chown _apt "$root" 2>/dev/null || true
  (cd "$root" && apt-get "${apt_wait[@]}" source -qq "$package" >/dev/null)
  ls -d "$root"/$probe >/dev/null 2>&1 || { echo "install-deps: apt-get source $package gave no sources" >&2; exit 1; }
}
fetch_source zlib /usr/local/src/tolq-zlib 'zlib-*/inflate.c'
fetch_source busybox /usr/local/src/tolq-busybox 'busybox-*/archival/libarchive/unxz/xz_dec_lzma2.c'
fetch_source xz-utils /usr/local/src/tolq-xz 'xz-utils-*/src/liblzma/api/lzma.h'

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
