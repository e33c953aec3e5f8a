#!/usr/bin/env bash
# Builds the package-reader fuzzer (clang, address and undefined-behaviour
# sanitizers) and runs it. Usage: scripts/fuzz.sh [seconds] [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
out=${2:-$root/build}/fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$out" -DTOLQ_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j "$(nproc)" >/dev/null
corpus="$out/corpus"
mkdir -p "$corpus"
# Seeds: small well-formed programs, so the fuzzer starts from real packages.
if [ -z "$(ls -A "$corpus")" ]; then
  python3 "$root/tests/fuzz_seeds.py" "$corpus"
fi
# -rss_limit_mb catches memory that grows with a forged length; -timeout a hang.
"$out/fuzz_package" "$corpus" -max_total_time="$seconds" -rss_limit_mb=1024 -timeout=10 \
  -max_len=65536 -print_final_stats=1 2>&1 | tail -n 25
echo "fuzz: ran for ${seconds}s without a crash, hang or memory limit"
