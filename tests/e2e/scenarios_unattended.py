"""Unattended scenarios: the program started with command-line options and
nobody at the screen.

The options reach the program as one Windows command line exactly as written
(Scenario.launch_command_line: wininfo.exe starts it with CreateProcessW, as a
deployment tool would), so that /DIR="C:\\..." arrives with its quotes. While
it runs the window list is polled; the setup programs are told apart by their
own window classes (their hidden windows exist from start to end), and only
their visible top-level windows count: the virtual desktop's explorer and the
tools have windows of their own.
"""
import os
import time

from driver import START_TIMEOUT, log
from scenarios_wizard import (DONE, INSTALL, NEXT, Wizard, build, caption_of, check_registration, installed_files,
                              manifest, payload)

OUR_CLASSES = ("TolqApplication", "TolqWindow")
WAITING_TEXT = "Ожидание завершения другой установки..."
BAD_OPTION_CAPTION = "Установка"
IDOK = 1


def many_files(count=800):
    """Small files: each one is a file step of a few milliseconds, so that the
    installation runs for seconds, long enough to be watched (a big file is
    copied in a moment)."""
    return {f"payload/many/file{i:04d}.txt": f"file {i}\r\n".encode() for i in range(count)}


def program_files(s):
    return "C:\\Program Files (x86)\\" if s.suite.flavour.arch == "win32" else "C:\\Program Files\\"


def setup_pids(wins, exclude=()):
    return {w["pid"] for w in wins if w["depth"] == 0 and w["class"] in OUR_CLASSES} - set(exclude)


def watch(s, process, timeout, exclude=(), caption=None):
    """Polls the window list until `process` ends. Returns the visible
    top-level windows of the setup programs (not those of `exclude`) as
    (class, text) in the order first seen, the pages that the wizard window
    `caption` showed, and how many polls found a setup program running."""
    seen, pages, polls = [], [], 0
    wizard = Wizard(s, caption) if caption else None
    deadline = time.time() + timeout
    while process.poll() is None:
        if time.time() > deadline:
            s.screenshot("still-running")
            s.require(False, f"the program ends within {timeout} s")
        wins = s.windows()
        pids = setup_pids(wins, exclude)
        polls += 1 if pids else 0
        for w in wins:
            if w["depth"] != 0 or w["pid"] not in pids or not w["visible"]:
                continue
            key = (w["class"], w["text"])
            if key not in seen:
                seen.append(key)
                s.screenshot("visible-" + w["class"])
            if wizard and w["text"] == caption:
                # "unknown": no text could be read, the program being busy
                # between two pumps of its messages (WM_GETTEXT timed out).
                page = wizard.page_of(wins, w)
                if page == "unknown":
                    log(f"    wizard texts not read: {wins.texts(w)[:6]!r}")
                elif page not in pages:
                    pages.append(page)
        time.sleep(0.2)
    log(f"    watched {polls} polls with a setup program running; visible: {seen}; wizard pages: {pages}")
    return seen, pages, polls


def read_log(s, windows_path):
    """The log's lines without their time stamps (UTF-8, a byte order mark first)."""
    path = s.host_path(windows_path)
    if not path.is_file():
        return []
    raw = path.read_bytes()
    s.check(raw.startswith(b"\xef\xbb\xbf"), "the log starts with the UTF-8 byte order mark")
    return [line[24:] for line in raw.decode("utf-8-sig").split("\r\n") if line]


def check_log_files(s, lines, folder, files):
    """Every installed file is in the log with its size, then the end with exit code 0."""
    for relative, content in files.items():
        if relative.startswith("payload/"):
            line = f"File: {folder}{relative[8:].replace('/', chr(92))} ({len(content)} bytes)"
            s.check(line in lines, f"the log names {relative[8:]}", line)
    s.check(bool(lines) and lines[-1].startswith("Setup ended: exit code 0, "), "the log ends with exit code 0",
            repr(lines[-1:]))


def check_product_entry(s, name, folder, files):
    """The entry in the list of installed programs, read back from the
    registry's view of the program, with the values the manifest gave and the
    ones every entry gets. The package installs an Uninstall.exe of its own,
    so the entry has no quiet uninstall command."""
    key = f"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{name} 1.0"
    values = s.reg_values(key, view="32" if s.suite.flavour.arch == "win32" else "64")
    if not s.check(values is not None, "the uninstall key exists", key):
        return
    size = sum(len(content) for relative, content in files.items() if relative.startswith("payload/"))
    expected = {
        "DisplayVersion": ("sz", "2.5.0.17"),
        "Publisher": ("sz", "ООО «Проверка»"),
        "URLInfoAbout": ("sz", "https://example.ru/помощь"),
        "HelpLink": ("sz", "https://example.ru/помощь"),
        "DisplayIcon": ("sz", folder + "app.exe,0"),
        "InstallLocation": ("sz", folder.rstrip("\\")),
        "NoModify": ("dword", 1),
        "NoRepair": ("dword", 1),
        "EstimatedSize": ("dword", (size + 1023) // 1024),
    }
    for value, wanted in expected.items():
        s.equal(values.get(value), wanted, f"uninstall entry {value}")
    s.equal(values.get("QuietUninstallString"), None, "no quiet uninstall command for the package's own uninstaller")


def scenario_very_silent(s):
    """/VERYSILENT /DIR="C:\\Тихая установка" /LOG="...": everything installed,
    no window of the program ever visible, exit 0, the log names every file,
    the entry in the list of installed programs complete."""
    name = "E2E Тихая"
    files = payload(s)
    files.update(many_files(3000))  # seconds of work even for a fast program: several polls see it
    text = manifest(name=name, background=True, extra_setup="\n".join([
        "PreInstallProgram = C:\\e2e\\preinstall.exe", "PreInstallParameters = --before",
        "PostInstallCommand = C:\\e2e\\postinstall.exe", "PostInstallParameters = --after",
        "AskRestart = yes", "ProductVersion = 2.5.0.17", "SupportURL = https://example.ru/помощь",
        "DisplayIcon = %PROGDR%\\app.exe,0"]))
    program = build(s, text, files)
    folder = "C:\\Тихая установка\\"
    log = "C:\\Журнал тихой установки.txt"
    s.process = s.launch_command_line(program, f'/VERYSILENT /DIR="{folder[:-1]}" /LOG="{log}"')
    seen, _, polls = watch(s, s.process, START_TIMEOUT + 180)
    s.equal(s.wait_exit(30), 0, "exit code of the very silent installation")
    s.check(polls >= 2, "the window list was read while the program ran", f"{polls} polls found it")
    s.equal(seen, [], "no window of the setup program was ever visible")
    installed_files(s, folder, files)
    check_registration(s, name, folder, links=2)  # the boxes the wizard checks: programs and desktop
    check_product_entry(s, name, folder, files)
    s.check(bool(s.wait_marker("preinstall.exe")), "the pre-install program was started")
    post = s.wait_marker("postinstall.exe")
    s.check(any("--after" in line for line in post), "the post-install command ran", repr(post))
    s.equal(s.markers("app.exe"), [], "the installed program is not started")
    s.equal(s.markers("viewer.exe"), [], "the read-me is not opened")
    lines = read_log(s, log)
    s.check(lines[:2] == [f'Setup started: "Z:{str(program).replace("/", chr(92))}" /VERYSILENT '
                          f'/DIR="{folder[:-1]}" /LOG="{log}"', "Mode: very silent"],
            "the log starts with the command line and the mode", repr(lines[:2]))
    check_log_files(s, lines, folder, files)
    s.check("The package asks for a restart: not done (unattended or /NORESTART)" in lines,
            "the log says that the restart asked for was not done")
    s.equal(s.tolq_files(), [], "the temporary folder TOLQ is left empty")


def scenario_silent_beside_wizard(s):
    """A wizard runs (no options: it walks as before and holds the one-setup
    lock); a second package started with /SILENT /NOICONS /LOG waits, its oval
    window saying so, and goes on once the first has ended: then only its oval
    window and the install page show, it makes no links, and both complete."""
    from run_e2e import build_package
    first, second = "E2E Первая", "E2E Вторая"
    files_a = {"payload/a.txt": b"first package\r\n", "payload/Uninstall.exe": payload(s)["payload/Uninstall.exe"]}
    program_a = build_package(s.suite, s.root / "pkg-a", manifest(name=first, licence=False, shortcuts=False,
                                                                 finish=False, registry=False), files_a)
    files_b = payload(s)
    # The install page must stay up across several reads of the window list,
    # each of which starts a Wine process (seconds under qemu-user): 800 files
    # were sometimes installed between two reads.
    files_b.update(many_files(3000))
    program_b = build_package(s.suite, s.root / "pkg-b", manifest(name=second, background=True), files_b)

    wiz = Wizard(s, caption_of(first))
    s.start(program_a)
    wins, top = wiz.wait_page("welcome", timeout=START_TIMEOUT)
    pid_a = top["pid"]
    log = "C:\\Журнал второй установки.txt"
    second_setup = s.launch_command_line(program_b, f'/SILENT /NOICONS /LOG="{log}"')

    def waiting_oval(wins):
        for w in wins:
            if w["depth"] == 0 and w["text"] == "SetupProgram" and w["pid"] != pid_a and w["visible"] \
                    and WAITING_TEXT in wins.texts(w):
                return w
        return None
    s.wait_for(waiting_oval, "the second setup's oval window says that it waits", timeout=START_TIMEOUT)
    s.screenshot("second-waits")
    waited = read_log(s, log)
    s.check("Waiting for another setup to end" in waited and not any(l.startswith("Package:") for l in waited),
            "the second setup logs its wait and reads nothing meanwhile", repr(waited))
    s.check(second_setup.poll() is None, "the second setup keeps waiting while the wizard runs")

    wiz.press(NEXT, page_after="folder")
    wiz.press(NEXT, page_after="summary")
    wiz.press(INSTALL)
    wiz.wait_page("finish", timeout=300)
    wiz.press(DONE)
    s.equal(s.wait_exit(60), 0, "exit code of the wizard")

    seen, pages, _ = watch(s, second_setup, 300, exclude={pid_a}, caption=caption_of(second))
    s.equal(second_setup.wait(30), 0, "exit code of the silent setup")
    allowed = {("TolqApplication", "Setup"), ("TolqWindow", "SetupProgram"), ("TolqWindow", caption_of(second))}
    # An empty text is one that could not be read (the program busy between
    # two pumps of its messages); every window of ours has a caption.
    readable = {key for key in seen if key[1]}
    s.check(readable <= allowed, "the silent setup shows only its oval window and the wizard window", repr(seen))
    s.check(("TolqWindow", caption_of(second)) in seen, "the silent setup's progress was seen", repr(seen))
    s.equal(pages, ["install"], "the silent setup's wizard shows only the install page")

    folder_a = program_files(s) + first + "\\"
    folder_b = program_files(s) + second + "\\"
    installed_files(s, folder_a, files_a)
    installed_files(s, folder_b, files_b)
    check_registration(s, second, folder_b, links=0)
    links = [p for p in s.new_paths() if p.lower().endswith(".lnk")]
    s.equal(links, [], "/NOICONS: no link anywhere")
    lines = read_log(s, log)
    check_log_files(s, lines, folder_b, files_b)
    s.check(lines.index("Waiting for another setup to end") < next(
        (i for i, l in enumerate(lines) if l.startswith("Package:")), -1), "the log: the wait, then the package")
    s.equal(s.tolq_files(), [], "the temporary folder TOLQ is left empty")


def scenario_damaged_very_silent(s):
    """/VERYSILENT on a damaged package: exit 1, no window, the reason in the log."""
    from run_e2e import corrupt_program
    program = corrupt_program(s)
    log = "C:\\Журнал поврежденного пакета.txt"
    s.process = s.launch_command_line(program, f'/VERYSILENT /LOG="{log}"')
    seen, _, polls = watch(s, s.process, START_TIMEOUT + 60)
    s.equal(s.wait_exit(30), 1, "exit code for a damaged package")
    s.check(polls >= 1, "the window list was read while the program ran", f"{polls} polls found it")
    s.equal(seen, [], "no window of the setup program was ever visible (not even the error box)")
    lines = read_log(s, log)
    for line in ("The package cannot be read: the file archive is damaged",
                 "Message: Ошибка: Данные повреждены или отсутствуют!"):
        s.check(line in lines, f"the log says: {line}", repr(lines))
    s.check(bool(lines) and lines[-1].startswith("Setup ended: exit code 1, "), "the log ends with exit code 1")
    s.equal([p for p in s.new_paths() if not p.startswith("Журнал")], [], "nothing installed in drive_c")


def scenario_lzma_very_silent(s):
    """/VERYSILENT on an LZMA package (preset 9): exit 0, every file byte-equal."""
    from run_e2e import build_package
    files = dict(many_files(40))
    files["payload/noise.bin"] = os.urandom(1024 * 1024)
    files["payload/text.txt"] = ("строка текста, которая хорошо сжимается\r\n" * 40000).encode("cp1251")
    manifest = ("[Setup]\nProgramName = E2E LZMA\nCompression = lzma\n\n"
                "[Files]\nSource = payload\n")
    program = build_package(s.suite, s.root / "pkg", manifest, files)
    folder = "C:\\LZMA установка"
    s.process = s.launch_command_line(program, f'/VERYSILENT /DIR="{folder}"')
    s.equal(s.wait_exit(START_TIMEOUT + 120), 0, "exit code of the silent LZMA install")
    target = s.host_path(folder)
    for relative, content in files.items():
        path = target / relative[len("payload/"):]
        s.check(path.is_file() and path.read_bytes() == content, f"{relative} installed byte for byte")
    s.equal(s.tolq_files(), [], "the temporary folder TOLQ is left empty")


def scenario_unknown_option(s):
    """An unknown option: the option list with a line naming it, OK ends with
    exit code 1, before anything is extracted."""
    from run_e2e import small_package
    program = small_package(s.suite, s, size=1000)
    s.process = s.launch_command_line(program, "/SILENT /BOGUS")
    wins, box = s.wait_top_in_list(BAD_OPTION_CAPTION, timeout=START_TIMEOUT)
    s.screenshot("option-list")
    s.equal(box["class"], "#32770", "the list is a message box")
    message = wins.by_id(box, 65535)
    text = message["text"] if message else ""
    s.check(text.startswith("Неверный параметр: /BOGUS\r\n"), "the first line names the bad option", repr(text))
    for option in ("/SILENT", "/VERYSILENT", "/SUPPRESSMSGBOXES", '/DIR="', '/GROUP="', "/NOICONS", "/LOG",
                   "/NORESTART", "/HELP"):
        s.check(option in text, f"the list names {option}")
    others = [(w["class"], w["text"]) for w in wins if w["depth"] == 0 and w["pid"] == box["pid"] and w["visible"]
              and w is not box]
    s.equal(others, [], "no other window of the program is visible (no oval window)")
    s.click(wins.by_id(box, IDOK))
    s.equal(s.wait_exit(30), 1, "exit code after a bad option")
    s.equal(s.new_paths(), [], "nothing installed in drive_c")
    s.equal(s.tolq_files(), None, "the temporary folder TOLQ is not even made")


SCENARIOS = [
    ("unattended-very-silent", scenario_very_silent),
    ("unattended-silent-beside-wizard", scenario_silent_beside_wizard),
    ("unattended-damaged-package", scenario_damaged_very_silent),
    ("unattended-unknown-option", scenario_unknown_option),
    ("unattended-lzma-very-silent", scenario_lzma_very_silent),
]
