"""Display scale: the prefix set to 144 or 192 DPI (LogPixels, as a user's
display setting), the wizard and the uninstaller on screen with their 96-DPI
layout scaled (each control's rectangle within two pixels of the table's
edges times the scale), the walk installing and the uninstaller removing as
at 96 DPI. Screenshots of every page are kept for a look at the texts."""
import scenarios_uninstall as uninstall
import scenarios_wizard as wizard
from driver import START_TIMEOUT

TOLERANCE = 2


def scaled(value, dpi):
    """value x dpi / 96, halves away from zero (MulDiv)."""
    product = value * dpi
    return (product + 48) // 96 if product >= 0 else -((-product + 48) // 96)


def set_dpi(s, dpi):
    for key in ("HKCU\\Control Panel\\Desktop",
                "HKLM\\System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts"):
        s.suite.wine(s.env, "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")
    s.suite.wait_server(s.env)


def check_layout(s, wins, top, anchor, rows, dpi, what):
    """Each row (control, left, top, width, height; width 0: sized to its text)
    in client coordinates at 96 DPI; the client origin is found from `anchor`,
    a row whose control is on screen. A control is (text, class) or a
    function of the window list that finds it."""
    def find(control):
        return control(wins, top) if callable(control) else wins.control(top, control[0], cls=control[1])

    first = find(anchor[0])
    if not s.check(first is not None, f"{what}: {anchor[0]} is on screen"):
        return
    origin = (first["x"] - scaled(anchor[1], dpi), first["y"] - scaled(anchor[2], dpi))
    for control, left, top_, width, height in rows:
        found = find(control)
        name = control if not callable(control) else control.__name__
        if not s.check(found is not None, f"{what}: {name} is on screen"):
            continue
        expected = [scaled(left, dpi), scaled(top_, dpi)]
        actual = [found["x"] - origin[0], found["y"] - origin[1]]
        if width:
            expected += [scaled(left + width, dpi) - expected[0], scaled(top_ + height, dpi) - expected[1]]
            actual += [found["w"], found["h"]]
        s.check(all(abs(a - e) <= TOLERANCE for a, e in zip(actual, expected)),
                f"{what}: {name} at the table's place scaled to {dpi} DPI", f"{actual} against {expected}")
    # The client area: the outer window holds it with a frame of a few pixels.
    frame_width = top["w"] - scaled(489, dpi)
    s.check(0 <= frame_width <= 40, f"{what}: the window is 489 pixels wide at 96 DPI, scaled",
            f"outer width {top['w']}")


BUTTONS = [((wizard.NEXT, "Button"), 400, 326, 81, 24), ((wizard.BACK, "Button"), 312, 326, 81, 24),
           ((wizard.CANCEL, "Button"), 8, 326, 81, 24)]


def scenario_scaled(dpi):
    def run(s):
        set_dpi(s, dpi)
        files = wizard.payload(s)
        del files["payload/Uninstall.exe"]
        program = wizard.build(s, wizard.manifest(name=uninstall.NAME, licence=True, finish=False,
                                                  locations=("programs", "desktop")), files)
        wiz = wizard.Wizard(s, wizard.caption_of(uninstall.NAME))
        s.start(program)
        s.wait_top(wiz.caption, timeout=START_TIMEOUT)
        wins, top = wiz.expect("welcome", back_enabled=False)
        check_layout(s, wins, top, BUTTONS[0], BUTTONS, dpi, "welcome page")

        wiz.press(wizard.NEXT, page_after="licence")
        wins, top = wiz.expect("licence", back_enabled=False, next_enabled=False)
        # The licence page lies 50 pixels down; its radio buttons size themselves.
        check_layout(s, wins, top, BUTTONS[0], [((wizard.ACCEPT, "Button"), 16, 260, 0, 0),
                                                ((wizard.DECLINE, "Button"), 16, 280, 0, 0)], dpi, "licence page")
        s.click(wins.control(top, wizard.ACCEPT, cls="Button"))
        wiz.settled(lambda w, t: wizard.enabled(w, t, wizard.NEXT) == 1)

        wiz.press(wizard.NEXT, page_after="folder")
        wins, top = wiz.expect("folder", back_enabled=True)
        folder = wiz.folder()

        def folder_box(w, t):
            return next((c for c in w.children(t, True) if c["class"] == "Edit" and c["text"] == folder), None)
        check_layout(s, wins, top, BUTTONS[0], [(("Выбрать", "Button"), 392, 236, 81, 24),
                                                (folder_box, 16, 268, 457, 22)], dpi, "folder page")
        wiz.press(wizard.NEXT, page_after="shortcuts")
        wiz.press(wizard.NEXT, page_after="summary")
        wins, top = wizard.install_and_finish(s, wiz)
        check_layout(s, wins, top, ((wizard.DONE, "Button"), 400, 326, 81, 24),
                     [((wizard.DONE, "Button"), 400, 326, 81, 24)], dpi, "finish page")
        wiz.press(wizard.DONE)
        s.equal(s.wait_exit(60), 0, "exit code after Готово")
        wizard.installed_files(s, folder if folder.endswith("\\") else folder + "\\", files)

        uninstall.start(s, uninstall.uninstall_command(s))
        wins, top = uninstall.window(s, [uninstall.QUESTION[:40]])
        s.screenshot("uninstall-question")
        check_layout(s, wins, top, ((uninstall.NO, "Button"), 400, 326, 81, 24),
                     [((uninstall.YES, "Button"), 312, 326, 81, 24)], dpi, "uninstaller")
        uninstall.click(s, uninstall.YES)
        wins, top = uninstall.window(s, [uninstall.REMOVED], timeout=120)
        s.screenshot("uninstall-final")
        check_layout(s, wins, top, ((uninstall.DONE, "Button"), 400, 326, 81, 24),
                     [((uninstall.DONE, "Button"), 400, 326, 81, 24)], dpi, "uninstaller's last page")
        uninstall.click(s, uninstall.DONE)
        uninstall.all_ended(s)
        s.check(not s.host_path(folder).exists(), "the uninstaller removed the installation folder")
    return run


SCENARIOS = [
    ("display-scale-144", scenario_scaled(144)),
    ("display-scale-192", scenario_scaled(192)),
]
