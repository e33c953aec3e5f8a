"""Wizard scenarios: the real program walked page by page with mouse and keys.

Pages are recognised by the controls a user sees on them; buttons are pressed
with real clicks (or Enter/Escape where the scenario says so) at the
rectangles that wininfo reports.
"""
import os
import shutil
import subprocess
import time
from pathlib import Path

from driver import START_TIMEOUT, Skip, read_ini_cp1251

NEXT = "Далее ->"
BACK = "<- Назад"
CANCEL = "Отмена"
INSTALL = "Установить"
DONE = "Готово"
ACCEPT = "Принимаю"
DECLINE = "Не принимаю"
# The wizard's question; the background window's has its own spelling
# ("Прервать инсталяцию"), and both are kept as they are.
QUESTION_TITLE = "Прервать инсталляцию"
QUESTION_TEXT = ("Инсталляция не завершена. Если Вы выйдете, программа не будет\r\nинсталлирована.\r\n\r\n"
                 "Вы можете завершить инсталляцию позже.\r\n\r\nВыйти?")
WRITE_ERROR_CAPTION = "Ошибка!"
IDYES, IDNO, IDOK = 6, 7, 1

BANNERS = {
    "licence": ("Прочитайте лицензионное соглашение.", "Для продолжения установки необходимо принять его условия."),
    "folder": ("Выберите директорию для инсталляции.", "Установить данную программу в выбранную директорию?"),
    "shortcuts": ("Выберите программную группу и дополнительные ярлыки.", "Куда установить ярлыки программы?"),
    "summary": ("Все готово для начала инсталляции.", ""),
    "install": ("Идет процесс установки. Пожалуйста ждите...", ""),
}

# What only the given page shows.
PAGE_MARKS = [
    ("licence", lambda t: t == ACCEPT),
    ("folder", lambda t: t == "Директория установки:"),
    ("shortcuts", lambda t: t == "Дополнительные ярлыки:"),
    ("summary", lambda t: t.startswith('Нажмите кнопку "Установить"')),
    ("install", lambda t: t == "Статус:"),
    ("finish", lambda t: t.startswith("Установка программы ")),
    ("welcome", lambda t: t.startswith("Добро пожаловать в программу установки ")),
]


class Wizard:
    def __init__(self, s, caption):
        self.s = s
        self.caption = caption

    def state(self, timeout=10):
        """The window list and the wizard in it. One read can miss the wizard while the program is busy between two
        pumps of its messages (its caption then reads empty), so it is read again for up to `timeout` s."""
        return self.settled(lambda wins, top: True, timeout)

    def page_of(self, wins, top):
        if top is None:
            return None
        texts = wins.texts(top)
        for name, mark in PAGE_MARKS:
            if any(mark(t) for t in texts):
                return name
        return "unknown"

    def wait_page(self, page, timeout=60):
        def ready(wins):
            top = wins.top(self.caption)
            return (wins, top) if top and self.page_of(wins, top) == page else None
        return self.s.wait_for(ready, f'the wizard shows the {page} page', timeout)

    def wait_page_any(self, timeout=120):
        def ready(wins):
            top = wins.top(self.caption)
            return (wins, top) if top and self.page_of(wins, top) not in (None, "unknown") else None
        return self.s.wait_for(ready, "the wizard shows a page", timeout)

    def wait_change(self, page, timeout=300):
        def moved(wins):
            top = wins.top(self.caption)
            return (wins, top) if top is None or self.page_of(wins, top) != page else None
        return self.s.wait_for(moved, f"the wizard leaves the {page} page", timeout, allow_exit=True)

    def box(self, page, holds_path=False, timeout=30):
        """The first visible edit box of `page` (with holds_path, the one showing a path), waited for: the
        window list is read one window at a time while the program runs, so a list taken as a page is
        being shown can hold the page's label and not yet its box."""
        def found(wins):
            top = wins.top(self.caption)
            if not top or self.page_of(wins, top) != page:
                return None
            boxes = [w for w in wins.children(top, True)
                     if w["class"] == "Edit" and (not holds_path or ":\\" in w["text"])]
            return boxes[0] if boxes else None
        return self.s.wait_for(found, f"the {page} page shows its {'folder ' if holds_path else ''}box", timeout)

    def settled(self, holds, timeout=10):
        """The window list once `holds(wins, top)` is true of it, or the last one read after `timeout` s
        (for the caller's checks to report): a list read just after a click or a page change can be
        older than the click's effect."""
        deadline = time.time() + timeout
        while True:
            wins = self.s.windows()
            top = wins.top(self.caption)
            if (top is not None and holds(wins, top)) or time.time() > deadline:
                return wins, top
            time.sleep(0.2)

    def folder(self):
        """The folder the folder page shows."""
        return self.box("folder", holds_path=True)["text"]

    def button(self, wins, top, text):
        return wins.control(top, text, cls="Button")

    def press(self, text, page_after=None, timeout=60):
        # The button may be drawn enabled a moment after the page: waited for a little.
        wins, top = self.settled(lambda w, t: (b := self.button(w, t, text)) is not None and b["enabled"] == 1, 20)
        self.s.require(top is not None, "the wizard window is on screen")
        button = self.button(wins, top, text)
        self.s.require(button is not None, f'the button "{text}" is visible', "texts: %r" % wins.texts(top))
        self.s.require(button["enabled"] == 1, f'the button "{text}" is enabled')
        self.s.click(button)
        if page_after:
            return self.wait_page(page_after, timeout)
        return None

    def expect(self, page, back_enabled=None, next_text=NEXT, next_enabled=True):
        """Checks the page on screen, its banner and the button row."""
        wins, top = self.wait_page(page)
        s = self.s
        s.screenshot(page)
        texts = wins.texts(top)
        if page in BANNERS:
            title, subtitle = BANNERS[page]
            s.check(title in texts, f"{page} page: banner title \"{title}\"", "texts: %r" % texts[:12])
            if subtitle:
                s.check(subtitle in texts, f"{page} page: banner subtitle \"{subtitle}\"")
        if next_text is not None:
            nxt = wins.control(top, next_text, cls="Button")
            if s.check(nxt is not None, f'{page} page: the Next button reads "{next_text}"',
                       "buttons: %r" % [w["text"] for w in wins.children(top, True) if w["class"] == "Button"]):
                s.equal(nxt["enabled"] == 1, next_enabled, f"{page} page: Next enabled")
        if back_enabled is not None:
            back = wins.control(top, BACK, cls="Button")
            if s.check(back is not None, f"{page} page: the Back button is visible"):
                s.equal(back["enabled"] == 1, back_enabled, f"{page} page: Back enabled")
        return wins, top


def page_sequence(licence, shortcuts):
    return ["welcome"] + (["licence"] if licence else []) + ["folder"] + (["shortcuts"] if shortcuts else []) + \
        ["summary"]


# --- packages ----------------------------------------------------------------

def marker_bytes(s):
    return Path(s.suite.tools["marker"]).read_bytes()


def manifest(name="E2E Тест", licence=True, shortcuts=True, extra_setup="", compression=9,
             locations=("programs", "startmenu", "desktop", "quicklaunch"), finish=True, registry=True,
             background=False, files_section=None, extra_files=()):
    lines = ["[Setup]", f"ProgramName = {name}", f"CompanyName = ООО «Проверка»", f"Compression = {compression}",
             f"UninstallName = {name} 1.0"]
    if licence:
        lines.append("License = payload-licence.txt")
    if finish:
        lines += ["ProgramFile = app.exe", "ReadmeFile = readme.txt"]
    if background:
        lines += ["ShowBackground = yes", "ShowLabel1 = yes", "ShowLabel2 = yes", "Label2Text = Фон"]
    lines.append(extra_setup)
    lines += files_section or ["[Files]", "Source = payload"]
    lines += extra_files
    if registry:
        lines += ["[Registry]", "Root = HKCU", "Key = Software\\E2E\\Тест", "Name = Путь", "Value = %PROGDR%",
                  "Type = String",
                  "[Registry]", "Root = HKCU", "Key = Software\\E2E\\Тест", "Name = Count", "Value = 42",
                  "Type = DWORD",
                  "[Registry]", "Root = HKCU", "Key = Software\\E2E\\Тест", "Name = Blob", "Value = 01 0a ff",
                  "Type = Binary"]
    if shortcuts:
        for location in locations:
            lines += ["[Shortcut]", f"Location = {location}", f"Name = {name}", "Target = app.exe",
                      "Arguments = --from-link", "Description = Ярлык для проверки"]
    return "\n".join(lines) + "\n"


def payload(s):
    return {
        "payload/app.exe": marker_bytes(s),
        "payload/Uninstall.exe": marker_bytes(s),
        "payload/readme.txt": "Прочти меня\r\n".encode("cp1251"),
        "payload/Документы/Руководство.txt": "Руководство\r\n".encode("utf-8"),
        "payload/data/empty.bin": b"",
        "payload/data/numbers.bin": bytes(range(256)) * 300,
        "payload-licence.txt": "ЛИЦЕНЗИЯ\nТекст лицензии для проверки.\n".encode("utf-8"),
    }


def build(s, text, files=None, options=()):
    from run_e2e import build_package
    return build_package(s.suite, s.root / "pkg", text, files if files is not None else payload(s), options=options)


def caption_of(name):
    return f"Установка {name}"


def installed_files(s, folder_text, files):
    """Compares every payload file with its installed copy below the folder."""
    base = s.host_path(folder_text)
    for relative, content in files.items():
        if not relative.startswith("payload/"):
            continue
        path = base / relative[len("payload/"):]
        if s.check(path.is_file(), f"installed file {relative[8:]} exists", str(path)):
            s.check(path.read_bytes() == content, f"installed file {relative[8:]} has the source's bytes")


def enabled(wins, top, text):
    """The button's enabled flag (1 or 0); None when it is not on screen."""
    button = wins.control(top, text, cls="Button")
    return button["enabled"] if button is not None else None


def checked(wins, top, text):
    box = wins.control(top, text, cls="Button")
    return box is not None and box["checked"] == 1


SHORTCUT_BOXES = ("Пуск->Программы", "Пуск", "Рабочий стол", "Панель задач")


def check_all_shortcut_boxes(s, wiz):
    """Shortcut page: all four location boxes are offered and available; the
    unchecked ones (Start menu, quick launch) are checked by a click."""
    wins, top = wiz.settled(lambda w, t: all(wiz.button(w, t, c) for c in SHORTCUT_BOXES))
    for caption in SHORTCUT_BOXES:
        box = wins.control(top, caption, cls="Button")
        if not s.check(box is not None, f'shortcut page: the box "{caption}" is shown'):
            continue
        s.check(box["enabled"] == 1, f'shortcut page: the box "{caption}" is available')
        if box["checked"] != 1:
            s.click(box)
    wins, top = wiz.settled(lambda w, t: all(checked(w, t, c) for c in SHORTCUT_BOXES))
    for caption in SHORTCUT_BOXES:
        box = wins.control(top, caption, cls="Button")
        s.check(box is not None and box["checked"] == 1, f'shortcut page: a click checks "{caption}"')
    s.screenshot("shortcuts-all-checked")


def walk_to_summary(s, wiz, licence, shortcuts, all_links=False):
    """Welcome -> ... -> summary with the checks of every page; returns the folder text."""
    s.wait_top(wiz.caption, timeout=START_TIMEOUT)
    wiz.expect("welcome", back_enabled=False)
    folder = None
    pages = page_sequence(licence, shortcuts)
    for index, page in enumerate(pages[1:], start=1):
        wiz.press(NEXT, page_after=page)
        if page == "licence":
            wiz.expect("licence", back_enabled=False, next_enabled=False)
            wins, top = wiz.settled(lambda w, t: wiz.button(w, t, ACCEPT))
            s.click(wins.control(top, ACCEPT, cls="Button"))
            wins, top = wiz.settled(lambda w, t: enabled(w, t, NEXT) == 1)
            s.equal(enabled(wins, top, NEXT), 1, "licence: Принимаю enables Next")
            s.click(wins.control(top, DECLINE, cls="Button"))
            wins, top = wiz.settled(lambda w, t: enabled(w, t, NEXT) == 0)
            s.equal(enabled(wins, top, NEXT), 0, "licence: Не принимаю disables Next")
            s.click(wins.control(top, ACCEPT, cls="Button"))
        elif page == "summary":
            wins, top = wiz.expect("summary", back_enabled=True, next_text=INSTALL)
        else:
            wins, top = wiz.expect(page, back_enabled=index > 1)
            if page == "folder":
                folder = wiz.folder()
            if page == "shortcuts" and all_links:
                check_all_shortcut_boxes(s, wiz)
    return folder


def install_and_finish(s, wiz):
    wiz.press(INSTALL)
    s.screenshot("install")  # a small package may already be on its finish page
    wins, top = wiz.wait_page("finish", timeout=300)
    s.screenshot("finish")
    return wins, top


def walk_back(s, wiz, licence, shortcuts):
    """From the summary back to the first inner page, checking each page."""
    pages = page_sequence(licence, shortcuts)
    for index in range(len(pages) - 2, 0, -1):
        wiz.press(BACK, page_after=pages[index])
        wiz.expect(pages[index], back_enabled=index > 1)
    if licence:
        wins, top = wiz.settled(lambda w, t: wiz.button(w, t, ACCEPT))
        s.check(checked(wins, top, ACCEPT), "licence: the choice is kept after Back")


# --- scenarios -------------------------------------------------------------------

SYSTEM_FILE = "tolq-e2e-system.dat"


def scenario_full(s, locale=None, name="E2E Тест"):
    if locale:
        s.set_locale(locale)
    files = payload(s)
    # One file for the system folder, to see where WoW64 puts it.
    files["system/" + SYSTEM_FILE] = b"system folder file\r\n"
    text = manifest(name=name, background=True, extra_setup="\n".join([
        "PreInstallProgram = C:\\e2e\\preinstall.exe", "PreInstallParameters = --before",
        "PostInstallCommand = C:\\e2e\\postinstall.exe", "PostInstallParameters = --after"]),
        extra_files=["[File]", f"Source = system/{SYSTEM_FILE}", f"Target = %SYSDIR%\\{SYSTEM_FILE}"])
    program = build(s, text, files)
    wiz = Wizard(s, caption_of(name))
    s.start(program)
    ground = s.wait_top("Ground", timeout=START_TIMEOUT)
    s.check(ground["w"] >= 1024 and ground["h"] >= 700, "the background window covers the screen",
            f"{ground['w']}x{ground['h']}")
    wins, ground = s.wait_top_in_list("Ground")
    labels = wins.texts(ground)
    s.check(name in labels and "Фон" in labels, "the background shows both labels", repr(labels))
    s.check(bool(s.wait_marker("preinstall.exe")), "the pre-install program was started")
    folder = walk_to_summary(s, wiz, True, True, all_links=True)
    wins, top = wiz.state()
    summary = [w["text"] for w in wins.children(top, True) if w["class"] == "Edit"]
    s.check(any(folder in t and "Ярлыки программы:" in t for t in summary), "summary names the folder and links",
            repr(summary))
    wins, top = install_and_finish(s, wiz)
    s.check(wins.control(top, DONE, cls="Button") is not None, 'finish page: Next reads "Готово"')
    s.check(wins.control(top, CANCEL, cls="Button") is None, "finish page: Cancel is hidden")
    for box in ("Запустить установленное приложение", "Посмотреть Readme"):
        control = wins.control(top, box, cls="Button")
        if s.check(control is not None, f'finish page: "{box}" is shown'):
            s.equal(control["checked"], 1, f'finish page: "{box}" is checked')
    wiz.press(DONE)
    s.equal(s.wait_exit(60), 0, "exit code after Готово")
    install_dir = folder if folder.endswith("\\") else folder + "\\"
    installed_files(s, install_dir, files)
    # Finish actions: the program, the read-me (through its association), the post-install command.
    s.check(bool(s.wait_marker("app.exe")), "the installed program was started")
    readme = s.wait_marker("viewer.exe")
    s.check(any("readme.txt" in line.lower() for line in readme), "the read-me was opened", repr(readme))
    post = s.wait_marker("postinstall.exe")
    s.check(any("--after" in line for line in post), "the post-install command ran with its parameters",
            repr(post))
    check_registration(s, name, install_dir, links=4)
    check_wow64_home(s, install_dir, name)
    s.equal(s.tolq_files(), [], "the temporary folder TOLQ is left empty")


def check_wow64_home(s, install_dir, name):
    """Where a 32-bit installer's work lands on 64-bit Windows: the default
    folder below Program Files (x86), %SYSDIR% files in SysWOW64, HKLM\\Software
    values in the registry's 32-bit view (the uninstall key among them), while
    HKCU\\Software is one key for both views."""
    wow64 = s.suite.flavour.arch == "win32"
    program_files = "C:\\Program Files (x86)\\" if wow64 else "C:\\Program Files\\"
    s.equal(install_dir, f"{program_files}{name}\\", "the default folder is below the program's Program Files")
    windows = s.prefix / "drive_c" / "windows"
    home, other = ("syswow64", "system32") if wow64 else ("system32", "syswow64")
    s.check((windows / home / SYSTEM_FILE).is_file(), f"the %SYSDIR% file lands in {home}")
    s.check(not (windows / other / SYSTEM_FILE).exists(), f"the %SYSDIR% file is not in {other}")
    key = f"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{name} 1.0"
    own, foreign = ("32", "64") if wow64 else ("64", "32")
    s.check(s.reg_values(key, view=own) is not None, f"the uninstall key is in the {own}-bit registry view")
    s.check(s.reg_values(key, view=foreign) is None, f"the uninstall key is not in the {foreign}-bit registry view")
    for view in ("32", "64"):
        values = s.reg_values("HKCU\\Software\\E2E\\Тест", view=view)
        s.check(values is not None and "Count" in values, f"HKCU values are seen in the {view}-bit view")


def check_registration(s, name, install_dir, links):
    values = s.reg_values("HKCU\\Software\\E2E\\Тест")
    if s.check(values is not None, "registry key HKCU\\Software\\E2E\\Тест exists"):
        s.equal(values.get("Путь"), ("sz", install_dir.rstrip("\\")), "registry value Путь (String, %PROGDR%)")
        s.equal(values.get("Count"), ("dword", 42), "registry value Count (DWORD)")
        s.equal(values.get("Blob"), ("hex", b"\x01\x0a\xff"), "registry value Blob (Binary)")
    key = f"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{name} 1.0"
    values = s.reg_values(key, view="32" if s.suite.flavour.arch == "win32" else "64")
    if s.check(values is not None, "the uninstall key exists", key):
        s.equal(values.get("DisplayName"), ("sz", f"{name} 1.0"), "uninstall DisplayName")
        s.equal(values.get("UninstallString"), ("sz", f'"{install_dir}Uninstall.exe"'),
                "uninstall UninstallString (quoted)")
    ini_path = s.host_path(install_dir + "Uninstall.ini")
    if s.check(ini_path.is_file(), "Uninstall.ini is written"):
        ini = read_ini_cp1251(ini_path)
        settings = dict(ini.get("Settings", []))
        s.equal(settings.get("NP"), name, "Uninstall.ini NP (cp1251)")
        s.equal(settings.get("PP"), install_dir, "Uninstall.ini PP")
        files = ini.get("Files", [])
        link_entries = [v for _, v in files if v.lower().endswith(".lnk")]
        s.equal(len(link_entries), links, "Uninstall.ini lists the saved links")
        s.check(any(v.endswith("Руководство.txt") for _, v in files), "Uninstall.ini lists the Cyrillic file name")
        for link in link_entries:
            path = s.host_path(link)
            if s.check(path.is_file(), f"link {link} exists"):
                info = s.lnkinfo(path)
                # The link's local path is stored in the ANSI code page of the
                # process that saved it (Windows does the same), so a Cyrillic
                # folder reads as "?" under an English locale: only its end is compared.
                s.check(info.get("Local path", "").lower().endswith("\\app.exe"), f"link {link} points to app.exe",
                        repr(info.get("Local path")))
                s.equal(info.get("Working directory", "").rstrip("\\"), install_dir.rstrip("\\"),
                        f"link {link}: working folder is the target's folder")
                s.equal(info.get("Command line arguments"), "--from-link", f"link {link}: arguments")
                s.equal(info.get("Description"), "Ярлык для проверки", f"link {link}: description")


def variant(licence, shortcuts):
    def run(s):
        name = "E2E Вариант"
        files = payload(s)
        program = build(s, manifest(name=name, licence=licence, shortcuts=shortcuts, finish=False, registry=False),
                        files)
        wiz = Wizard(s, caption_of(name))
        s.start(program)
        folder = walk_to_summary(s, wiz, licence, shortcuts)
        walk_back(s, wiz, licence, shortcuts)
        pages = page_sequence(licence, shortcuts)
        first = pages.index(pages[1])
        for page in pages[first + 1:]:
            wiz.press(NEXT, page_after=page)
        install_and_finish(s, wiz)
        wiz.press(DONE)
        s.equal(s.wait_exit(60), 0, "exit code after Готово")
        installed_files(s, folder if folder.endswith("\\") else folder + "\\", files)
    return run


def replace_text(s, wiz, control, text):
    """Types `text` over the box's text, then waits until the box holds it: the keys reach the
    program through its input queue, after any look at the window list made meanwhile."""
    s.click(control)
    s.key("End", "shift+Home", "BackSpace")
    s.type(text)

    def typed(wins):
        top = wins.top(wiz.caption)
        box = wins.by_id(top, control["id"]) if top else None
        return box if box and box["text"] == text else None
    s.wait_for(typed, f'the box holds the typed text "{text}"', timeout=20)


def scenario_changed_folder_and_group(s):
    name = "E2E Папка"
    files = payload(s)
    program = build(s, manifest(name=name, licence=False, finish=False, locations=("programs", "desktop")), files)
    wiz = Wizard(s, caption_of(name))
    s.start(program)
    s.wait_top(wiz.caption, timeout=START_TIMEOUT)
    wiz.press(NEXT, page_after="folder")
    edit = wiz.box("folder", holds_path=True)
    replace_text(s, wiz, edit, "C:\\Apps\\E2E Other")
    wiz.press(NEXT, page_after="shortcuts")
    group = wiz.box("shortcuts")
    replace_text(s, wiz, group, "Other Group")
    wiz.press(NEXT, page_after="summary")
    s.screenshot("summary")
    install_and_finish(s, wiz)
    wiz.press(DONE)
    s.equal(s.wait_exit(60), 0, "exit code after Готово")
    installed_files(s, "C:\\Apps\\E2E Other\\", files)
    programs = s.reg_values("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders")
    programs_dir = programs.get("Programs", ("sz", ""))[1] if programs else ""
    link = s.host_path(f"{programs_dir}\\Other Group\\{name}.lnk")
    s.check(link.is_file(), "the program link is in the changed group", str(link))
    ini = read_ini_cp1251(s.host_path("C:\\Apps\\E2E Other\\Uninstall.ini"))
    s.equal(dict(ini.get("Settings", [])).get("PP"), "C:\\Apps\\E2E Other\\", "Uninstall.ini PP is the changed folder")


def answer_question(s, wiz, answer):
    wiz.press(CANCEL)
    wait_question(s, wiz, answer)


def wait_question(s, wiz, answer):
    """The close question: found as the message box on screen, then checked."""
    wins = s.wait_for(lambda w: w if w.top(cls="#32770") else None, "the close question appears", timeout=20)
    box = wins.top(cls="#32770")
    s.screenshot("question")
    s.equal(box["text"], QUESTION_TITLE, "the close question has its exact title")
    s.check(wins.by_id(box, 65535) is not None and wins.by_id(box, 65535)["text"] == QUESTION_TEXT,
            "the close question has its exact text", repr(wins.by_id(box, 65535)))
    button = wins.by_id(box, answer)
    s.require(button is not None, "the question has Yes and No buttons")
    s.click(button)


def scenario_cancel(s):
    name = "E2E Отмена"
    program = build(s, manifest(name=name, finish=False))
    wiz = Wizard(s, caption_of(name))
    s.start(program)
    s.wait_top(wiz.caption, timeout=START_TIMEOUT)
    wiz.press(NEXT, page_after="licence")
    answer_question(s, wiz, IDNO)
    time.sleep(1)
    wins, top = wiz.state()
    s.equal(wiz.page_of(wins, top), "licence", "No keeps the wizard on its page")
    s.check(s.running(), "No keeps the program running")
    answer_question(s, wiz, IDYES)
    s.equal(s.wait_exit(30), 2, "exit code after Cancel and Yes")
    s.equal(s.new_paths(), [], "nothing installed in drive_c")


def scenario_close_box_on_finish(s):
    name = "E2E Закрыть"
    program = build(s, manifest(name=name, licence=False, shortcuts=False, registry=False))
    wiz = Wizard(s, caption_of(name))
    s.start(program)
    s.wait_top(wiz.caption, timeout=START_TIMEOUT)
    wiz.press(NEXT, page_after="folder")
    wiz.press(NEXT, page_after="summary")
    wins, top = install_and_finish(s, wiz)
    # The close box sits at the right end of the caption bar.
    s.click(top, dx=top["w"] - 14, dy=11)
    s.equal(s.wait_exit(30), 0, "exit code after the close box on the finish page")
    time.sleep(2)
    s.equal(s.markers("app.exe"), [], "the close box starts no program")
    s.equal(s.markers("viewer.exe"), [], "the close box opens no read-me")


def scenario_archive(compression):
    def run(s):
        name = "E2E Архив"
        files = payload(s)
        files["payload/big/noise.bin"] = os.urandom(3 * 1024 * 1024)
        program = build(s, manifest(name=name, licence=False, shortcuts=False, registry=False, finish=False,
                                    compression=compression), files)
        wiz = Wizard(s, caption_of(name))
        s.start(program)
        s.wait_top(wiz.caption, timeout=START_TIMEOUT)
        wiz.press(NEXT, page_after="folder")
        folder = wiz.folder()
        wiz.press(NEXT, page_after="summary")
        install_and_finish(s, wiz)
        wiz.press(DONE)
        s.equal(s.wait_exit(60), 0, "exit code after Готово")
        installed_files(s, folder + "\\", files)
    return run


def scenario_read_only_target(s):
    name = "E2E Защита"
    files = {"payload/a.txt": b"first", "payload/b.txt": b"second", "payload/c.txt": b"third"}
    program = build(s, manifest(name=name, licence=False, shortcuts=False, registry=False, finish=False), files)
    wiz = Wizard(s, caption_of(name))
    s.start(program)
    s.wait_top(wiz.caption, timeout=START_TIMEOUT)
    wiz.press(NEXT, page_after="folder")
    folder = wiz.folder()
    target = s.host_path(folder)
    target.mkdir(parents=True, exist_ok=True)
    blocked = target / "b.txt"
    blocked.write_bytes(b"old")
    blocked.chmod(0o444)  # Wine shows a file without write permission as read-only
    # Wine running as root would still open it for writing (root ignores the
    # permission bits), so the file is also made immutable, as a read-only file
    # is to a program on Windows.
    immutable = subprocess.run(["chattr", "+i", str(blocked)], capture_output=True).returncode == 0
    if not immutable and os.geteuid() == 0:
        raise Skip(f"{s.name}: cannot make a file unwritable for root here (chattr +i failed)")
    try:
        read_only_install(s, wiz, folder, target, blocked)
    finally:
        subprocess.run(["chattr", "-i", str(blocked)], capture_output=True)


def read_only_install(s, wiz, folder, target, blocked):
    wiz.press(NEXT, page_after="summary")
    wiz.press(INSTALL)
    wins, box = s.wait_top_in_list(WRITE_ERROR_CAPTION, timeout=120)
    s.screenshot("write-error")
    message = wins.by_id(box, 65535)
    expected = (f"Невозможно создать файл: {folder}\\b.txt\r\nПродолжение инсталляции невозможно!\r\n"
                "Все изменения, внесённые установкой, будут отменены.")
    s.equal(message["text"] if message else None, expected, "the write failure message names the file")
    s.click(wins.by_id(box, IDOK))
    s.equal(s.wait_exit(30), 4, "exit code after a file that cannot be written")
    # The installation is undone: the file written before the failure is
    # gone again, the read-only file is as it was.
    s.check(not (target / "a.txt").exists(), "the file before the failure is removed again")
    s.equal(blocked.read_bytes(), b"old", "the read-only file is untouched")
    s.check(not (target / "c.txt").exists(), "no file after the failure is written")
    left = s.tolq_files() or []
    s.equal(left, [], "the temporary files and the journal are gone after the undone run")


def scenario_big_package(s):
    """About 200 MB: the whole run timed against `setup-pack extract` on the host."""
    name = "E2E Большой"
    folder = s.root / "pkg"
    big = folder / "payload"
    big.mkdir(parents=True)
    chunk = os.urandom(1 << 20)
    with open(big / "big.bin", "wb") as f:
        for i in range(200):
            f.write(bytes([i]) + chunk[1:])
    (folder / "payload" / "Uninstall.exe").write_bytes(marker_bytes(s))
    program = build(s, manifest(name=name, licence=False, shortcuts=False, registry=False, finish=False,
                                compression=1), files={})
    started = time.time()
    out = s.root / "extracted"
    subprocess.run([str(s.suite.tools["setup_pack"]), "extract", str(program), str(out)], check=True,
                   capture_output=True)
    host_seconds = time.time() - started
    shutil.rmtree(out, ignore_errors=True)
    wiz = Wizard(s, caption_of(name))
    started = time.time()
    s.start(program)
    s.wait_top(wiz.caption, timeout=300)
    ready = time.time() - started
    wiz.press(NEXT, page_after="folder")
    target = wiz.folder()
    wiz.press(NEXT, page_after="summary")
    install_started = time.time()
    install_and_finish(s, wiz)
    install_seconds = time.time() - install_started
    wiz.press(DONE)
    s.equal(s.wait_exit(120), 0, "exit code after Готово")
    total = time.time() - started
    installed = s.host_path(target + "\\big.bin")
    s.check(installed.is_file() and installed.stat().st_size == 200 << 20, "the 200 MB file is installed whole")
    print(f"    timing: {program.stat().st_size >> 20} MB setup program; extraction to the wizard {ready:.1f} s, "
          f"install {install_seconds:.1f} s, whole run {total:.1f} s (incl. UI waits); "
          f"setup-pack extract on the host {host_seconds:.1f} s", flush=True)
    (s.artifacts / "timing.txt").write_text(
        f"setup {program.stat().st_size} bytes\nwizard shown after {ready:.1f} s\ninstall {install_seconds:.1f} s\n"
        f"whole run {total:.1f} s\nsetup-pack extract {host_seconds:.1f} s\n")


SCENARIOS = [
    ("full-package", scenario_full),
    ("full-package-ru-locale", lambda s: scenario_full(s, locale="ru_RU.UTF-8", name="E2E Русский")),
    ("variant-neither", variant(False, False)),
    ("variant-licence-only", variant(True, False)),
    ("variant-shortcuts-only", variant(False, True)),
    ("variant-licence-and-shortcuts", variant(True, True)),
    ("changed-folder-and-group", scenario_changed_folder_and_group),
    ("cancel-no-then-yes", scenario_cancel),
    ("close-box-on-finish", scenario_close_box_on_finish),
    ("stored-archive", scenario_archive(0)),
    ("packed-archive", scenario_archive(9)),
    ("lzma-archive", scenario_archive("lzma")),
    ("read-only-target", scenario_read_only_target),
    ("big-package-200mb", scenario_big_package),
]
