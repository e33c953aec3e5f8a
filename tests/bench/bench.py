#!/usr/bin/env python3
"""The benchmark behind scripts/bench.sh (which builds the programs and the
payload first): each comparison runs A and B alternately, round after round,
and prints the median of each and the median of the per-round ratios B/A,
so that a busy machine disturbs both alike. Results are Markdown table rows.

Usage: bench.py --build BUILD --bench BENCH [--rounds N] [--parts P,...]
Parts: size, writer, extract, zlib, wine, big (default: all).
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))

MB = 1 << 20
LEVEL = 6  # the manifests' Compression, the floors' zlib level
rows = []


def row(*cells):
    line = "| " + " | ".join(str(c) for c in cells) + " |"
    rows.append(line)
    print(line, flush=True)


def load():
    return "load average %s" % " ".join(open("/proc/loadavg").read().split()[:3])


def timed(command, **kwargs):
    """(elapsed seconds, peak resident KB) of a command, through /usr/bin/time."""
    proc = subprocess.run(["/usr/bin/time", "-f", "TIME %e %M", *map(str, command)], capture_output=True,
                          **kwargs)
    if proc.returncode != 0:
        raise RuntimeError(f"{command[0]} failed: {proc.stderr.decode(errors='replace')[-800:]}")
    seconds, peak = re.findall(r"TIME ([\d.]+) (\d+)", proc.stderr.decode())[-1]
    return float(seconds), int(peak)


def paired(rounds, a, b, before=None):
    """Runs a() and b() alternately (b first in odd rounds); each returns
    seconds or (seconds, extra). Returns (a times, b times, ratios b/a, extras)."""
    times_a, times_b, extras = [], [], {"a": [], "b": []}
    for r in range(rounds):
        order = [("a", a), ("b", b)] if r % 2 == 0 else [("b", b), ("a", a)]
        got = {}
        for name, run in order:
            if before:
                before()
            result = run()
            seconds, extra = result if isinstance(result, tuple) else (result, None)
            got[name] = seconds
            extras[name].append(extra)
        times_a.append(got["a"])
        times_b.append(got["b"])
    ratios = [y / x for x, y in zip(times_a, times_b)]
    return times_a, times_b, ratios, extras


def med(values):
    return statistics.median(values)


# --- parts ---------------------------------------------------------------------

def sections(program):
    """ "name size · ..." of a program's sections that take room in the file."""
    out = subprocess.run(["i686-w64-mingw32-objdump", "-h", str(program)], capture_output=True, check=True,
                         text=True).stdout
    found = re.findall(r"^\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+[0-9a-f]+\s+([0-9a-f]+)", out, re.M)
    return " · ".join(f"{name} {int(size, 16):,}" for name, size, offset in found if int(offset, 16))


def part_size(args):
    stub = args.build / "win32" / "setup.exe"
    uninstaller = args.build / "win32" / "Uninstall.exe"
    row("stub size (i686, stripped)", f"{stub.stat().st_size:,} bytes", "",
        f"goal ≤ 90,112 bytes; sections {sections(stub)}; Uninstall.exe {uninstaller.stat().st_size:,} bytes "
        f"({sections(uninstaller)})")


def package_layout(args, program, payload):
    """Offsets of a built program, read from `setup-pack inspect`, and its
    files: the payload's files in the writer's order (byte-wise order of the
    relative paths), checked against what inspect lists."""
    report = subprocess.run([str(args.pack), "inspect", str(program)], capture_output=True, check=True,
                            timeout=600).stdout.decode("utf-8", errors="replace")
    package = int(re.search(r"^package\s+at offset (\d+), \d+ bytes \(trailer\), body (\d+)", report, re.M).group(1))
    body = int(re.search(r"body (\d+) bytes", report).group(1))
    archive = int(re.search(r"^\s+archive\s+offset (\d+), \d+ bytes, packed", report, re.M).group(1))
    unpacked = int(re.search(r"archive\s+(\d+) bytes unpacked", report).group(1))
    count = int(re.search(r"^file entries: (\d+)", report, re.M).group(1))
    listed = [(name, int(size)) for name, size in re.findall(r"^\s+Name\s+(.*)\n\s+Size\s+(\d+)", report, re.M)]
    walked = sorted((p.relative_to(payload).as_posix(), p) for p in payload.rglob("*") if p.is_file())
    files = [(relative.replace("/", "\\"), path.stat().st_size) for relative, path in walked]
    if len(files) != count or files[:len(listed)] != listed or sum(size for _, size in files) != unpacked:
        raise RuntimeError(f"{program}: its file entries are not the payload's files in the writer's order")
    return {"package": package, "body": body, "archive": archive, "unpacked": unpacked, "files": files}


def write_list(path, files):
    path.write_text("".join(f"{size} {name}\n" for name, size in files), encoding="utf-8")


def build_package(args, payload, name, out):
    folder = out.parent
    manifest = folder / (out.stem + ".ini")
    manifest.write_text(f"[Setup]\nProgramName = {name}\nCompression = {LEVEL}\nRegisterUninstall = 0\n\n"
                        f"[Files]\nSource = {payload}\n", encoding="utf-8")
    if not out.exists() or out.stat().st_mtime < (args.build / "win32" / "setup.exe").stat().st_mtime:
        subprocess.run([str(args.pack), "build", str(manifest), "-o", str(out), "-q",
                        "--stub", str(args.build / "win32" / "setup.exe")], check=True)
    return manifest


def part_writer(args):
    manifest = build_package(args, args.payload, "Bench", args.program)
    files = sorted(p for p in args.payload.rglob("*") if p.is_file())
    listing = args.bench / "payload-files.txt"
    listing.write_text("".join(f"{p}\n" for p in files))
    out = args.bench / "writer-out.exe"
    loop_out = args.bench / "writer-loop.z"

    def build(*extra):
        return lambda: timed([args.pack, "build", manifest, "-o", out, "-q", *extra])

    def loop():
        return timed([args.bin / "deflate_loop", LEVEL, listing, loop_out])

    cores = os.cpu_count()
    a, b, ratios, extras = paired(args.rounds, build(), loop)
    written = out.stat().st_size - args.build.joinpath("win32", "setup.exe").stat().st_size
    row(f"`setup-pack build` ({cores} threads) vs one zlib stream, one thread, level {LEVEL}",
        f"{med(a):.2f} s vs {med(b):.2f} s", f"**{med(ratios):.2f}×** faster",
        f"package {written / MB:.1f} MB vs stream {loop_out.stat().st_size / MB:.1f} MB; "
        f"peak {max(extras['a']) // 1024} MB vs {max(extras['b']) // 1024} MB")
    a, b, ratios, _ = paired(args.rounds, build(), build("--threads", "1"))
    row(f"`setup-pack build` ({cores} threads) vs `--threads 1`", f"{med(a):.2f} s vs {med(b):.2f} s",
        f"**{med(ratios):.2f}×** faster", "same output for any thread count")
    out.unlink()
    loop_out.unlink()


def part_extract(args):
    build_package(args, args.payload, "Bench", args.program)
    layout = package_layout(args, args.program, args.payload)
    listing = args.bench / "archive-files.txt"
    write_list(listing, layout["files"])
    target = args.bench / "extracted"

    def clean():
        shutil.rmtree(target, ignore_errors=True)
        target.mkdir()

    def extract():
        return timed([args.pack, "extract", args.program, target], timeout=1800)

    def floor():
        return timed([args.bin / "inflate_files", args.program, layout["package"] + layout["archive"], listing,
                      target], timeout=1800)

    a, b, ratios, extras = paired(args.rounds, floor, extract, before=clean)
    row("`setup-pack extract` vs inflate-into-files floor", f"{med(b):.2f} s vs {med(a):.2f} s",
        f"**{med(ratios):.2f}×** the floor", f"peak {max(extras['b']) // 1024} MB vs {max(extras['a']) // 1024} MB; "
        f"{len(layout['files'])} files, {layout['unpacked'] / MB:.0f} MB")
    shutil.rmtree(target, ignore_errors=True)


def part_zlib(args, suite=None):
    """Inflate speed of Debian's prebuilt zlib and of the inflate files built
    -Os, -O2 and as the stub builds them, on the same stream: natively, and
    (with a suite) as i686 code under Wine."""
    stream = args.bench / "zlib-stream.z"
    if not stream.exists():
        import zlib
        data = b"".join(p.read_bytes() for p in sorted(args.payload.rglob("*")) if p.is_file())[:96 * MB]
        stream.write_bytes(zlib.compress(data, LEVEL))
    rounds = str(max(args.rounds * 3, 9))
    if suite is None:
        where, out = "host (x86-64)", subprocess.run([str(args.bin / "inflate_speed"), str(stream), rounds],
                                                     capture_output=True, check=True, timeout=1800).stdout
    else:
        import driver
        s = driver.Scenario(suite, "zlib")
        try:
            command = [*suite.flavour.program_command, str(args.bin / "inflate_speed.exe"), str(stream), rounds]
            where, out = "Wine (i686)", subprocess.run(command, capture_output=True, check=True, env=s.env,
                                                       timeout=1800).stdout
        finally:
            s.finish()
    results = {name: (float(t), float(mbs)) for name, t, mbs, _ in (l.split() for l in out.decode().splitlines())}
    o2 = results["o2"][0]
    row(f"inflate speed, {where}", " · ".join(f"{n} {results[n][1]:.0f} MB/s" for n in results), "",
        " · ".join(f"{n} {results[n][0] / o2:.2f}× O2's time" for n in results if n != "o2"))


# --- under Wine ----------------------------------------------------------------------

class Watch:
    """Output lines of a helper process, each with the time it came."""

    def __init__(self, command, env):
        self.lines = []
        self.proc = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     stdin=subprocess.PIPE)
        threading.Thread(target=self._read, daemon=True).start()

    def soon(self):
        """Tells a `winwait --soon` that its window is near."""
        try:
            self.proc.stdin.write(b"soon\n")
            self.proc.stdin.flush()
        except BrokenPipeError:
            pass  # it has found its window already

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append((line.decode(errors="replace").strip(), time.time()))

    def when(self, text):
        return next((t for line, t in self.lines if line == text), None)

    def wait(self, text, timeout):
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = self.when(text)
            if found:
                return found
            time.sleep(0.005)
        raise RuntimeError(f"winwait: no \"{text}\" within {timeout} s")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()


def part_lzma(args):
    """The LZMA rows on the host (tests/bench/lzma_bench.py): program size and
    writer time against the peer's makensis /SOLID lzma, decode speed
    against xz -d."""
    cache = (args.build / "host" / "CMakeCache.txt").read_text()
    xz_source = re.search(r"^TOLQ_XZ_SOURCE:PATH=(.*)$", cache, re.M).group(1)
    proc = subprocess.run([sys.executable, str(Path(__file__).with_name("lzma_bench.py")), "--pack", str(args.pack),
                           "--stub", str(args.build / "win32" / "setup.exe"), "--xz-source", xz_source,
                           "--payload", str(args.payload), "--work", str(args.bench / "lzma"),
                           "--rounds", str(args.rounds)], capture_output=True, text=True, check=True)
    for line in proc.stdout.splitlines():
        if line.startswith("| "):
            rows.append(line)
            print(line, flush=True)


def vm_hwm(pid):
    try:
        for line in open(f"/proc/{pid}/status"):
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def peak_until_exit(proc, interval):
    """The process's peak memory (KB), looked at every `interval` seconds until it ends."""
    peak = 0
    while proc.poll() is None:
        peak = max(peak, vm_hwm(proc.pid))
        time.sleep(interval)
    return peak


def settle():
    """Writes back what earlier steps left in the page cache before a timed
    step starts. A round writes well over a gigabyte, which the kernel writes
    back some 30 s later, inside whichever step then runs; each timed step,
    the setup program's and the floor's alike, starts from a written-back
    cache instead."""
    os.sync()


def wine_path(path):
    return "Z:" + str(path).replace("/", "\\")


def click_watched(s, args, wiz, text, cls, shown, soon=False):
    """Clicks the wizard's button `text` with a watcher waiting for a control
    of class `cls` reading `shown`; returns the watcher and the click's time.
    The watcher looks rarely until told `soon()` (at once with `soon`)."""
    wins, top = wiz.state()
    button = wins.control(top, text, cls="Button")
    watch = Watch([s.suite.flavour.helper, str(args.bin / "winwait.exe"), "--soon", wiz.caption, cls, shown, "3600"],
                  s.env)
    try:
        watch.wait("ready", 120)
        if soon:
            watch.soon()
        s.xdotool("mousemove", button["x"] + button["w"] // 2, button["y"] + button["h"] // 2)
        time.sleep(0.2)
        clicked = time.time()
        s.xdotool("click", 1)
    except BaseException:
        watch.stop()
        raise
    return watch, clicked


def run_stub(args, s, program, caption, layout, remove=True):
    """One run of the setup program: its phases timed from outside, its peak
    memory; returns a dict of seconds and KB. The installed folder is removed
    afterwards unless `remove` is false (for an upgrade over it)."""
    import driver
    from scenarios_wizard import DONE, INSTALL, NEXT, Wizard
    temp = s.temp_folder() / "TOLQ"
    copy, archive = temp / "Tmp_Data.tmp", temp / "NewUnDat.tmp"
    helper = s.suite.flavour.helper
    settle()
    started = time.time()
    s.start(program)
    wizard = Watch([helper, str(args.bin / "winwait.exe"), caption, "1800"], s.env)
    t = {}
    try:
        while "wizard" not in t:
            now = time.time()
            if "copy" not in t and copy.exists():
                t["copy"] = now
            if "inflated" not in t and archive.exists() and archive.stat().st_size >= layout["unpacked"]:
                t["inflated"] = now
            found = wizard.when("found")
            if found:
                t["wizard"] = found
            if s.process.poll() is not None:
                raise RuntimeError(f"the setup program ended with {s.process.returncode} before its wizard")
            if now - started > 3600:
                raise RuntimeError("no wizard within an hour")
            time.sleep(0.01)
    finally:
        wizard.stop()
    wiz = Wizard(s, caption)
    wiz.wait_page("welcome", timeout=120)
    # How long a click takes to show its next page here, seen the way the
    # install phase is seen: pressing Next on the welcome page.
    probe, clicked = click_watched(s, args, wiz, NEXT, "TolqControl", "Директория установки:", soon=True)
    try:
        t["response"] = probe.wait("found", 120) - clicked
    finally:
        probe.stop()
    wiz.wait_page("folder")
    wiz.press(NEXT, page_after="summary")
    # The first and the last file the installation writes, where they will appear.
    folder = s.host_path("C:\\Program Files (x86)") / caption.replace("Установка ", "")
    first = folder / layout["files"][0][0].replace("\\", "/")
    last = folder / layout["files"][-1][0].replace("\\", "/")
    settle()
    finish, t["install"] = click_watched(s, args, wiz, INSTALL, "Button", DONE)
    try:
        while "finish" not in t:
            if "first" not in t and first.exists():
                t["first"] = time.time()
            if "last" not in t and last.exists():
                t["last"] = time.time()
            if "files" not in t and not archive.exists():
                t["files"] = time.time()
                # The finish page follows a 150 ms pause from here on: the
                # watcher, which barely looked during the files, looks closely.
                finish.soon()
            found = finish.when("found")
            if found:
                t["finish"] = found
            if s.process.poll() is not None:
                raise RuntimeError(f"the setup program ended with {s.process.returncode} during the install")
            time.sleep(0.01)
    finally:
        finish.stop()
    peak = vm_hwm(s.process.pid)
    wiz.press(DONE)
    code = s.wait_exit(300)
    if code != 0:
        raise RuntimeError(f"the setup program ended with exit code {code}")
    installed = s.host_path("C:\\Program Files (x86)\\" + caption.replace("Установка ", ""))
    size = sum(p.stat().st_size for p in installed.rglob("*") if p.is_file())
    if size != layout["unpacked"]:
        raise RuntimeError(f"installed {size} bytes, expected {layout['unpacked']}")
    if remove:
        shutil.rmtree(installed, ignore_errors=True)
    return {"start": t["copy"] - started, "to_wizard": t["wizard"] - t["copy"],
            "to_inflated": t["inflated"] - t["copy"], "install": t["finish"] - t["install"],
            "files": t.get("files", t["finish"]) - t["install"],
            "first": t.get("first", t["finish"]) - t["install"],
            "last": t.get("last", t["finish"]) - t["install"], "response": t["response"], "peak": peak}


def run_floor(s, args, *floor_args):
    """A floor program's own times (its "ms N" line under "", a "files ms N"
    line under "files ") and peak memory."""
    command = [*s.suite.flavour.program_command, str(args.bin / "floor.exe"), *map(str, floor_args)]
    settle()
    proc = subprocess.Popen(command, env=s.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL)
    peak = peak_until_exit(proc, 0.05)
    out, err = proc.communicate()
    times = {name.decode(): int(ms) / 1000 for name, ms in re.findall(rb"^(files )?ms (\d+)", out, re.M)}
    if proc.returncode != 0 or "" not in times:
        raise RuntimeError(f"floor {floor_args[0]} failed ({proc.returncode}): {err.decode(errors='replace')[-400:]}")
    return times, peak


def wine_round(args, suite, program, caption, layout, listing, name, floor_first):
    """One round: the setup program and the floor programs, in the order
    given (rounds alternate it, so that neither side always runs on a cache
    the other has warmed)."""
    import driver
    s = driver.Scenario(suite, name)

    def stubs():
        # A fresh installation, then the same package again over its files (an upgrade).
        return run_stub(args, s, program, caption, layout, remove=False), run_stub(args, s, program, caption, layout)

    try:
        if not floor_first:
            stub, upgrade = stubs()
        folder = s.prefix / "drive_c" / "bench-floor"
        folder.mkdir()

        def extract_and_split():
            extract, peak = run_floor(s, args, "extract", wine_path(program), layout["package"], layout["body"],
                                      layout["archive"], "C:\\bench-floor")
            # The install step ends by deleting the temporary files: so does the floor's.
            temporary = [f"C:\\bench-floor\\{name}" for name in ("Tmp_Data.tmp", "TmpzData.tmp", "NewUnDat.tmp")]
            split, _ = run_floor(s, args, "split", temporary[2], wine_path(listing), "C:\\bench-floor\\files",
                                 *temporary)
            return extract, peak, split

        extract, extract_peak, split = extract_and_split()
        # The upgrade's floor writes the same files again over those it made:
        # each one replaced in place.
        _, _, replace = extract_and_split()
        shutil.rmtree(folder, ignore_errors=True)
        if floor_first:
            stub, upgrade = stubs()
        return {"stub": stub, "upgrade": upgrade, "extract": extract[""], "extract_peak": extract_peak,
                "split": split[""], "split_files": split["files "], "replace": replace[""],
                "replace_files": replace["files "]}
    finally:
        s.finish()


def part_wine(args, suite, big):
    if big:
        payload = args.bench / "payload-big"
        if not payload.exists():
            payload.mkdir()
            for copy in ("a", "b", "c"):
                subprocess.run(["cp", "-al", str(args.payload), str(payload / copy)], check=True)
        program, name = args.bench / "bench-big-setup.exe", "BenchBig"
        build_package(args, payload, name, program)
        rounds = 1
    else:
        program, name, rounds, payload = args.program, "Bench", args.rounds, args.payload
        build_package(args, args.payload, name, program)
    layout = package_layout(args, program, payload)
    listing = args.bench / f"{program.stem}-files.txt"
    write_list(listing, layout["files"])
    caption = f"Установка {name}"
    results = [wine_round(args, suite, program, caption, layout, listing, f"{name}-{r}", r % 2 == 1)
               for r in range(rounds)]
    stubs = [r["stub"] for r in results]
    extracts = [r["extract"] for r in results]
    splits = [r["split"] for r in results]
    what = f"{layout['unpacked'] / MB:.0f} MB, {len(layout['files'])} files, package {program.stat().st_size / MB:.0f} MB"
    wizard = [st["to_wizard"] / ex for st, ex in zip(stubs, extracts)]
    row(f"Wine: until the wizard ({what})",
        f"{med([s['to_wizard'] for s in stubs]):.1f} s vs {med(extracts):.1f} s",
        f"**{med(wizard):.2f}×** the floor",
        f"from the package copy's start; the floor: the same three temporary files; archive inflated after {med([s['to_inflated'] for s in stubs]):.1f} s; "
        f"Wine's start before it {med([s['start'] for s in stubs]):.0f} s")

    def install(less=lambda st: 0):
        """Median ratio of the install phase, less `less(stub round)` seconds, to the floor's."""
        return med([(st["install"] - less(st)) / sp for st, sp in zip(stubs, splits)])

    # The installation pauses twice for 150 ms (before the files and on
    # "Готово") so that its status can be read; the floor has no status.
    paused = 0.3
    row(f"Wine: install phase ({what})", f"{med([s['install'] for s in stubs]):.1f} s vs {med(splits):.1f} s",
        f"**{install():.2f}×** the floor",
        f"click on Установить to the finish page; "
        f"the floor: the files ({med([r['split_files'] for r in results]):.2f} s), "
        f"then the three temporary files deleted; "
        f"first file after {med([s['first'] for s in stubs]):.2f} s, "
        f"last file made after {med([s['last'] for s in stubs]):.2f} s, "
        f"temporary files gone after {med([s['files'] for s in stubs]):.2f} s; "
        f"less the two 150 ms pauses {install(lambda st: paused):.2f}×; "
        f"a click on Next takes {med([s['response'] for s in stubs]):.2f} s to show the next page; "
        f"less the pauses and that {install(lambda st: paused + st['response']):.2f}×; "
        f"rounds (setup vs floor): " + ", ".join(f"{st['install']:.2f}/{sp:.2f}" for st, sp in zip(stubs, splits)))
    upgrades = [r["upgrade"] for r in results]
    replaces = [r["replace"] for r in results]
    upgrade = [(up["install"] - paused) / rp for up, rp in zip(upgrades, replaces)]
    row(f"Wine: upgrade install phase ({what})", f"{med([u['install'] for u in upgrades]):.1f} s vs {med(replaces):.1f} s",
        f"**{med(upgrade):.2f}×** the floor, less the two pauses",
        f"the same package installed again over its files: each existing file moved aside, the new one written, "
        f"the old ones removed at the end; the floor writes each file again in place "
        f"({med([r['replace_files'] for r in results]):.2f} s for the files); "
        f"with the pauses {med([u['install'] / rp for u, rp in zip(upgrades, replaces)]):.2f}×; rounds: "
        + ", ".join(f"{u['install']:.2f}/{rp:.2f}" for u, rp in zip(upgrades, replaces)))
    row(f"Wine: peak memory ({what})", f"{max(s['peak'] for s in stubs) // 1024} MB", "",
        f"VmHWM of the Wine process (qemu-user included); a plain program's inflate under the same Wine: "
        f"{max(r['extract_peak'] for r in results) // 1024} MB")


def run_silent(s, command, folder, expected):
    """One unattended install, the whole process timed from outside; returns
    its seconds and the process's peak memory (KB). The installed folder must
    hold `expected` bytes; it is removed afterwards."""
    settle()
    started = time.time()
    proc = subprocess.Popen([*s.suite.flavour.program_command, *map(str, command)], env=s.env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    peak = peak_until_exit(proc, 0.02)
    seconds = time.time() - started
    installed = s.host_path(folder)
    size = sum(p.stat().st_size for p in installed.rglob("*") if p.is_file())
    if proc.returncode != 0 or size != expected:
        raise RuntimeError(f"{command[0]} ended with {proc.returncode}, installed {size} of {expected} bytes")
    shutil.rmtree(installed, ignore_errors=True)
    return seconds, peak


def part_silent(args, suite):
    """Unattended installs of the payload under Wine: our `lzma` program (the
    largest preset, 9) with /VERYSILENT against the peer's makensis /SOLID lzma
    installer with /S, whole process, rounds alternating; peak memory of both."""
    import driver
    from lzma_bench import nsis_script
    work = args.bench / "silent"
    work.mkdir(parents=True, exist_ok=True)
    stub = args.build / "win32" / "setup.exe"
    name = "BenchLzma"
    program = work / (name + ".exe")
    manifest = work / (name + ".ini")
    manifest.write_text(f"[Setup]\nProgramName = {name}\nCompression = lzma\nRegisterUninstall = 0\n\n"
                        f"[Files]\nSource = {args.payload}\n", encoding="utf-8")
    subprocess.run([str(args.pack), "build", str(manifest), "-o", str(program), "-q", "--stub", str(stub)],
                   check=True)
    peer = work / "peer.exe"
    if not peer.exists() or peer.stat().st_mtime < args.payload.stat().st_mtime:
        subprocess.run(["makensis", "-V1", str(nsis_script(work, args.payload))], check=True)
    expected = sum(p.stat().st_size for p in args.payload.rglob("*") if p.is_file())
    times = {"ours": [], "peer": []}
    peaks = {"ours": 0, "peer": 0}
    s = driver.Scenario(suite, "silent")
    try:
        for r in range(args.rounds):
            for side in (["ours", "peer"] if r % 2 == 0 else ["peer", "ours"]):
                if side == "ours":
                    command = [program, "/VERYSILENT", "/SUPPRESSMSGBOXES"]
                    folder = f"C:\\Program Files (x86)\\{name}"
                else:
                    command, folder = [peer, "/S", "/D=C:\\PeerBench"], "C:\\PeerBench"
                seconds, peak = run_silent(s, command, folder, expected)
                times[side].append(seconds)
                peaks[side] = max(peaks[side], peak)
    finally:
        s.finish()
    ours, theirs = times["ours"], times["peer"]
    what = f"{expected / MB:.0f} MB"
    row(f"Wine: silent install, `lzma` vs makensis `/SOLID lzma` ({what})",
        f"{med(ours):.1f} s vs {med(theirs):.1f} s", f"**{med([a / b for a, b in zip(ours, theirs)]):.2f}×**",
        f"whole process, `/VERYSILENT` vs `/S /D=`, {args.rounds} rounds alternating; programs "
        f"{program.stat().st_size:,} vs {peer.stat().st_size:,} bytes; rounds: "
        + ", ".join(f"{a:.1f}/{b:.1f}" for a, b in zip(ours, theirs)) + "; goal ≤ 1.00×")
    row(f"Wine: peak memory, silent install, `lzma` (preset 9) ({what})",
        f"{peaks['ours'] // 1024} MB vs peer {peaks['peer'] // 1024} MB", "",
        "VmHWM of the Wine process (Wine and qemu-user included); preset 9's dictionary is 64 MiB; "
        "goal: dictionary + 16 MB over what Wine itself takes")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--bench", required=True, type=Path)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--parts", default="size,writer,extract,zlib,lzma,wine,silent,big")
    args = parser.parse_args()
    args.build = args.build.resolve()
    args.bench = args.bench.resolve()
    args.bin = args.bench / "bin"
    args.pack = args.build / "host" / "tools" / "setup-pack"
    args.payload = args.bench / "payload"
    args.program = args.bench / "bench-setup.exe"
    parts = args.parts.split(",")
    print(f"bench: {os.cpu_count()} cores, {load()}, {args.rounds} rounds", flush=True)
    print("| what | A vs B (medians) | paired ratio | notes |\n|---|---|---|---|", flush=True)
    if "size" in parts:
        part_size(args)
    if "writer" in parts:
        part_writer(args)
    if "extract" in parts:
        part_extract(args)
    if "zlib" in parts:
        part_zlib(args)
    if "lzma" in parts:
        part_lzma(args)
    if any(p in parts for p in ("zlib", "wine", "silent", "big")):
        import driver
        flavour = driver.WineFlavour.detect()
        tools = {"setup_pack": args.pack, "stub": args.build / "win32" / "setup.exe",
                 "wininfo": args.build / "e2e" / "tools" / "wininfo.exe",
                 "marker": args.build / "e2e" / "tools" / "marker.exe"}
        suite = driver.Suite(args.bench / "wine-work", args.bench / "wine-artifacts", tools, flavour)
        suite.work.mkdir(parents=True, exist_ok=True)
        suite.start_display()
        try:
            suite.make_template()
            if "zlib" in parts:
                part_zlib(args, suite)
            if "wine" in parts:
                part_wine(args, suite, big=False)
            if "silent" in parts:
                part_silent(args, suite)
            if "big" in parts:
                part_wine(args, suite, big=True)
        finally:
            suite.stop_display()
            shutil.rmtree(suite.work, ignore_errors=True)
    print(f"bench: done, {load()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
