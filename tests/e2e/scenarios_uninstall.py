"""Uninstaller scenarios: a package installed with the wizard, then removed by
the real uninstaller, started as Windows starts it (the quoted
"UninstallString" of the uninstall key, read from the registry's 32-bit view),
answered with real clicks, and checked from outside: drive_c and the registry
(HKLM\\Software in the program's view, HKCU\\Software) against what they were
before the installation.

The uninstaller hands its work to a copy of itself in the temporary folder,
so every start costs two program starts (20 to 40 s each under qemu); the
scenarios keep the number of installations and starts down.
"""
import shutil
import subprocess
import time
from pathlib import Path

import scenarios_wizard as wizard
from driver import START_TIMEOUT

SAMPLE = Path(__file__).resolve().parents[2] / "examples" / "sample"
NAME = "E2E Удаление"
CAPTION = f"Удаление {NAME}"
UNINSTALL_KEY = f"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{NAME} 1.0"
YES, NO, DONE = "Да", "Нет", "Готово"
DATA_BOX = "Удалить также данные и настройки программы:"
STATUS = "Статус:"
CLOSING = "Спасибо, что пользовались программой."
MESSAGE_CAPTION = "Удаление программы"
PENDING_KEY = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager"
# Wine's own state of the running session, gone when its server stops.
WINE_SESSION_KEY = "HKEY_CURRENT_USER\\Software\\Wine\\Temporary System Parameters"
IDOK = 1

QUESTION = (f'Программа удаления удалит "{NAME}" и все ее компоненты с Вашего компьютера: установленные файлы, '
            'ярлыки и записи в реестре.\r\n\r\n'
            f'Мы настоятельно рекомендуем, чтобы Вы закрыли программу "{NAME}" прежде, чем продолжить.\r\n\r\n'
            'Нажмите кнопку "Да" для удаления, или "Нет" для выхода.')
REMOVED = f'Программа "{NAME}" успешно удалена с Вашего компьютера.'
AT_RESTART = f'Программа "{NAME}" удалена. Эти элементы будут удалены при перезагрузке компьютера:'
IN_USE = "файл занят другой программой, он будет удален при перезагрузке компьютера"
RESTART_NOTE = "Чтобы завершить удаление, перезагрузите компьютер."


# --- the package and its installation -------------------------------------------

def package(s, extra_setup=(), options=(), files_added=None):
    """The wizard's full payload without an Uninstall.exe of its own (setup-pack
    adds ours), a pre-uninstall program that takes three seconds, a data folder
    offered for removal, a closing text."""
    files = wizard.payload(s)
    del files["payload/Uninstall.exe"]
    files["payload/tools/cleanup.exe"] = wizard.marker_bytes(s)
    files["top.bmp"] = (SAMPLE / "top.bmp").read_bytes()
    text = wizard.manifest(name=NAME, licence=False, finish=False, locations=("programs", "desktop"),
                           extra_setup="\n".join([
                               "TopImage = top.bmp", "TopImageLeft = 6", "TopImageTransparent = yes",
                               "UninstallAskData = yes", "UninstallDataPath = %PROGDR%\\logs",
                               "PreUninstallProgram = tools\\cleanup.exe --sleep=3",
                               f"UninstallFinishText = {CLOSING}", *extra_setup]))
    files.update(files_added or {})
    return wizard.build(s, text, files, options=options)


def install(s, program=None, first_page_shot=None):
    """Installs the package with the wizard; returns the installation folder."""
    program = program or package(s)
    wiz = wizard.Wizard(s, wizard.caption_of(NAME))
    s.start(program)
    s.wait_top(wiz.caption, timeout=START_TIMEOUT)
    if first_page_shot:
        s.screenshot(first_page_shot)
    wiz.press(wizard.NEXT, page_after="folder")
    folder = wiz.folder()
    wiz.press(wizard.NEXT, page_after="shortcuts")
    wiz.press(wizard.NEXT, page_after="summary")
    wizard.install_and_finish(s, wiz)
    wiz.press(wizard.DONE)
    s.require(s.wait_exit(60) == 0, "the installation completes")
    return folder if folder.endswith("\\") else folder + "\\"


def registry_view(s):
    return "32" if s.suite.flavour.arch == "win32" else "64"


def state(s):
    """drive_c (as Scenario.snapshot lists it) and the two registry trees."""
    return s.snapshot(), {"HKLM\\Software": s.reg_tree("HKLM\\Software", view=registry_view(s)),
                          "HKCU\\Software": s.reg_tree("HKCU\\Software")}


def differences(before, after):
    """What changed between two states, one line each."""
    lines = [f"+ {p}" for p in sorted(after[0] - before[0])] + [f"- {p}" for p in sorted(before[0] - after[0])]
    for root in before[1]:
        old, new = ({k: v for k, v in (tree or {}).items() if not k.startswith(WINE_SESSION_KEY)}
                    for tree in (before[1][root], after[1][root]))
        lines += [f"+ [{k}]" for k in new if k not in old] + [f"- [{k}]" for k in old if k not in new]
        for key in old:
            if key in new and old[key] != new[key]:
                lines.append(f"~ [{key}] {sorted(set(old[key].items()) ^ set(new[key].items()))!r}")
    return lines


def same_state(s, before, after, what, allowed=()):
    """Checks that nothing changed but the paths in `allowed` (drive_c relative)."""
    changes = [line for line in differences(before, after) if line[2:] not in allowed]
    s.check(not changes, what, "; ".join(changes[:12]))


# --- the uninstaller --------------------------------------------------------------

def uninstall_command(s):
    """The uninstaller's path, from the quoted UninstallString."""
    values = s.reg_values(UNINSTALL_KEY, view=registry_view(s)) or {}
    command = values.get("UninstallString", ("", ""))[1]
    s.require(len(command) > 2 and command[0] == '"' and command[-1] == '"',
              "the uninstall key holds a quoted UninstallString", repr(command))
    return command[1:-1]


def start(s, path, *args):
    """Starts a program by its Windows path, from outside its folder, as the
    system's list of programs does."""
    s.process = subprocess.Popen([*s.suite.flavour.program_command, path, *args], env=s.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=str(s.root))
    s.exit_code = None


def window(s, texts_wanted=(), timeout=START_TIMEOUT):
    """Waits for the uninstaller's window showing every text of `texts_wanted`."""
    def ready(wins):
        top = wins.top(CAPTION)
        if top and all(any(t.startswith(w) for t in wins.texts(top)) for w in texts_wanted):
            return wins, top
        return None
    return s.wait_for(ready, f'the window "{CAPTION}" shows {list(texts_wanted)!r}', timeout, allow_exit=True)


def click(s, text):
    wins, top = window(s, [text], timeout=30)
    s.click(wins.control(top, text, cls="Button"))


def all_ended(s):
    """Waits until every program of the prefix has ended (the copy too)."""
    s.suite.wait_server(s.env)


def visible_windows(s):
    return [(w["class"], w["text"]) for w in s.windows() if w["depth"] == 0 and w["visible"] and w["w"] > 1]


def pending_removals(s):
    """PendingFileRenameOperations: the files to remove at the next restart."""
    values = s.reg_values(PENDING_KEY) or {}
    kind, data = values.get("PendingFileRenameOperations", ("", b""))
    return [p for p in data.decode("utf-16-le", "replace").split("\0") if p] if data else []


def second_run(s, saved, folder, very_silent):
    """The uninstaller started again where everything is gone: it says so (or,
    with /VERYSILENT, shows nothing), removes nothing, exits with 1; no error
    box of Windows."""
    host = s.host_path(folder)
    host.mkdir(parents=True, exist_ok=True)
    shutil.copy(saved, host / "Uninstall.exe")
    before = s.snapshot()
    start(s, folder + "Uninstall.exe", *(["/VERYSILENT"] if very_silent else []))
    if very_silent:
        seen = []
        while s.running():
            seen += visible_windows(s)
            time.sleep(0.2)
        s.equal(seen, [], "second run: no window with /VERYSILENT")
    else:
        wins = s.wait_for(lambda w: w if w.top(MESSAGE_CAPTION) else None, "second run: a message says so",
                          timeout=START_TIMEOUT, allow_exit=True)
        box = wins.top(MESSAGE_CAPTION)
        s.screenshot("second-run")
        text = wins.by_id(box, 65535)
        s.equal(text["text"] if text else None,
                f"Сведения об установке (Uninstall.ini) в папке\r\n{folder.rstrip(chr(92))}\r\nне найдены.\r\n\r\n"
                "Программа уже удалена: удалять нечего.", "second run: the message")
        others = [w for w in visible_windows(s) if w[1] != MESSAGE_CAPTION]
        s.equal(others, [], "second run: no other window (no error box of Windows)")
        s.click(wins.by_id(box, IDOK))
    s.equal(s.wait_exit(120), 1, "second run: exit code 1, nothing to remove")
    s.equal(sorted(s.snapshot() ^ before), [], "second run: nothing removed")
    (host / "Uninstall.exe").unlink()
    if not any(host.iterdir()):
        host.rmdir()


# --- scenarios --------------------------------------------------------------------

def scenario_no_then_yes(s):
    """Нет leaves everything (exit 2); Да with the data box ticked removes the
    installation, runs the pre-uninstall program first, keeps the user's own
    file with its folder, and leaves drive_c and the registry as they were."""
    before = state(s)
    folder = install(s)
    host = s.host_path(folder)
    (host / "notes.txt").write_text("Мои заметки", encoding="utf-8")
    (host / "logs").mkdir()
    (host / "logs" / "today.log").write_text("log", encoding="utf-8")
    installed = state(s)
    uninstaller = uninstall_command(s)
    s.equal(uninstaller, folder + "Uninstall.exe", "UninstallString names the installed uninstaller")

    start(s, uninstaller)
    wins, top = window(s, [QUESTION[:40]])
    s.screenshot("question")
    texts = wins.texts(top)
    s.check(QUESTION in texts, "question page: the question", repr(texts))
    box = wins.control(top, DATA_BOX, cls="Button")
    s.check(box is not None and box["checked"] == 0, "question page: the data box is offered, unticked")
    s.check(folder + "logs" in texts, "question page: the data folder is named", repr(texts))
    s.check(wins.control(top, YES, cls="Button") is not None, "question page: Да")
    click(s, NO)
    s.equal(s.wait_exit(START_TIMEOUT), 2, "exit code after Нет")
    all_ended(s)
    same_state(s, installed, state(s), "Нет changes nothing")
    s.equal(s.markers("cleanup.exe"), [], "Нет runs no pre-uninstall program")

    start(s, uninstaller)
    wins, top = window(s, [QUESTION[:40]])
    s.click(wins.control(top, DATA_BOX, cls="Button"))
    click(s, YES)
    wins, top = window(s, [STATUS], timeout=60)
    s.screenshot("progress")
    s.check(any(t.startswith("Подождите, пока программа удалит") for t in wins.texts(top)),
            "progress page: its text", repr(wins.texts(top)))
    wins, top = window(s, [REMOVED], timeout=120)
    s.screenshot("final")
    texts = wins.texts(top)
    note = [t for t in texts if CLOSING in t]
    s.check(bool(note) and f"Папка {folder.rstrip(chr(92))} не удалена" in note[0],
            "final page: the kept folder and the closing text", repr(texts))
    s.equal(s.wait_exit(60), 0, "exit code after Да")
    click(s, DONE)
    all_ended(s)
    s.check(any("--sleep=3" in line for line in s.markers("cleanup.exe")), "the pre-uninstall program ran")
    relative = str(host.relative_to(s.prefix / "drive_c"))
    same_state(s, before, state(s), "drive_c and the registry are as before the installation",
               allowed=(relative, relative + "/notes.txt"))
    s.equal((host / "notes.txt").read_text(encoding="utf-8") if (host / "notes.txt").exists() else None,
            "Мои заметки", "the user's own file stays")


def scenario_very_silent(s):
    """The entry's QuietUninstallString, run as written, removes everything
    with no window ever (exit 0); a second run finds nothing (exit 1),
    silently too."""
    before = state(s)
    folder = install(s)
    uninstaller = uninstall_command(s)
    saved = s.root / "Uninstall.exe"
    shutil.copy(s.host_path(uninstaller), saved)
    quiet = (s.reg_values(UNINSTALL_KEY, view=registry_view(s)) or {}).get("QuietUninstallString", ("", ""))[1]
    s.require(quiet == f'"{uninstaller}" /VERYSILENT', "the entry's QuietUninstallString: the quoted uninstaller "
              "with /VERYSILENT", repr(quiet))
    s.equal(visible_windows(s), [], "no window before the uninstaller")
    s.process = s.launch_windows_command_line(quiet)
    s.exit_code = None
    seen = []
    while s.running():
        seen += visible_windows(s)
        time.sleep(0.2)
    s.equal(sorted(set(seen)), [], "no window during the run")
    s.equal(s.wait_exit(10), 0, "exit code with /VERYSILENT")
    all_ended(s)
    same_state(s, before, state(s), "drive_c and the registry are as before the installation")
    s.check(any("--sleep=3" in line for line in s.markers("cleanup.exe")), "the pre-uninstall program ran")
    second_run(s, saved, folder, very_silent=True)


def scenario_file_in_use(s):
    """A file that a running program holds open is reported and marked for
    removal at the restart (exit 4); the restart completes the removal. A
    second run finds nothing and says so (exit 1), without an error box."""
    folder = install(s)
    held = folder + "data\\numbers.bin"
    uninstaller = uninstall_command(s)
    saved = s.root / "Uninstall.exe"
    shutil.copy(s.host_path(uninstaller), saved)
    holder = subprocess.Popen([s.suite.flavour.helper, "C:\\e2e\\marker.exe", f"--hold={held}"], env=s.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=str(s.root))
    try:
        s.require(bool(s.wait_marker("marker.exe")), "the holding program runs")
        time.sleep(1)
        start(s, uninstaller)
        window(s, [QUESTION[:40]])
        click(s, YES)
        wins, top = window(s, [AT_RESTART], timeout=180)
        s.screenshot("final-in-use")
        texts = wins.texts(top)
        s.check(f"{held} - {IN_USE}" in "\n".join(texts), "final page: the held file and why", repr(texts))
        s.check(any(t.startswith(RESTART_NOTE) for t in texts), "final page: the restart note", repr(texts))
        s.equal(s.wait_exit(60), 4, "exit code with a file in use")
        click(s, DONE)
        s.check(s.host_path(held).is_file(), "the held file is still there")
        s.check(not s.host_path(folder + "app.exe").exists(), "the other files are gone")
        pending = pending_removals(s)
        s.check(any(p.lower().endswith(held.lower()) for p in pending), "the held file is marked for the restart",
                repr(pending))
        second_run(s, saved, folder, very_silent=False)
    finally:
        holder.kill()
        holder.wait(30)
    # Wine carries out the marked removals when its server starts afresh, as
    # Windows does when it starts.
    subprocess.run([s.suite.flavour.server, "-k"], env=s.env, timeout=60)
    all_ended(s)
    s.equal(pending_removals(s), [], "after the restart nothing is pending")
    s.check(not s.host_path(held).exists(), "after the restart the held file is gone")
    s.check(not s.host_path(folder).exists(), "after the restart the installation folder is gone")


def signed_identity_package(s):
    """The package with the sample's icon and version keys, signed by
    osslsigncode with a throwaway certificate made by openssl."""
    key, cert = s.root / "key.pem", s.root / "cert.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key), "-out",
                    str(cert), "-days", "2", "-subj", "/CN=TOLQ e2e"], check=True, capture_output=True, timeout=120)
    sign = f"osslsigncode sign -certs '{cert}' -key '{key}' -in {{in}} -out {{out}}"
    program = package(s, extra_setup=["SetupIcon = app.ico", "ProductVersion = 3.2.1", "Publisher = ООО «Проверка»",
                                      "Copyright = © Проверка"],
                      files_added={"app.ico": (SAMPLE / "app.ico").read_bytes()}, options=["--sign-command", sign])
    return program, cert


def scenario_identity_signed(s):
    """A signed package with the author's icon and version: the signature
    verifies, the version information reads back, the wizard installs it, the
    entry holds InstallDate (the local day) and the version, and the wizard's
    and the uninstaller's windows show the author's icon (screenshots
    wizard-icon and uninstaller-icon)."""
    program, cert = signed_identity_package(s)
    verified = subprocess.run(["osslsigncode", "verify", "-CAfile", str(cert), "-in", str(program)],
                              capture_output=True, timeout=120)
    s.equal(verified.returncode, 0, "osslsigncode verify passes on the signed program")
    inspected = subprocess.run([str(s.suite.tools["setup_pack"]), "inspect", str(program)], capture_output=True,
                               timeout=120).stdout.decode("utf-8", "replace")
    for line in ("icon       16x16 32-bit, 32x32 32-bit, 48x48 32-bit, 256x256 32-bit PNG",
                 "version    3.2.1.0", "  ProductVersion    3.2.1", f"  ProductName       {NAME}",
                 "  LegalCopyright    © Проверка", "signature  a certificate table of "):
        s.check(line in inspected, f"inspect: {line.strip()}", inspected[:600])
    days = {time.strftime("%Y%m%d")}
    folder = install(s, program, first_page_shot="wizard-icon")
    days.add(time.strftime("%Y%m%d"))
    values = s.reg_values(UNINSTALL_KEY, view=registry_view(s)) or {}
    s.check(values.get("InstallDate", ("", ""))[0] == "sz" and values.get("InstallDate", ("", ""))[1] in days,
            "the entry's InstallDate is the day of the installation, YYYYMMDD", repr(values.get("InstallDate")))
    s.equal(values.get("DisplayVersion"), ("sz", "3.2.1"), "the entry's DisplayVersion")
    uninstaller = uninstall_command(s)
    s.equal(uninstaller, folder + "Uninstall.exe", "UninstallString names the installed uninstaller")
    start(s, uninstaller)
    window(s, [QUESTION[:40]])
    s.screenshot("uninstaller-icon")
    click(s, NO)
    s.equal(s.wait_exit(START_TIMEOUT), 2, "exit code after Нет")
    all_ended(s)


SCENARIOS = [
    ("uninstall-no-then-yes", scenario_no_then_yes),
    ("uninstall-very-silent", scenario_very_silent),
    ("uninstall-file-in-use", scenario_file_in_use),
    ("uninstall-identity-signed", scenario_identity_signed),
]
