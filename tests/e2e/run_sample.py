#!/usr/bin/env python3
"""Runs a setup program in Xvfb and walks its wizard to the end by keyboard
only (Enter, Tab, Space), then prints where the files went; then runs the
uninstaller as Windows does (the UninstallString of the uninstall key), answers
Да by keyboard and prints what it removed and what is left.

Usage: run_sample.py --build BUILD --program SETUP.exe
Used by scripts/run-sample.sh when there is no $DISPLAY.
"""
import argparse
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from driver import START_TIMEOUT, Abort, Scenario, Suite, WineFlavour, log, trace  # noqa: E402
from scenarios_uninstall import start  # noqa: E402
from scenarios_wizard import ACCEPT, DECLINE, Wizard, checked  # noqa: E402

UNINSTALL_KEYS = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"


def focus_on(s, wiz, texts, tries=12):
    """Tab until a control captioned with one of `texts` has the keyboard focus."""
    for _ in range(tries):
        wins, top = wiz.state()
        if any(w.get("focus") and w["text"] in texts for w in wins.children(top)):
            return True
        trace("focus on: %r" % [(w["class"], w["text"][:20]) for w in wins.children(top) if w.get("focus")])
        s.key("Tab", over=top)
    return False


def walk(s, program):
    s.start(program)
    wins = s.wait_for(lambda w: w if any(x["depth"] == 0 and x["visible"] and x["class"] == "TolqWindow"
                                         and x["text"] not in ("Ground", "SetupProgram") for x in w) else None,
                      "the wizard appears", timeout=START_TIMEOUT)
    top = [x for x in wins if x["depth"] == 0 and x["visible"] and x["class"] == "TolqWindow"
           and x["text"] not in ("Ground", "SetupProgram")][0]
    wiz = Wizard(s, top["text"])
    log(f"run-sample: wizard \"{wiz.caption}\" on screen")
    folder = None
    for _ in range(20):
        wins, top = wiz.wait_page_any()
        page = wiz.page_of(wins, top)
        s.screenshot(page)
        log(f"run-sample: {page} page")
        if page == "licence":
            # Tab reaches the radio group at its selected button; the arrow
            # keys move the choice, as in any Windows dialog.
            s.require(focus_on(s, wiz, (ACCEPT, DECLINE)), "the licence choice takes the focus by Tab")
            s.key("Up", over=top)
            wins, top = wiz.state()
            if not checked(wins, top, ACCEPT):
                s.key("space", over=top)
            wins, top = wiz.settled(lambda w, t: checked(w, t, ACCEPT), timeout=20)
            s.require(checked(wins, top, ACCEPT), "Space selects Принимаю")
        if page == "folder":
            folder = wiz.folder()
        if page == "install":
            wiz.wait_change("install")
            continue
        s.key("Return", over=top)
        if page == "finish":
            break
        wiz.wait_change(page)
    code = s.wait_exit(120)
    return folder, code


def uninstall(s, folder):
    """The uninstall entry that names the installed uninstaller, started as the
    system's list of programs starts it; Enter answers Да, and Enter on the
    last page is Готово. Returns the exit code."""
    view = "32" if s.suite.flavour.arch == "win32" else "64"
    command = f'"{folder}Uninstall.exe"'
    entries = s.reg_tree(UNINSTALL_KEYS, view=view) or {}
    found = [key for key, values in entries.items() if values.get("UninstallString", ("", ""))[1] == command]
    s.require(bool(found), "an uninstall entry names the installed uninstaller", command)
    log(f"run-sample: uninstalling as Windows does: [{found[0]}] UninstallString = {command}")

    def page(button):
        def ready(wins):
            for top in wins:
                if top["depth"] == 0 and top["visible"] and top["text"].startswith("Удаление "):
                    control = wins.control(top, button, cls="Button")
                    if control is not None:
                        return wins, top
            return None
        return s.wait_for(ready, f'the uninstaller shows "{button}"', START_TIMEOUT, allow_exit=True)

    start(s, command[1:-1])
    wins, top = page("Да")
    s.screenshot("uninstall-question")
    log(f"run-sample: \"{top['text']}\" asks; Enter answers Да")
    s.key("Return", over=top)
    wins, top = page("Готово")
    s.screenshot("uninstall-final")
    for text in wins.texts(top):
        if text not in ("Готово", "Статус:"):
            log("run-sample:   " + text.replace("\r\n", "\n    "))
    code = s.wait_exit(120)
    s.key("Return", over=top)
    s.wait_for(lambda w: True if w.top(top["text"]) is None else None, "the uninstaller closes", 60,
               allow_exit=True)
    s.suite.wait_server(s.env)
    return code


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    build = Path(args.build).resolve()
    flavour = WineFlavour.detect()
    tools = {"wininfo": build / "e2e" / "tools" / "wininfo.exe",
             "marker": build / "e2e" / "tools" / "marker.exe"}
    log(f"run-sample: running {args.program} ({flavour.describe()})")
    suite = Suite(build / "run-sample", build / "run-sample" / "screens", tools, flavour)
    suite.work.mkdir(parents=True, exist_ok=True)
    suite.start_display()
    try:
        suite.make_template()
        s = Scenario(suite, "walk")
        try:
            folder, code = walk(s, Path(args.program).resolve())
        except Abort:
            for message in s.failures:
                print(message)
            s.finish()
            return 1
        print(f"run-sample: the setup program ended with exit code {code}")
        if folder:
            if not folder.endswith("\\"):
                folder += "\\"
            host = s.host_path(folder)
            print(f"run-sample: installed into {folder}")
            print(f"run-sample: on this machine: {host}")
            for path in sorted(host.rglob("*")):
                if path.is_file():
                    print(f"    {path.relative_to(host)}  ({path.stat().st_size} bytes)")
        for path in s.new_paths():
            if path.lower().endswith(".lnk"):
                print("run-sample: shortcut C:\\" + path.replace("/", "\\"))
        uninstalled = 1
        if code == 0 and folder:
            installed = s.new_paths()
            try:
                uninstalled = uninstall(s, folder)
            except Abort:
                for message in s.failures:
                    print(message)
            print(f"run-sample: the uninstaller ended with exit code {uninstalled}")
            left = s.new_paths()
            print("run-sample: removed:")
            for path in installed:
                if path not in left:
                    print("    C:\\" + path.replace("/", "\\"))
            print("run-sample: left: " + ("nothing" if not left else ""))
            for path in left:
                print("    C:\\" + path.replace("/", "\\"))
        s.finish_keep()
        print(f"run-sample: screenshots in {s.artifacts}")
        return 0 if code == 0 and uninstalled == 0 else 1
    finally:
        suite.stop_display()


if __name__ == "__main__":
    sys.exit(main())
