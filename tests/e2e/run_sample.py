#!/usr/bin/env python3
"""Runs a setup program in Xvfb and walks its wizard to the end by keyboard
only (Enter, Tab, Space), then prints where the files went.

Usage: run_sample.py --build BUILD --program SETUP.exe
Used by scripts/run-sample.sh when there is no $DISPLAY.
"""
import argparse
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from driver import START_TIMEOUT, Abort, Scenario, Suite, WineFlavour, log, trace  # noqa: E402
from scenarios_wizard import ACCEPT, DECLINE, Wizard  # noqa: E402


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
            if wins.control(top, ACCEPT)["checked"] != 1:
                s.key("space", over=top)
            wins, top = wiz.state()
            s.require(wins.control(top, ACCEPT)["checked"] == 1, "Space selects Принимаю")
        if page == "folder":
            folder = [w for w in wins.children(top, True) if w["class"] == "Edit" and ":\\" in w["text"]][0]["text"]
        if page == "install":
            wiz.wait_change("install")
            continue
        s.key("Return", over=top)
        if page == "finish":
            break
        wiz.wait_change(page)
    code = s.wait_exit(120)
    return folder, code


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
        s.finish_keep()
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
        print(f"run-sample: screenshots in {s.artifacts}")
        return 0 if code == 0 else 1
    finally:
        suite.stop_display()


if __name__ == "__main__":
    sys.exit(main())
