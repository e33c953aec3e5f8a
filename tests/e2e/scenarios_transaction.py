"""The installation as a transaction, on the real program under Wine: an
upgrade that fails part way, one killed in the middle of its file loop, a
file that another program holds open, and a drive without room.

Each scenario installs version 1 of a program first and keeps what that left
(the folder's files byte for byte, the program's registry values and its
uninstall entry), so that it can tell that a failed version 2 left exactly
that behind.
"""
import os
import signal
import subprocess
import time
from pathlib import Path

from driver import START_TIMEOUT, Skip, log
from scenarios_unattended import program_files, read_log
from scenarios_wizard import CANCEL, IDOK, IDYES, NEXT, Wizard, caption_of, replace_text, wait_question

NAME = "E2E Транзакция"
VALUES_KEY = "HKCU\\Software\\E2E\\Транзакция"
IN_USE_CAPTION = "Файл используется"
NO_ROOM_CAPTION = "Недостаточно места на диске"
IDRETRY, IDCANCEL = 4, 2

VERSION_1 = {
    "payload/app.txt": b"version one\r\n",
    "payload/sub/data.bin": bytes(range(256)) * 40,
    "payload/sub/old-only.txt": b"only in version one",
}


def version_2(extra=None):
    files = {
        "payload/app.txt": b"version two, longer\r\n",
        "payload/sub/data.bin": bytes(reversed(range(256))) * 41,
        "payload/new/added.txt": b"new in version two",
        "payload/zz-last.txt": b"the last file of version two",
    }
    files.update(extra or {})
    return files


def manifest(version, name=NAME):
    return "\n".join([
        "[Setup]", f"ProgramName = {name}", f"UninstallName = {name}", "Compression = 9",
        "[Files]", "Source = payload",
        "[Registry]", "Root = HKCU", f"Key = {VALUES_KEY[5:]}", "Name = Version", f"Value = {version}",
        "Type = String",
        "[Registry]", "Root = HKCU", f"Key = {VALUES_KEY[5:]}\\{version}", "Name = Installed", "Value = 1",
        "Type = DWORD",
    ]) + "\n"


def build_version(s, label, version, files, name=NAME):
    from run_e2e import build_package
    return build_package(s.suite, s.root / label, manifest(version, name), files, name=f"{label}.exe")


def run_unattended(s, program, options, timeout=START_TIMEOUT + 240):
    s.process = s.launch_command_line(program, options)
    return s.wait_exit(timeout)


def folder_of(s, name=NAME):
    return program_files(s) + name


def tree(s, folder):
    """Every file and folder below `folder` with its bytes (None for a folder)."""
    base = s.host_path(folder)
    if not base.is_dir():
        return None
    return {str(p.relative_to(base)): (None if p.is_dir() else p.read_bytes()) for p in sorted(base.rglob("*"))}


def registry_state(s, name=NAME):
    return (s.reg_tree(VALUES_KEY),
            s.reg_values(f"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{name}", view="32"))


def install_version_1(s):
    program = build_version(s, "v1", "1", VERSION_1)
    s.equal(run_unattended(s, program, f'/VERYSILENT /DIR="{folder_of(s)}"'), 0, "version 1 installs")
    state = tree(s, folder_of(s))
    s.require(state is not None and state.get("app.txt") == VERSION_1["payload/app.txt"], "version 1 is in place")
    return state


def check_as_before(s, files, registry, what):
    after = tree(s, folder_of(s))
    if not s.equal(sorted((after or {}).keys()), sorted(files.keys()), f"{what}: the same files and folders"):
        return
    changed = [path for path, data in files.items() if after[path] != data]
    s.equal(changed, [], f"{what}: every file byte for byte as before")
    s.equal(registry_state(s), registry, f"{what}: the program's registry values and uninstall entry as before")


def tolq_empty(s, what):
    s.equal(s.tolq_files() or [], [], f"{what}: no journal, nothing aside and no temporary file left in TOLQ")


# --- a failed upgrade ------------------------------------------------------------

def scenario_failed_upgrade(s):
    """Version 2's last file cannot be written (a folder stands where it
    goes): exit 4, the message says the changes are undone, and version 1 is
    back byte for byte with its registry values."""
    install_version_1(s)
    blocked = s.host_path(folder_of(s)) / "zz-last.txt"
    blocked.mkdir()
    files, registry = tree(s, folder_of(s)), registry_state(s)
    program = build_version(s, "v2", "2", version_2())
    log_path = "C:\\upgrade.txt"
    code = run_unattended(s, program, f'/VERYSILENT /DIR="{folder_of(s)}" /LOG="{log_path}"')
    s.equal(code, 4, "exit code of the failed upgrade")
    check_as_before(s, files, registry, "after the failed upgrade")
    lines = read_log(s, log_path)
    target = folder_of(s) + "\\zz-last.txt"
    s.check(f"Message: Ошибка!: Невозможно создать файл: {target} Продолжение инсталляции невозможно! "
            "Все изменения, внесённые установкой, будут отменены." in lines,
            "the log has the failure message, with the changes to be undone", repr(lines[-8:]))
    s.check("Changes undone, 0 could not be undone" in lines, "the log says that every change was undone",
            repr(lines[-8:]))
    tolq_empty(s, "after the failed upgrade")


# --- a killed upgrade --------------------------------------------------------------

def setup_processes(s, program_name):
    """The Unix processes of this scenario's prefix that run the Windows
    program `program_name` (other scenarios may run one of that name at the
    same time, in their own prefixes)."""
    pids = []
    prefix = f"WINEPREFIX={s.prefix}".encode()
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            line = (entry / "cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
            environment = (entry / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if program_name in line and "wininfo" not in line and prefix in environment:
            pids.append(int(entry.name))
    return pids


def scenario_killed_upgrade(s):
    """Version 2 is killed (SIGKILL) in the middle of its file loop; the next
    setup program started (another program's) undoes it first: no file of
    version 2 is left, version 1 is intact, then it installs its own."""
    install_version_1(s)
    files, registry = tree(s, folder_of(s)), registry_state(s)
    many = {f"payload/many/file{i:04d}.txt": f"file {i}\r\n".encode() for i in range(3000)}
    program = build_version(s, "v2", "2", version_2(many))
    s.process = s.launch_command_line(program, f'/VERYSILENT /DIR="{folder_of(s)}"')
    written = s.host_path(folder_of(s)) / "many"
    deadline = time.time() + START_TIMEOUT + 120
    while not (written.is_dir() and len(list(written.iterdir())) >= 300):
        s.require(time.time() < deadline and s.process.poll() is None, "version 2 is seen writing its files")
        time.sleep(0.2)
    pids = setup_processes(s, "v2.exe")
    s.require(bool(pids), "the process of version 2 is found")
    for pid in pids:
        os.kill(pid, signal.SIGKILL)
    s.process.wait(60)
    count = len(list(written.iterdir()))
    log(f"    killed version 2 after {count} of its 3000 files")
    s.check(0 < count < 3000, "version 2 was killed in the middle of its file loop", f"{count} files written")
    journals = [name for name in (s.tolq_files() or []) if name.startswith("Journal-")]
    s.equal(len(journals), 1, "the killed run left its journal")

    other = build_version(s, "other", "1", {"payload/other.txt": b"another program"}, name="E2E Другая")
    log_path = "C:\\recovery.txt"
    code = run_unattended(s, other, f'/VERYSILENT /DIR="{folder_of(s, "E2E Другая")}" /LOG="{log_path}"')
    s.equal(code, 0, "the next setup program completes its own installation")
    check_as_before(s, files, registry, "after the next setup")
    lines = read_log(s, log_path)
    s.check(any(line.startswith("Unfinished installation undone: ") and line.endswith(", 0 changes could not be "
                                                                                        "undone") for line in lines),
            "the next setup's log says it undid the killed run", repr(lines[:8]))
    other_files = tree(s, folder_of(s, "E2E Другая")) or {}
    s.equal(other_files.get("other.txt"), b"another program", "the next setup installed its own program")
    tolq_empty(s, "after the next setup")


# --- a file in use -------------------------------------------------------------------

def hold_file(s, windows_path):
    """A program (the marker, x86-64) that holds the file open without sharing it."""
    holder = subprocess.Popen([s.suite.flavour.helper, "C:\\e2e\\marker.exe", f"--hold={windows_path}"],
                              env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(3)
    s.require(holder.poll() is None, "the holding program runs")
    return holder


def in_use_box(s, target):
    wins = s.wait_for(lambda w: w if w.top(IN_USE_CAPTION, cls="#32770") else None,
                      f'the box "{IN_USE_CAPTION}" appears', timeout=START_TIMEOUT + 120)
    box = wins.top(IN_USE_CAPTION, cls="#32770")
    s.screenshot("file-in-use")
    text = wins.by_id(box, 65535)
    s.equal(text["text"] if text else None,
            f"Файл используется другой программой: {target}\r\n\r\nЗакройте эту программу и нажмите «Повтор» "
            "или нажмите «Отмена», чтобы отменить установку.", "the box names the file in use")
    return wins, box


def scenario_file_in_use(answer):
    def run(s):
        install_version_1(s)
        files, registry = tree(s, folder_of(s)), registry_state(s)
        target = folder_of(s) + "\\sub\\data.bin"
        holder = hold_file(s, target)
        try:
            program = build_version(s, "v2", "2", version_2())
            s.process = s.launch_command_line(program, f'/SILENT /DIR="{folder_of(s)}"')
            wins, box = in_use_box(s, target)
            if answer == IDRETRY:
                holder.kill()
                holder.wait(30)
                time.sleep(2)
            s.click(wins.by_id(box, answer))
            code = s.wait_exit(120)
        finally:
            if holder.poll() is None:
                holder.kill()
        if answer == IDRETRY:
            s.equal(code, 0, "Retry, once the file is free, completes the installation")
            after = tree(s, folder_of(s)) or {}
            s.equal(after.get("sub/data.bin"), version_2()["payload/sub/data.bin"], "the file in use was replaced")
            s.equal(after.get("zz-last.txt"), version_2()["payload/zz-last.txt"], "the files after it were written")
        else:
            s.equal(code, 4, "Cancel ends with exit code 4")
            check_as_before(s, files, registry, "after Cancel")
        tolq_empty(s, "at the end")
    return run


# --- a drive without room ---------------------------------------------------------------

def scenario_no_room(s):
    """A 1 MB drive E: (a small tmpfs mapped into the prefix): the folder page
    shows the room the program needs; Next with E:\\Tool names the drive, the
    room needed and the room free, and the wizard stays on the folder page;
    nothing is written there."""
    small = s.root / "small-drive"
    small.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", str(small)],
                      capture_output=True).returncode != 0:
        raise Skip(f"{s.name}: cannot mount a small tmpfs here (needs root)")
    try:
        (s.prefix / "dosdevices" / "e:").symlink_to(small)
        files = {"payload/big.bin": os.urandom(3 << 20)}
        from run_e2e import build_package
        program = build_package(s.suite, s.root / "pkg", manifest("1"), files)
        wiz = Wizard(s, caption_of(NAME))
        s.start(program)
        s.wait_top(wiz.caption, timeout=START_TIMEOUT)
        wiz.press(NEXT, page_after="folder")
        wins, top = wiz.settled(lambda w, t: any(x.startswith("Требуется на диске: ") for x in w.texts(t)))
        room = [x for x in wins.texts(top) if x.startswith("Требуется на диске: ")]
        # 3 MB of the file, our Uninstall.exe, Uninstall.ini and its picture.
        s.equal(room, ["Требуется на диске: 3,1 МБ"], "the folder page shows the room the program needs")
        replace_text(s, wiz, wiz.box("folder", holds_path=True), "E:\\Tool")
        wiz.press(NEXT)
        wins = s.wait_for(lambda w: w if w.top(NO_ROOM_CAPTION, cls="#32770") else None,
                          f'the box "{NO_ROOM_CAPTION}" appears', timeout=60)
        box = wins.top(NO_ROOM_CAPTION, cls="#32770")
        s.screenshot("no-room")
        text = (wins.by_id(box, 65535) or {}).get("text", "")
        s.check(text.startswith("Недостаточно места на диске E:\\\r\nТребуется: 3,1 МБ, свободно: 1,0 МБ\r\n"),
                "the box names the drive, the room needed and the room free", repr(text))
        s.click(wins.by_id(box, IDOK))
        time.sleep(1)
        wins, top = wiz.state()
        s.equal(wiz.page_of(wins, top), "folder", "the wizard stays on the folder page")
        wiz.press(CANCEL)
        wait_question(s, wiz, IDYES)
        s.equal(s.wait_exit(30), 2, "exit code after leaving")
        s.equal(sorted(p.name for p in small.iterdir()), [], "nothing was written on the small drive")
    finally:
        subprocess.run(["umount", "-l", str(small)], capture_output=True)


SCENARIOS = [
    ("failed-upgrade-undone", scenario_failed_upgrade),
    ("killed-upgrade-undone-by-next-setup", scenario_killed_upgrade),
    ("file-in-use-retry", scenario_file_in_use(IDRETRY)),
    ("file-in-use-cancel", scenario_file_in_use(IDCANCEL)),
    ("no-room-on-drive", scenario_no_room),
]
