#!/usr/bin/env bash
# Packs what scripts/build.sh built for authors, into dist/:
#   tolq-setup_VERSION_ARCH.deb   setup-pack in /usr/bin, the stub and the
#                                 uninstaller in /usr/lib/tolq-setup (where the
#                                 installed writer looks for them), MANIFEST.md
#                                 and the sample in /usr/share/doc/tolq-setup
#   tolq-setup-VERSION-win64.zip  setup-pack.exe with setup.exe and
#                                 Uninstall.exe beside it, MANIFEST.md, the
#                                 sample, in one folder tolq-setup-VERSION
# The version is the build's own (setup-pack --version). Both are the same
# for the same build: file times are the last commit's.
# Usage: scripts/package.sh [build-dir [dist-dir]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
dist=${2:-$root/dist}
writer=$build/host/tools/setup-pack
writer_exe=$build/win64/tools/setup-pack.exe
stub=$build/win32/setup.exe
uninstaller=$build/win32/Uninstall.exe
for file in "$writer" "$writer_exe" "$stub" "$uninstaller"; do
  [ -f "$file" ] || { echo "package: $file is missing: run scripts/build.sh first" >&2; exit 1; }
done

version=$("$writer" --version | sed -n 's/^setup-pack //p')
[ -n "$version" ] || { echo "package: $writer --version gave no version" >&2; exit 1; }
name=tolq-setup
arch=$(dpkg --print-architecture)
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH
mkdir -p "$dist"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The notices of what the programs carry inside them: CLI11 (setup-pack),
# zlib's inflate (the stub), and in setup-pack.exe also zlib, liblzma, the
# GCC runtime and mingw-w64's winpthreads. Each from its Debian package.
notices=$work/THIRD-PARTY-NOTICES.txt
{
  echo "TOLQ Setup $version includes the following software, under the terms quoted here."
  for source in \
    "CLI11 (command line of setup-pack)|/usr/share/doc/libcli11-dev/copyright" \
    "zlib (setup-pack, setup.exe)|/usr/share/doc/libz-mingw-w64-dev/copyright" \
    "liblzma of XZ Utils (setup-pack.exe)|$(ls -d /usr/local/src/tolq-xz/xz-utils-*/ | head -n 1)debian/copyright" \
    "mingw-w64 runtime and winpthreads (setup-pack.exe)|/usr/share/doc/mingw-w64-x86-64-dev/copyright" \
    "GCC runtime libraries (setup-pack.exe)|/usr/share/doc/gcc-mingw-w64-base/copyright"; do
    printf '\n\n==== %s\n\n' "${source%%|*}"
    cat "${source#*|}"
  done
} >"$notices"

# Sets every file's time to the last commit's, so that the same build packs
# into the same bytes.
same_times() { find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }

# ---- the Debian package
stage=$work/deb
doc=$stage/usr/share/doc/$name
install -D -m 0755 "$writer" "$stage/usr/bin/setup-pack"
strip --strip-unneeded "$stage/usr/bin/setup-pack"
install -D -m 0644 "$stub" "$stage/usr/lib/$name/setup.exe"
install -D -m 0644 "$uninstaller" "$stage/usr/lib/$name/Uninstall.exe"
install -D -m 0644 "$root/tools/MANIFEST.md" "$doc/MANIFEST.md"
# The sample as the repository holds it (nothing a run left in its folder).
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$root" ls-files -z examples/sample | while IFS= read -r -d '' file; do
    install -D -m 0644 "$root/$file" "$doc/sample/${file#examples/sample/}"
  done
else
  cp -r "$root/examples/sample" "$doc/sample"
fi
install -m 0644 "$notices" "$doc/copyright"
find "$doc" -type d -exec chmod 0755 {} + && find "$doc" -type f -exec chmod 0644 {} +

# Dependencies: dpkg-shlibdeps reads the libraries that setup-pack needs and
# names their packages with the versions their symbols require.
mkdir -p "$work/src/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$name" "$name" >"$work/src/debian/control"
depends=$(cd "$work/src" && dpkg-shlibdeps -O "$stage/usr/bin/setup-pack" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "package: dpkg-shlibdeps found no dependencies of setup-pack" >&2; exit 1; }

mkdir -p "$stage/DEBIAN"
cat >"$stage/DEBIAN/control" <<CONTROL
Package: $name
Version: $version
Architecture: $arch
Maintainer: TOLQ Setup maintainers <maintainers@tolq-setup.invalid>
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Section: devel
Priority: optional
Description: builds self-extracting setup programs for 32-bit Windows
 setup-pack turns an author's manifest (a UTF-8 INI file) and the files it
 names into one setup.exe: a small Win32 setup program with a Russian
 setup wizard that installs the files, registry values and shortcuts and
 registers an uninstaller. It also inspects and extracts finished setup
 programs. The setup stub and the uninstaller come with it.
CONTROL
(cd "$stage" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
same_times "$stage"
deb=$dist/${name}_${version}_${arch}.deb
rm -f "$deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null

# ---- the Windows zip
folder=$name-$version
zip=$dist/$folder-win64.zip
python3 - "$zip" "$folder" "$SOURCE_DATE_EPOCH" \
  "setup-pack.exe=$writer_exe" "setup.exe=$stub" "Uninstall.exe=$uninstaller" \
  "MANIFEST.md=$root/tools/MANIFEST.md" "THIRD-PARTY-NOTICES.txt=$notices" "sample=$doc/sample" <<'PYTHON'
import os, sys, time, zipfile

zip_path, folder, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip times start in 1980

def add(archive, name, path):
    entry = zipfile.ZipInfo(f"{folder}/{name}", date_time=stamp)
    entry.compress_type = zipfile.ZIP_DEFLATED
    entry.create_system = 0  # MS-DOS: Windows' own tools read it as theirs
    with open(path, "rb") as source:
        archive.writestr(entry, source.read(), compresslevel=9)

with zipfile.ZipFile(zip_path + ".part", "w") as archive:
    for pair in sys.argv[4:]:
        name, path = pair.split("=", 1)
        if os.path.isdir(path):
            for base, folders, files in os.walk(path):
                folders.sort()
                for file in sorted(files):
                    full = os.path.join(base, file)
                    add(archive, f"{name}/{os.path.relpath(full, path)}", full)
        else:
            add(archive, name, path)
os.replace(zip_path + ".part", zip_path)
PYTHON

echo "$deb ($(stat -c %s "$deb") bytes; Depends: $depends)"
echo "$zip ($(stat -c %s "$zip") bytes)"
