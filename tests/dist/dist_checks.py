#!/usr/bin/env python3
"""Checks what scripts/package.sh leaves in dist/, as an author would use it.

The Debian package: unpacked into a temporary root (dpkg-deb -x), its
setup-pack runs from there and builds the sample without --stub, finding the
stub and the uninstaller in the package's own lib folder, into the same bytes
as the build's writer; its dependencies name the package of every library
setup-pack needs.

The Windows zip: its setup-pack.exe runs under 64-bit Wine (wine64, quick to
start), finds setup.exe and Uninstall.exe beside itself and writes the same
bytes as the Linux writer for the sample and for manifests with Cyrillic file,
folder and manifest names (zlib, stored and LZMA archives, LZMA in one block
and in several packed on every core); inspect and extract agree with the
Linux writer's;
bad manifests give the same exit codes and the same messages, in UTF-8.

Usage: dist_checks.py BUILD DIST WORK
Prints "ok NAME" or "FAIL NAME: why" per check, then
"dist-checks: N passed, M failed".
"""
import os
import re
import shlex
import signal
import shutil
import subprocess
import sys
import time
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
WINE64 = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver64"

results = []


def check(name, ok, why=""):
    results.append(ok)
    print(f"ok {name}" if ok else f"FAIL {name}: {why}", flush=True)
    return ok


def run(command, cwd=None, env=None):
    return subprocess.run(command, cwd=cwd, env=env, capture_output=True, timeout=600)


def same_output(a, b):
    """Messages compared as text: Windows ends lines with CR LF and joins
    paths with backslashes."""
    def normal(data):
        return data.replace(b"\r\n", b"\n").replace(b"\\", b"/")
    return normal(a) == normal(b)


def shown(result):
    return (f"exit {result.returncode}, stdout {result.stdout.decode('utf-8', 'replace')!r}, "
            f"stderr {result.stderr.decode('utf-8', 'replace')!r}")


def windows_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


class LinuxWriter:
    def __init__(self, build):
        self.exe = str(build / "host" / "tools" / "setup-pack")
        self.stub = str(build / "win32" / "setup.exe")
        self.uninstaller = str(build / "win32" / "Uninstall.exe")

    def run(self, args, cwd):
        env = {k: v for k, v in os.environ.items() if not k.startswith("SETUP_PACK_")}
        return run([self.exe, *args], cwd=cwd, env=env)

    def build(self, manifest, output, cwd):
        return self.run(["build", str(manifest), "-o", str(output), "--stub", self.stub,
                         "--uninstaller", self.uninstaller], cwd)


class WindowsWriter:
    """setup-pack.exe under wine64 in a prefix of its own."""

    def __init__(self, exe, work):
        self.exe = windows_path(exe)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith(("SETUP_PACK_", "WINE"))}
        self.env.update(WINEPREFIX=str(work / "prefix"), WINEARCH="win64", WINELOADER=WINE64,
                        WINESERVER=WINESERVER, WINEDEBUG="-all", HOME=str(work / "home"),
                        WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml=",
                        LANG="C.UTF-8", LC_ALL="C.UTF-8")
        (work / "home").mkdir(parents=True, exist_ok=True)

    def start(self):
        """A 64-bit prefix. wineboot also sets up the prefix's 32-bit half with
        32-bit Wine, which here runs through qemu-user for minutes whenever
        binfmt_misc hands i386 programs to qemu; nothing here runs a 32-bit
        program, so that one step of this prefix's own wineboot is ended."""
        run([WINESERVER, "-p"], env=self.env)  # one server for every run, ended by stop()
        boot = subprocess.Popen([WINE64, "wineboot", "-i"], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        mine = f"WINEPREFIX={self.env['WINEPREFIX']}".encode()
        while boot.poll() is None:
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    environ = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
                    command = Path(f"/proc/{pid}/cmdline").read_bytes()
                except OSError:
                    continue
                if mine in environ and b"Wow64Install" in command:
                    os.kill(int(pid), signal.SIGKILL)
            time.sleep(0.2)
        out, err = boot.communicate()
        return subprocess.CompletedProcess(boot.args, boot.returncode, out, err)

    def stop(self):
        run([WINESERVER, "-k"], env=self.env)
        shutil.rmtree(self.env["WINEPREFIX"], ignore_errors=True)

    def start_process(self, args, cwd):
        return subprocess.Popen([WINE64, self.exe, *args], cwd=cwd, env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def run(self, args, cwd):
        return run([WINE64, self.exe, *args], cwd=cwd, env=self.env)

    def on_console(self, args, cwd):
        """Run on a terminal (script's pseudo-terminal, which Wine gives the
        program as its console): what the terminal shows, as plain text with
        the lines joined (Wine's console breaks lines at 80 columns)."""
        command = " ".join(shlex.quote(a) for a in [WINE64, self.exe, *args])
        result = run(["script", "-qec", command, "/dev/null"], cwd=cwd, env=self.env)
        shown = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", result.stdout)
        return result, shown.replace(b"\r", b"").replace(b"\n", b"")


def write(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))


# The Cyrillic manifest's compressions: zlib level 9, stored, LZMA at its
# default preset, and LZMA at preset 1, whose blocks of 1 MiB split the
# journal below into several, packed on every core and joined.
COMPRESSIONS = ("9", "0", "lzma", "lzma:1")


def named(level):
    """A compression as it stands in a file name (no colon on Windows)."""
    return level.replace(":", "-")


def cyrillic_project(folder, sample):
    """A manifest in a Cyrillic folder, naming Cyrillic files and folders in
    both letter cases, signs of code page 1251 beyond Cyrillic, and a source
    folder whose name no ANSI code page holds (only the wide API opens it)."""
    files = folder / "Файлы"
    write(files / "Отчёты" / "Годовой отчёт.txt", "годовой\r\n" * 300)
    write(files / "Отчёты" / "Zeta.txt", "z\n")
    write(files / "Ёлка.txt", "ёлка\n" * 50)
    write(files / "ещё один.txt", b"")
    write(files / "№ 5 — «кавычки».txt", "знаки\n")
    write(files / "Пустая папка" / "Внутри" / "данные.bin", bytes(range(256)) * 40)
    # About 3.5 MiB: several blocks for zlib and for LZMA at preset 1.
    write(files / "Журнал работы.log", "".join(f"запись {i:06}: значение {i * i % 9973}, {i * 7919 % 65521:x}\r\n"
                                              for i in range(80000)))
    write(folder / "Ω \U0001F600 ελληνικά" / "данные.txt", "из особой папки\n")
    write(folder / "Лицензия.txt", "Лицензионное соглашение\r\nПункт 1.\r\n")
    shutil.copy(sample / "top.bmp", folder / "Верх.bmp")
    shutil.copy(sample / "left.bmp", folder / "Слева.bmp")
    for level in COMPRESSIONS:
        write(folder / f"установка-{named(level)}.ini", f"""; Проверка имён
[Setup]
ProgramName = Проверка
DefaultFolder = %PROGFS%\\Проверка
License = Лицензия.txt
TopImage = Верх.bmp
LeftImage = Слева.bmp
Compression = {level}

[Files]
Source = Файлы
Folder = Данные

[File]
Source = Файлы/Отчёты/Годовой отчёт.txt
Name = Копия\\Отчёт.txt

[File]
Source = Ω \U0001F600 ελληνικά/данные.txt
Name = Особое\\Данные.txt
""")
    write(folder / "плохой.ini", """[Setup]
ProgramName = Плохой
Ключ = значение
[Files]
Source = Нет такой папки
[File]
Source = Файлы/Ёлка.txt
Name = ..\\Снаружи.txt
строка без знака равенства
""")


def check_interruption(windows, folder):
    """Ctrl+C (Wine turns SIGINT into it) while the archive is deflated:
    the temporary file goes, nothing is written, and the exit code says so."""
    name = "zip"
    (folder / "Данные").mkdir(parents=True)
    with open(folder / "Данные" / "случайные.bin", "wb") as data:
        for _ in range(100):
            data.write(os.urandom(1 << 20))
    write(folder / "большой.ini", "[Setup]\nProgramName = Большой\nRegisterUninstall = no\nCompression = 9\n"
                                  "[Files]\nSource = Данные\n")
    process = windows.start_process(["build", "большой.ini", "-o", "Большой.exe"], folder)
    deadline = time.monotonic() + 300
    while process.poll() is None and not list(folder.glob("Большой.exe.part.*")) and time.monotonic() < deadline:
        time.sleep(0.05)
    writing = process.poll() is None
    process.send_signal(signal.SIGINT)
    code = process.wait(timeout=300)
    left = sorted(p.name for p in folder.iterdir() if p.name.startswith("Большой.exe"))
    check(f"{name}: Ctrl+C while writing leaves no file and a failing exit code",
          writing and code != 0 and not left, f"still writing when interrupted: {writing}, exit {code}, left {left}")
    shutil.rmtree(folder)


def check_deb(deb, build, work, reference):
    name = "deb"
    fields = run(["dpkg-deb", "-f", str(deb), "Package", "Version", "Depends"]).stdout.decode()
    root = work / "deb-root"
    if not check(f"{name}: unpacks", run(["dpkg-deb", "-x", str(deb), str(root)]).returncode == 0):
        return
    writer = root / "usr" / "bin" / "setup-pack"
    doc = root / "usr" / "share" / "doc" / "tolq-setup"
    expected = [writer, root / "usr/lib/tolq-setup/setup.exe", root / "usr/lib/tolq-setup/Uninstall.exe",
                doc / "MANIFEST.md", doc / "copyright", doc / "sample" / "setup.ini"]
    missing = [str(p.relative_to(root)) for p in expected if not p.is_file()]
    check(f"{name}: holds the writer, the stub, the uninstaller, MANIFEST.md and the sample", not missing,
          f"missing {missing}")

    # Every library that setup-pack loads belongs to a package it depends on.
    depends = re.search(r"^Depends: (.*)$", fields, re.M)
    depends = depends.group(1) if depends else ""
    names = {d.strip().split(" ")[0] for d in depends.split(",") if d.strip()}
    needed = []
    for line in run(["ldd", str(writer)]).stdout.decode().splitlines():
        found = re.match(r"\s*(\S+) => (/\S+)", line)
        if not found:
            continue
        owner = run(["dpkg", "-S", found.group(2)])
        if owner.returncode != 0:
            owner = run(["dpkg", "-S", os.path.realpath(found.group(2))])
        needed.append(owner.stdout.decode().split(":")[0])
    lacking = [p for p in needed if p not in names]
    check(f"{name}: depends on the package of every library setup-pack loads", needed and not lacking,
          f"Depends: {depends!r}; libraries from {needed}")

    clean = {k: v for k, v in os.environ.items() if not k.startswith("SETUP_PACK_")}
    version = run([str(writer), "--version"], env=clean)
    check(f"{name}: setup-pack --version", version.stdout.decode().strip() == "setup-pack " +
          re.search(r"^Version: (.*)$", fields, re.M).group(1), shown(version))
    # The same file name as the reference: it is in the version information.
    output = work / "deb" / "sample.exe"
    output.parent.mkdir(exist_ok=True)
    built = run([str(writer), "build", str(doc / "sample" / "setup.ini"), "-o", str(output)], cwd=work, env=clean)
    check(f"{name}: builds the sample without --stub", built.returncode == 0 and
          f"uninstaller: {root / 'usr/lib/tolq-setup/Uninstall.exe'} (added as Uninstall.exe)".encode()
          in built.stdout, shown(built))
    check(f"{name}: the sample has the same bytes as the build's writer wrote",
          output.is_file() and output.read_bytes() == reference.read_bytes())
    inspected = run([str(writer), "inspect", str(output)], env=clean)
    check(f"{name}: inspects the sample", inspected.returncode == 0 and b"archive check: OK" in inspected.stdout,
          shown(inspected))


def check_zip(zip_path, build, work, linux, reference):
    name = "zip"
    folder = work / "zip"
    with zipfile.ZipFile(zip_path) as archive:
        archive.extractall(folder)
    tops = [p for p in folder.iterdir()]
    top = tops[0] if len(tops) == 1 else folder
    expected = ["setup-pack.exe", "setup.exe", "Uninstall.exe", "MANIFEST.md", "sample/setup.ini"]
    missing = [e for e in expected if not (top / e).is_file()]
    check(f"{name}: one folder with setup-pack.exe, setup.exe, Uninstall.exe, MANIFEST.md and the sample",
          len(tops) == 1 and not missing, f"entries {[p.name for p in tops]}, missing {missing}")
    if missing:
        return
    dlls = run(["x86_64-w64-mingw32-objdump", "-p", str(top / "setup-pack.exe")]).stdout.decode()
    imported = sorted({d.lower() for d in re.findall(r"DLL Name: (\S+)", dlls)})
    foreign = [d for d in imported if d not in
               ("kernel32.dll", "msvcrt.dll", "shell32.dll", "user32.dll", "advapi32.dll", "ws2_32.dll",
                "bcrypt.dll", "ole32.dll")]
    check(f"{name}: setup-pack.exe needs no DLL beyond the system's", imported and not foreign,
          f"imports {imported}")

    windows = WindowsWriter(top / "setup-pack.exe", work)
    started = windows.start()
    if not check(f"{name}: a 64-bit Wine prefix", started.returncode == 0, shown(started)):
        return
    try:
        version = windows.run(["--version"], cwd=work)
        check(f"{name}: setup-pack.exe --version",
              version.returncode == 0 and same_output(version.stdout, linux.run(["--version"], work).stdout),
              shown(version))
        helped = windows.run(["build", "--help"], cwd=work)
        threads = re.search(rb"--threads [^\n]*=(\d+)", helped.stdout)
        check(f"{name}: setup-pack.exe packs on every core by default",
              threads and int(threads.group(1)) == os.cpu_count(), shown(helped))

        output = work / "win" / "sample.exe"
        output.parent.mkdir(exist_ok=True)
        built = windows.run(["build", windows_path(top / "sample" / "setup.ini"), "-o", windows_path(output)],
                            cwd=work)
        check(f"{name}: setup-pack.exe builds the sample with setup.exe and Uninstall.exe beside it",
              built.returncode == 0 and b"Uninstall.exe (added as Uninstall.exe)" in built.stdout, shown(built))
        check(f"{name}: the sample has the same bytes as the Linux writer's",
              output.is_file() and output.read_bytes() == reference.read_bytes())

        project = work / "Проект"
        cyrillic_project(project, ROOT / "examples" / "sample")
        for level in COMPRESSIONS:
            manifest = project / f"установка-{named(level)}.ini"
            ours, theirs = work / f"linux-{named(level)}.exe", work / f"Установка {named(level)}.exe"
            expected = linux.build(manifest, ours, work)
            got = windows.run(["build", windows_path(manifest), "-o", windows_path(theirs)], cwd=work)
            check(f"{name}: Cyrillic manifest, files and folders, compression {level}: built",
                  expected.returncode == 0 and got.returncode == 0, shown(expected) + " / " + shown(got))
            check(f"{name}: Cyrillic manifest, files and folders, compression {level}: same bytes",
                  theirs.is_file() and ours.is_file() and theirs.read_bytes() == ours.read_bytes())

        # inspect and extract read what they wrote as the Linux writer does,
        # a zlib archive and LZMA ones of one block and of several.
        methods = {"9": b"zlib level 9", "lzma": b"LZMA preset 9", "lzma:1": b"LZMA preset 1"}
        for level, method in methods.items():
            program = work / f"Установка {named(level)}.exe"
            ours = linux.run(["inspect", str(program)], work)
            theirs = windows.run(["inspect", windows_path(program)], work)
            check(f"{name}: compression {level}: inspect reports as the Linux writer does",
                  theirs.returncode == ours.returncode == 0 and method in theirs.stdout and
                  same_output(theirs.stdout.split(b"\n", 1)[1], ours.stdout.split(b"\n", 1)[1]),
                  shown(ours) + " / " + shown(theirs))
            sides = [work / side / named(level) for side in ("linux", "windows")]
            for side in sides:
                side.mkdir(parents=True, exist_ok=True)
            ours = linux.run(["extract", f"../../{program.name}", "Извлечено"], sides[0])
            theirs = windows.run(["extract", f"../../{program.name}", "Извлечено"], sides[1])
            trees = [{str(p.relative_to(side / "Извлечено")): p.read_bytes()
                      for p in (side / "Извлечено").rglob("*") if p.is_file()}
                     for side in sides if (side / "Извлечено").is_dir()]
            check(f"{name}: compression {level}: extract writes the same Cyrillic names and bytes",
                  ours.returncode == theirs.returncode == 0 and len(trees) == 2 and trees[0] and
                  trees[0] == trees[1] and same_output(ours.stdout, theirs.stdout),
                  shown(ours) + " / " + shown(theirs))

        # Bad input: the same exit code and the same messages, in UTF-8.
        bad = [("a bad manifest", ["build", "плохой.ini", "-o", "Плохой.exe"], "Ключ"),
               ("a missing manifest", ["build", "нет.ini", "-o", "Плохой.exe"], "нет.ini"),
               ("a folder as the manifest", ["build", "Файлы", "-o", "Плохой.exe"], "Файлы"),
               ("no output", ["build", "плохой.ini"], "--output"),
               # The system's own reason follows: it is the system's text.
               ("a missing program", ["inspect", "Нет.exe"], "setup-pack: cannot open Нет.exe: ")]
        for title, args, words in bad:
            ours, theirs = linux.run(args, project), windows.run(args, project)
            same = (same_output(ours.stderr, theirs.stderr) and same_output(ours.stdout, theirs.stdout)
                    if title != "a missing program" else theirs.stderr.startswith(words.encode()))
            check(f"{name}: {title}: exit code {ours.returncode} and the same messages in UTF-8",
                  ours.returncode != 0 and theirs.returncode == ours.returncode and same and
                  words.encode() in theirs.stderr and not (project / "Плохой.exe").exists(),
                  shown(ours) + " / " + shown(theirs))

        # On a console the text goes out as text (UTF-16), not as bytes in
        # the console's code page; the progress line shows there.
        ours = linux.run(["build", "плохой.ini", "-o", "Плохой.exe"], project)
        result, seen = windows.on_console(["build", "плохой.ini", "-o", "Плохой.exe"], project)
        check(f"{name}: on a console the messages read as on Linux",
              result.returncode == ours.returncode and ours.stderr.replace(b"\n", b"") in seen,
              shown(ours) + f" / console {seen.decode('utf-8', 'replace')!r}")
        result, seen = windows.on_console(["build", "установка-9.ini", "-o", "На консоли.exe"], project)
        check(f"{name}: on a console the progress line shows",
              result.returncode == 0 and b"writing 100.0%" in seen and "На консоли.exe: ".encode() in seen,
              f"console {seen.decode('utf-8', 'replace')!r}")
        check_interruption(windows, work / "Большой")
    finally:
        windows.stop()


def main():
    started = time.monotonic()
    build, dist, work = (Path(a).resolve() for a in sys.argv[1:4])
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    linux = LinuxWriter(build)
    version = linux.run(["--version"], work).stdout.decode().strip().split(" ")[-1]
    debs = sorted(dist.glob(f"tolq-setup_{version}_*.deb"))
    zips = sorted(dist.glob(f"tolq-setup-{version}-win64.zip"))
    if check("dist: a Debian package and a Windows zip of this version", len(debs) == 1 and len(zips) == 1,
             f"found {[p.name for p in dist.glob('*')]}"):
        reference = work / "sample.exe"
        made = linux.build(ROOT / "examples" / "sample" / "setup.ini", reference, work)
        if check("dist: the build's writer builds the sample", made.returncode == 0, shown(made)):
            check_deb(debs[0], build, work, reference)
            check_zip(zips[0], build, work, linux, reference)
    failed = results.count(False)
    print(f"dist-checks: {len(results) - failed} passed, {failed} failed "
          f"({time.monotonic() - started:.0f} s)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
