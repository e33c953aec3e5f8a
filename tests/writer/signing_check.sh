#!/usr/bin/env bash
# Signing with a real tool: a throwaway certificate made by openssl, the
# sample built with `setup-pack build --sign-command "osslsigncode ..."` (a
# password-protected key: the password must not show), then
# `osslsigncode verify` on the finished program and on the uninstaller that
# `setup-pack extract` takes out of it, and the image checks on both.
# Usage: signing_check.sh [build-dir]   (default: build)
# Closes with "signing-check: N passed, M failed"; exits non-zero when M > 0.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@" >"$work/out.txt" 2>&1; then
    echo "ok   $what"
    passed=$((passed + 1))
  else
    echo "FAIL $what"
    sed 's/^/     /' "$work/out.txt" | tail -n 20
    failed=$((failed + 1))
  fi
}

password=Throwaway-Secret-42
openssl req -x509 -newkey rsa:2048 -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=TOLQ signing test" -passout "pass:$password" >/dev/null 2>&1 ||
  { echo "signing-check: openssl made no certificate"; echo "signing-check: 0 passed, 1 failed"; exit 1; }
cp -r "$root/examples/sample" "$work/sample"
command="osslsigncode sign -certs '$work/cert.pem' -key '$work/key.pem' -pass $password -n 'Демо-программа' -in {in} -out {out}"
check "setup-pack build --sign-command with osslsigncode" \
  "$build/host/tools/setup-pack" build "$work/sample/setup.ini" -o "$work/signed setup.exe" \
  --stub "$build/win32/setup.exe" --uninstaller "$build/win32/Uninstall.exe" --sign-command "$command"
cp "$work/out.txt" "$work/build.txt"
check "the build's messages do not show the password" bash -c "! grep -q '$password' '$work/build.txt'"
check "osslsigncode verify passes on the finished program" \
  osslsigncode verify -CAfile "$work/cert.pem" -in "$work/signed setup.exe"
check "setup-pack inspect reads the signed program and sees its signature" \
  bash -c "'$build/host/tools/setup-pack' inspect '$work/signed setup.exe' | grep -q '^signature  a certificate table'"
check "setup-pack extract takes the files out of the signed program" \
  "$build/host/tools/setup-pack" extract "$work/signed setup.exe" "$work/files"
check "osslsigncode verify passes on the uninstaller inside it" \
  osslsigncode verify -CAfile "$work/cert.pem" -in "$work/files/Uninstall.exe"
check "image checks pass on both" \
  python3 "$root/tests/startup/pe_checks.py" "$work/signed setup.exe" "$work/files/Uninstall.exe"

# A failing signing command fails the build with its output, and leaves no program.
check "a failing sign command fails the build and writes nothing" bash -c \
  "! '$build/host/tools/setup-pack' build '$work/sample/setup.ini' -o '$work/failed.exe' \
     --stub '$build/win32/setup.exe' --uninstaller '$build/win32/Uninstall.exe' \
     --sign-command \"osslsigncode sign -certs '$work/cert.pem' -key '$work/key.pem' -pass wrong-$password -in {in} -out {out}\" \
     >'$work/failed.txt' 2>&1 && grep -q 'osslsigncode ended with exit code' '$work/failed.txt' &&
   ! grep -q '$password' '$work/failed.txt' && [ ! -e '$work/failed.exe' ]"

echo "signing-check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
