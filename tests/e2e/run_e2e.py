#!/usr/bin/env python3
"""The end-to-end suite: the real setup program under Wine, driven as a user would.

Usage: run_e2e.py --build BUILD [--only NAME ...] [--list]
BUILD holds host/tools/setup-pack, the stub, e2e/{wininfo,marker}.exe and e2e/planted.dll
(scripts/e2e.sh builds them). Prints one line per scenario and closes with
`e2e: N passed, M failed, K skipped`; exits 1 when M > 0.
"""
import argparse
import json
import os
import struct
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import driver  # noqa: E402
from driver import START_TIMEOUT, Abort, Skip, Suite, WineFlavour, log  # noqa: E402
import scenarios_dpi  # noqa: E402
import scenarios_hardening  # noqa: E402
import scenarios_startup  # noqa: E402
import scenarios_transaction  # noqa: E402
import scenarios_unattended  # noqa: E402
import scenarios_uninstall  # noqa: E402
import scenarios_wizard  # noqa: E402

ERROR_TEXT = "Данные повреждены или отсутствуют!"
ERROR_CAPTION = "Ошибка"


# --- packages ----------------------------------------------------------------

def build_package(suite, folder, manifest, files, stub=None, name="setup.exe", options=()):
    """Writes `files` ({relative path: bytes}) below folder/payload, the
    manifest text to folder/setup.ini, and builds folder/<name> (with the
    further options of setup-pack build)."""
    folder = Path(folder)
    for relative, content in files.items():
        path = folder / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)
    (folder / "setup.ini").write_text(manifest, encoding="utf-8")
    out = folder / name
    proc = subprocess.run([str(suite.tools["setup_pack"]), "build", str(folder / "setup.ini"), "-o", str(out),
                           "--stub", str(stub or suite.tools["stub"]), "--uninstaller", str(suite.tools["uninstaller"]),
                           "-q", *options], capture_output=True, timeout=600)
    if proc.returncode != 0:
        raise RuntimeError("setup-pack build failed: " + proc.stderr.decode(errors="replace")[-800:])
    return out


SMALL_MANIFEST = """[Setup]
ProgramName = E2E Tool
Compression = 9

[File]
Source = payload/data.bin
Name = data.bin
"""


def small_package(suite, scenario, size=65536, compression="9"):
    # Bytes that deflate poorly, so the archive block is long enough to damage in its middle.
    data = bytes((i * 2654435761 >> 13) & 0xFF for i in range(size))
    return build_package(suite, scenario.root / "pkg", SMALL_MANIFEST.replace("Compression = 9", f"Compression = {compression}"),
                         {"payload/data.bin": data})


def with_header_line(data, index, value):
    """The program bytes with header line `index` replaced by a text of the
    same length, so that every offset stays."""
    body_start = len(data) - trailer_of(data)
    lines_start = body_start
    for _ in range(index):
        lines_start = data.index(b"\r\n", lines_start) + 2
    end = data.index(b"\r\n", lines_start)
    assert len(value) == end - lines_start
    return data[:lines_start] + value + data[end:]


def trailer_of(data):
    return struct.unpack("<i", data[-4:])[0]


def trailer(path):
    with open(path, "rb") as f:
        f.seek(-4, os.SEEK_END)
        return struct.unpack("<i", f.read(4))[0]


# --- bad packages --------------------------------------------------------------

def expect_unreadable(s, program):
    """The error box with the exact text and caption; OK ends the program with
    exit code 1; nothing is installed."""
    s.start(program)
    wins, box = s.wait_top_in_list(ERROR_CAPTION, timeout=START_TIMEOUT)
    s.screenshot("error-box")
    s.equal(box["class"], "#32770", "the error is a message box")
    s.check(wins.control(box, ERROR_TEXT) is not None, f'the box says "{ERROR_TEXT}"',
            "texts: %r" % wins.texts(box))
    others = [(w["class"], w["text"]) for w in wins if w["pid"] == box["pid"] and w["depth"] == 0 and w["visible"]
              and w["w"] > 1 and w["text"] not in (ERROR_CAPTION, "SetupProgram", "Setup")]
    s.equal(others, [], "no wizard or other window is shown besides the error box and the oval window")
    oval = wins.top("SetupProgram", visible=False)
    s.check(oval is not None and oval["visible"] == 1, "the oval initialization window stays on screen behind the box",
            "not visible" if oval else "no window SetupProgram")
    ok = wins.by_id(box, 1)  # IDOK
    s.require(ok is not None, "the box has an OK button")
    s.click(ok)
    s.equal(s.wait_exit(30), 1, "exit code after the error box")
    s.equal(s.new_paths(), [], "nothing installed in drive_c")


def scenario_no_package(s):
    expect_unreadable(s, s.suite.tools["stub"])


def scenario_truncated(s):
    good = small_package(s.suite, s)
    data = good.read_bytes()
    cut = 1000
    while struct.unpack("<I", data[len(data) - cut - 4:len(data) - cut])[0] <= len(data) - cut:
        cut += 1  # a cut whose last four bytes, read as the trailer, exceed the shortened file
    bad = s.root / "truncated.exe"
    bad.write_bytes(data[:len(data) - cut])
    s.check(trailer(bad) < 0 or trailer(bad) > bad.stat().st_size, "the test file has a trailer beyond its size")
    expect_unreadable(s, bad)


def scenario_trailer_one_beyond(s):
    good = small_package(s.suite, s)
    data = bytearray(good.read_bytes())
    data[-4:] = struct.pack("<I", len(data) + 1)
    bad = s.root / "beyond.exe"
    bad.write_bytes(bytes(data))
    expect_unreadable(s, bad)


def scenario_trailer_of_one(s):
    good = small_package(s.suite, s)
    data = bytearray(good.read_bytes())
    data[-4:] = struct.pack("<I", 1)
    bad = s.root / "trailer1.exe"
    bad.write_bytes(bytes(data))
    expect_unreadable(s, bad)


def corrupt_program(s):
    """A small package whose packed archive is damaged well inside."""
    good = small_package(s.suite, s)
    data = bytearray(good.read_bytes())
    # The packed archive ends the package: damage its deflate data well inside.
    for offset in range(len(data) - 4 - 2000, len(data) - 4 - 1900):
        data[offset] ^= 0x5A
    bad = s.root / "corrupt.exe"
    bad.write_bytes(bytes(data))
    return bad


def scenario_lzma_corrupt_archive(s):
    """An LZMA archive with 100 bytes flipped well inside: damaged, before any wizard."""
    good = small_package(s.suite, s, compression="lzma")
    data = bytearray(good.read_bytes())
    for offset in range(len(data) - 4 - 2000, len(data) - 4 - 1900):
        data[offset] ^= 0x5A
    bad = s.root / "lzma-corrupt.exe"
    bad.write_bytes(bytes(data))
    inspect = subprocess.run([str(s.suite.tools["setup_pack"]), "inspect", str(bad)], capture_output=True)
    s.check(inspect.returncode != 0, "setup-pack inspect also rejects the damaged LZMA archive")
    expect_unreadable(s, bad)


def scenario_unknown_method(s):
    """An LZMA package whose method line names method 2, which this stub does
    not know (as an LZMA package looks to a stub that knows only zlib): the
    package is damaged, before any wizard, nothing installed."""
    good = small_package(s.suite, s, compression="lzma")
    data = good.read_bytes()
    s.equal(with_header_line(data, 66, b"1"), data, "the good package names method 1 (LZMA) in line 66")
    bad = s.root / "unknown-method.exe"
    bad.write_bytes(with_header_line(data, 66, b"2"))
    expect_unreadable(s, bad)


def scenario_corrupt_archive(s):
    bad = corrupt_program(s)
    inspect = subprocess.run([str(s.suite.tools["setup_pack"]), "inspect", str(bad)], capture_output=True)
    s.check(inspect.returncode != 0, "setup-pack inspect also rejects the damaged archive")
    expect_unreadable(s, bad)


def crafted_program(stub, file_name, content):
    """A setup program whose package is written byte by byte here, for a file
    name that the package writer refuses: one stored file, no pictures."""
    header = ["0"] * 84
    header[0] = "e2e crafted"
    header[28] = "E2E Escape"
    header[29] = "E2E Escape"
    header[57] = "1"                       # one file entry
    header[58] = "%PROGFS%\\E2E Escape"  # default folder
    header[65] = "0"                       # the archive is stored
    header[69] = "TOLQ\\top.bmp"
    header[75] = "TOLQ\\left.bmp"
    lines = header + [file_name, str(len(content)), "32", "", "0"]
    text = b"".join(line.encode("cp1251") + b"\r\n" for line in lines)
    body = text + content                  # image blocks of length 0, then the archive
    return Path(stub).read_bytes() + body + struct.pack("<i", len(body) + 4)


def scenario_escaping_name(s):
    """A file entry named ..\\..\\escape.txt: the package is damaged, before the
    wizard and before anything is written."""
    bad = s.root / "escape.exe"
    bad.write_bytes(crafted_program(s.suite.tools["stub"], "..\\..\\escape.txt", b"escaped\r\n"))
    inspect = subprocess.run([str(s.suite.tools["setup_pack"]), "inspect", str(bad)], capture_output=True)
    report = inspect.stdout.decode("utf-8", errors="replace")
    s.check(inspect.returncode != 0 and "path rule: FAILED" in report and "archive check: OK" in report,
            "setup-pack inspect reads the crafted package whole and refuses only its name", report[-600:])
    expect_unreadable(s, bad)
    s.equal(s.tolq_files(), ["Tmp_Data.tmp"], "only the package copy in TOLQ (no picture, no archive)")
    escaped = sorted(str(p.relative_to(s.prefix)) for p in s.prefix.rglob("escape.txt"))
    s.equal(escaped, [], "no escape.txt anywhere in the prefix")


# --- wizard detection ------------------------------------------------------------

def probe_wizard(suite):
    """True when the stub shows a window after extracting a good package: the
    oval "SetupProgram" window or the wizard. The placeholder stub ends at once."""
    s = driver.Scenario(suite, "probe")
    try:
        program = small_package(suite, s, size=1000)
        s.start(program)
        deadline = time.time() + START_TIMEOUT
        while time.time() < deadline:
            wins = s.windows()
            for w in wins:
                if w["depth"] == 0 and w["visible"] and w["pid"] and (
                        w["text"] in ("SetupProgram", "E2E Tool", "Установка E2E Tool")):
                    return True
            if not s.running():
                return False
            time.sleep(0.5)
        return False
    finally:
        s.finish()


BAD_PACKAGES = [
    ("no-package", scenario_no_package),
    ("truncated-download", scenario_truncated),
    ("trailer-beyond-file", scenario_trailer_one_beyond),
    ("trailer-of-1", scenario_trailer_of_one),
    ("corrupt-archive-block", scenario_corrupt_archive),
    ("escaping-file-name", scenario_escaping_name),
    ("lzma-corrupt-archive", scenario_lzma_corrupt_archive),
    ("lzma-unknown-method", scenario_unknown_method),
]


# How long each scenario took on a busy 2-core machine through qemu-user, so that
# the longest start first and the workers end together. A run's own
# measurements (e2e-artifacts/seconds.json) take their place when present;
# a scenario missing from both counts as 30 s.
EXPECTED_SECONDS = {
    "uninstall-no-then-yes": 258, "uninstall-very-silent": 208, "uninstall-file-in-use": 171,
    "killed-upgrade-undone-by-next-setup": 129, "unattended-silent-beside-wizard": 116,
    "variant-licence-and-shortcuts": 114, "full-package-ru-locale": 108, "unattended-very-silent": 106,
    "variant-licence-only": 96, "start-up": 96, "full-package": 95, "big-package-200mb": 88,
    "file-in-use-retry": 87, "changed-folder-and-group": 82, "file-in-use-cancel": 81,
    "failed-upgrade-undone": 80, "variant-neither": 79, "no-package": 76, "variant-shortcuts-only": 76,
    "truncated-download": 74, "packed-archive": 65, "stored-archive": 63, "trailer-of-1": 62,
    "trailer-beyond-file": 62, "unattended-lzma-very-silent": 60, "lzma-corrupt-archive": 56,
    "lzma-unknown-method": 55, "corrupt-archive-block": 54, "close-box-on-finish": 54,
    "lzma-archive": 53, "cancel-no-then-yes": 52, "no-room-on-drive": 51, "read-only-target": 51,
    "escaping-file-name": 51, "unattended-damaged-package": 49, "unattended-unknown-option": 45,
    "display-scale-144": 76, "display-scale-192": 91, "hardening-temp-link-and-record": 126,
    "hardening-planted-dlls": 90,
}


def longest_first(scenarios, build):
    expected = dict(EXPECTED_SECONDS)
    try:
        expected.update(json.loads((build / "e2e-artifacts" / "seconds.json").read_text()))
    except (OSError, ValueError):
        pass
    return sorted(scenarios, key=lambda entry: -expected.get(entry[0], 30))


def save_seconds(build, seconds):
    path = build / "e2e-artifacts" / "seconds.json"
    try:
        known = json.loads(path.read_text())
    except (OSError, ValueError):
        known = {}
    known.update({name: round(value, 1) for name, value in seconds.items()})
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(known, indent=1, sort_keys=True) + "\n")


def run_side_by_side(workers, scenarios, wizard):
    """Each worker takes the next scenario from the list until none is left."""
    pending = list(scenarios)
    lock = threading.Lock()

    def work(suite):
        while True:
            with lock:
                if not pending:
                    return
                name, function, needs_wizard = pending.pop(0)
            try:
                suite.run(name, function, needs_wizard=needs_wizard, wizard=wizard)
            except Exception as error:  # the scenario could not even be set up
                driver._scenario_output.lines = None
                log(f"FAIL {name}\n    {name}: {type(error).__name__}: {error}")
                with lock:
                    suite.results.append((name, "failed", [str(error)]))

    threads = [threading.Thread(target=work, args=(worker,)) for worker in workers]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--stub", help="the stub to test (default: the one scripts/e2e.sh built)")
    parser.add_argument("--only", nargs="*", default=[])
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("E2E_JOBS") or os.cpu_count() or 1),
                        help="scenarios run side by side (default: $E2E_JOBS, else the number of cores)")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    flavour = WineFlavour.detect()
    stub = Path(args.stub) if args.stub else build / flavour.arch / "setup.exe"
    tools = {
        "setup_pack": build / "host" / "tools" / "setup-pack",
        "stub": stub,
        "uninstaller": build / flavour.arch / "Uninstall.exe",
        "wininfo": build / "e2e" / "tools" / "wininfo.exe",
        "marker": build / "e2e" / "tools" / "marker.exe",
        "planted": build / "e2e" / "tools" / "planted.dll",
    }
    scenarios = [(n, f, False) for n, f in BAD_PACKAGES + scenarios_startup.SCENARIOS] + \
        [(n, f, True) for n, f in scenarios_wizard.SCENARIOS + scenarios_unattended.SCENARIOS +
                               scenarios_uninstall.SCENARIOS + scenarios_transaction.SCENARIOS +
                               scenarios_dpi.SCENARIOS + scenarios_hardening.SCENARIOS]
    if args.list:
        for name, _, wizard in scenarios:
            print(name + (" (wizard)" if wizard else ""))
        return 0
    for key, path in tools.items():
        if not Path(path).exists():
            print(f"e2e: missing {key}: {path}")
            print("e2e: 0 passed, 1 failed, 0 skipped")
            return 1
    suite = Suite(build / "e2e-work", build / "e2e-artifacts", tools, flavour)
    suite.work.mkdir(parents=True, exist_ok=True)
    started = time.time()
    log(f"e2e: testing {stub} ({flavour.describe()})")
    chosen = [entry for entry in scenarios if not args.only or entry[0] in args.only]
    jobs = max(1, min(args.jobs, len(chosen)))
    workers = [suite] + [suite.worker() for _ in range(jobs - 1)]
    try:
        for worker in workers:
            worker.start_display()
        suite.make_template()
        wizard = probe_wizard(suite)
        log(f"e2e: wizard in the stub: {'yes' if wizard else 'no (wizard scenarios skipped)'}")
        # The stub has had its wizard since the wizard landed: a good package
        # that shows none is a failure, not a reason to skip quietly.
        if not wizard:
            suite.results.append(("wizard-appears", "failed", ["wizard-appears: check failed: a good package "
                                                               "shows the oval window or the wizard"]))
            log("FAIL wizard-appears\n    wizard-appears: check failed: a good package shows the oval window "
                "or the wizard")
        log(f"e2e: {len(chosen)} scenarios on {jobs} worker(s), each with its own display")
        run_side_by_side(workers, longest_first(chosen, build), wizard)
    finally:
        for worker in workers:
            worker.stop_display()
        if not suite.keep:
            import shutil
            shutil.rmtree(suite.work, ignore_errors=True)
    save_seconds(build, suite.seconds)
    counts = {k: sum(1 for r in suite.results if r[1] == k) for k in ("passed", "failed", "skipped")}
    log(f"e2e: artifacts in {suite.artifacts}; {time.time() - started:.0f} s")
    print(f"e2e: {counts['passed']} passed, {counts['failed']} failed, {counts['skipped']} skipped", flush=True)
    return 1 if counts["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
