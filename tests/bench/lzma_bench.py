#!/usr/bin/env python3
"""The LZMA rows of the benchmark, host side, on one payload folder:
setup program size with `Compression = lzma` against the peer's `makensis`
`/SOLID lzma` installer of the same files, the writer's time on every core
against makensis, the stub's size, and our decoder build's speed against
`xz -d` of the same LZMA2 stream. Prints Markdown rows.

Usage: lzma_bench.py --pack SETUP-PACK --stub SETUP.EXE --xz-source DIR
                     --payload DIR --work DIR [--rounds N]
"""
import argparse
import os
import re
import statistics
import subprocess
import time
from pathlib import Path

MB = 1e6


def row(*cells):
    print("| " + " | ".join(str(c) for c in cells) + " |", flush=True)


def run_timed(command, **kwargs):
    """(wall seconds, CPU seconds of the process and its children)."""
    before = os.times()
    start = time.monotonic()
    subprocess.run([str(c) for c in command], check=True, capture_output=True, **kwargs)
    wall = time.monotonic() - start
    after = os.times()
    return wall, (after.children_user - before.children_user) + (after.children_system - before.children_system)


def nsis_script(work, payload):
    script = work / "peer.nsi"
    script.write_text(
        "Unicode true\nSetCompressor /SOLID lzma\nOutFile \"%s\"\nName \"Bench\"\n"
        "InstallDir \"$PROGRAMFILES\\Bench\"\nRequestExecutionLevel user\nSilentInstall silent\n"
        "Section\nSetOutPath $INSTDIR\nFile /r \"%s/*.*\"\nSectionEnd\n" % (work / "peer.exe", payload),
        encoding="utf-8")
    return script


def lzma_chunks(pack, program, work):
    """The raw LZMA2 chunks and the dictionary byte of an LZMA program's archive."""
    report = subprocess.run([str(pack), "inspect", str(program)], capture_output=True, check=True,
                            text=True).stdout
    package = int(re.search(r"^package\s+at offset (\d+)", report, re.M).group(1))
    archive, length = map(int, re.search(r"^\s+archive\s+offset (\d+), (\d+) bytes, packed, LZMA", report,
                                         re.M).groups())
    data = Path(program).read_bytes()[package + archive:package + archive + length]
    dictionary = data[6]
    # N, mark, preset, dictionary byte, then the chunks up to the end marker.
    at = 7
    while data[at] != 0:
        control = data[at]
        if control in (1, 2):
            at += 3 + (data[at + 1] << 8 | data[at + 2]) + 1
        else:
            at += 5 + (1 if control >= 0xC0 else 0) + (data[at + 3] << 8 | data[at + 4]) + 1
    body = data[7:at + 1]
    stream = work / "archive.lzma2"
    stream.write_bytes(body)
    return stream, dictionary


def main():
    parser = argparse.ArgumentParser()
    for name in ("pack", "stub", "xz-source", "payload", "work"):
        parser.add_argument("--" + name, type=Path, required=True)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    work = args.work
    work.mkdir(parents=True, exist_ok=True)
    payload_size = sum(p.stat().st_size for p in args.payload.rglob("*") if p.is_file())
    count = sum(1 for p in args.payload.rglob("*") if p.is_file())

    manifest = work / "lzma.ini"
    manifest.write_text("[Setup]\nProgramName = Bench\nCompression = lzma\nRegisterUninstall = 0\n\n"
                        f"[Files]\nSource = {args.payload}\n", encoding="utf-8")
    ours = work / "lzma.exe"
    script = nsis_script(work, args.payload)
    times = {"ours": [], "peer": []}
    for r in range(args.rounds):
        order = ["ours", "peer"] if r % 2 == 0 else ["peer", "ours"]
        for who in order:
            if who == "ours":
                times[who].append(run_timed([args.pack, "build", manifest, "-o", ours, "-q", "--stub", args.stub]))
            else:
                times[who].append(run_timed(["makensis", "-V1", script]))
    peer = work / "peer.exe"
    cores = os.cpu_count()
    row("setup program size, `lzma` vs makensis `/SOLID lzma`",
        f"{ours.stat().st_size:,} vs {peer.stat().st_size:,} bytes",
        f"**{ours.stat().st_size / peer.stat().st_size:.2f}×**",
        f"{count} files, {payload_size / MB:.1f} MB; goal ≤ 1.00×")
    wall = {k: statistics.median(t[0] for t in v) for k, v in times.items()}
    cpu = {k: statistics.median(t[1] for t in v) for k, v in times.items()}
    row(f"writer time, `lzma` on {cores} cores vs makensis `/SOLID lzma`",
        f"{wall['ours']:.1f} s vs {wall['peer']:.1f} s", f"**{wall['ours'] / wall['peer']:.2f}×**",
        f"medians of {args.rounds}; CPU time {cpu['ours']:.1f} s vs {cpu['peer']:.1f} s; goal ≤ 1.00×")

    stream, dictionary = lzma_chunks(args.pack, ours, work)
    speed = work / "lzma_speed"
    subprocess.run(["gcc", "-Os", "-I", str(args.xz_source), str(Path(__file__).with_name("lzma_speed.c")),
                    "-o", str(speed), "-lz"], check=True)
    unpacked = None
    ours_s, xz_s = [], []
    dict_size = (2 | (dictionary & 1)) << (dictionary // 2 + 11)
    for r in range(args.rounds):
        out = subprocess.run([str(speed), str(stream), str(dictionary)], capture_output=True, check=True,
                             text=True).stdout.split()
        ours_s.append(float(out[0]))
        unpacked = int(out[1])
        _, seconds = run_timed(["sh", "-c", f"xz -d --format=raw --lzma2=dict={dict_size} -c {stream} >/dev/null"])
        xz_s.append(seconds)
    a, b = statistics.median(ours_s), statistics.median(xz_s)
    row("LZMA decode speed, our decoder build vs `xz -d` of the same stream, host",
        f"{unpacked / a / MB:.0f} MB/s vs {unpacked / b / MB:.0f} MB/s", f"**{b / a:.2f}×**",
        f"CPU time, medians of {args.rounds}; ours: XZ Embedded's LZMA2 decoder as the stub builds it, "
        f"with the Adler-32 check; `xz --format=raw` checks nothing; goal ≥ 0.9×")


if __name__ == "__main__":
    main()
