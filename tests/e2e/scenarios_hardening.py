"""Hardening scenarios: the temporary folder, the uninstall record, the
installation folder's access rules and planted DLLs.

One unattended installation, with TOLQ made a symbolic link to another folder
that holds a file under one of the temporary names beforehand: the link is
never written through, the installation completes, and the folder it made on
the drive's root gets Program Files' rules (Wine shows: no rule for Everyone).
Then its Uninstall.ini, edited after the installation, makes the real
uninstaller remove nothing; restored to the bytes the setup program wrote, it
removes everything. Another, with DLLs planted beside the setup program and a
package that keeps its folder writable: no planted DLL is loaded after
start-up, and the folder keeps the rules it inherits.
"""
import os
import shutil

import scenarios_uninstall as uninstall
from driver import START_TIMEOUT
from scenarios_wizard import build, installed_files, manifest, payload

NAME = "E2E Защита"
FOLDER = "C:\\Apps\\Защита\\"
UNINSTALL_KEY = f"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{NAME} 1.0"


def run_uninstaller(s, path):
    uninstall.start(s, path, "/VERYSILENT")
    return s.wait_exit(START_TIMEOUT + 120)


def scenario_temp_link_and_record(s):
    """TOLQ a link to another folder: nothing there is written or deleted, the
    installation completes. An Uninstall.ini with a file line added: nothing
    removed (exit 1); with the record's bytes: everything removed (exit 0)."""
    # The folder the link points to, holding a file under a temporary name.
    elsewhere = s.host_path("C:\\Elsewhere")
    elsewhere.mkdir(parents=True, exist_ok=True)
    (elsewhere / "Tmp_Data.tmp").write_bytes(b"kept")
    temp = s.temp_folder()
    temp.mkdir(parents=True, exist_ok=True)
    if (temp / "TOLQ").is_dir() and not (temp / "TOLQ").is_symlink():
        shutil.rmtree(temp / "TOLQ")
    os.symlink(elsewhere, temp / "TOLQ")

    files = payload(s)
    del files["payload/Uninstall.exe"]  # the writer adds the real uninstaller
    program = build(s, manifest(name=NAME, licence=False, finish=False), files)
    s.process = s.launch_command_line(program, f'/VERYSILENT /DIR="{FOLDER[:-1]}"')
    s.equal(s.wait_exit(START_TIMEOUT + 180), 0, "the installation completes beside a TOLQ link")
    s.equal(sorted(p.name for p in elsewhere.iterdir()), ["Tmp_Data.tmp"],
            "nothing is written into the folder the link points to")
    s.equal((elsewhere / "Tmp_Data.tmp").read_bytes(), b"kept", "its file keeps its bytes")
    installed_files(s, FOLDER, files)
    # Wine keeps no access rules of its own: it maps them to the Unix mode
    # bits and reads them back from there. So what shows is the want of an
    # Everyone ("WD") rule and of the bits for others.
    rules = s.access_rules("C:\\Apps")
    s.check(rules is not None and "WD)" not in rules and not s.host_path("C:\\Apps").stat().st_mode & 0o007,
            "the folder the installation made on the drive's root gives Everyone nothing", rules)

    values = s.reg_values(UNINSTALL_KEY, view=uninstall.registry_view(s)) or {}
    digest = values.get("UninstallIniSha256", ("", ""))[1]
    s.check(len(digest) == 64, "the uninstall key holds the SHA-256 of Uninstall.ini", repr(digest))

    ini = s.host_path(FOLDER + "Uninstall.ini")
    written = ini.read_bytes()
    ini.write_bytes(written + b"[Files]\r\n99=C:\\Apps\\Other\\other.exe\r\n")
    command = values.get("UninstallString", ("", ""))[1]
    s.require(len(command) > 2 and command[0] == '"' and command[-1] == '"',
              "the uninstall key holds a quoted UninstallString", repr(command))
    uninstaller = command[1:-1]
    s.equal(run_uninstaller(s, uninstaller), 1, "an edited Uninstall.ini: nothing to remove (exit 1)")
    installed_files(s, FOLDER, files)
    s.check(bool(s.reg_values(UNINSTALL_KEY, view=uninstall.registry_view(s))),
            "an edited Uninstall.ini: the uninstall key stays")

    ini.write_bytes(written)
    s.equal(run_uninstaller(s, uninstaller), 0, "the Uninstall.ini as written: everything removed (exit 0)")
    uninstall.all_ended(s)
    s.check(not s.host_path(FOLDER + "app.exe").exists(), "the installed program is removed")
    s.check(not s.reg_values(UNINSTALL_KEY, view=uninstall.registry_view(s)),
            "the uninstall key is removed, its record with it")


# Names of system DLLs planted beside the setup program, as anyone could drop
# them into a downloads folder. Wine is told to prefer native DLLs of these
# names, so it takes a planted one wherever its search reaches the program's
# folder. What the test holds the program to: the DLLs loaded on its behalf
# after start-up, once it has narrowed the search to System32 - bcrypt and
# crypt32 (pulled in when it hashes its journal and Uninstall.ini through the
# system's crypto provider; a stub without the narrowed search loads both
# from its folder, and then hangs), and the rest, which nothing loads today.
# Not held: uxtheme.dll, which Wine's own comctl32 loads through a delayed
# import that Wine resolves through the program's folder whatever the
# program has set; version.dll is not planted at all: Wine's user32 imports
# it while the program is loaded, and comctl32 then fails to start. Those
# belong to the load-time part, which pe_checks.py holds (DependentLoadFlags).
PLANTED = ["uxtheme.dll", "dwmapi.dll", "bcrypt.dll", "crypt32.dll", "rsaenh.dll", "cryptbase.dll", "msasn1.dll",
           "ntmarta.dll", "oleaut32.dll", "propsys.dll", "windowscodecs.dll", "riched20.dll", "msftedit.dll",
           "msimg32.dll", "userenv.dll", "profapi.dll"]
LOADED_BY_WINE = {"uxtheme.dll"}


def scenario_planted_dlls(s):
    """Planted DLLs beside setup.exe: none that the program loads after start-up
    comes from its folder, and the installation completes. The package keeps
    its folder writable: the folder made on the drive's root keeps the rules
    it inherits (Everyone may read it). The same DLLs planted beside the
    installed Uninstall.exe, where a folder kept writable lets any user put
    them: the uninstaller, started as the list of installed programs starts
    it, loads none of them either and removes the installation."""
    files = payload(s)
    del files["payload/Uninstall.exe"]  # the writer adds the real uninstaller
    program = build(s, manifest(name=NAME, licence=False, finish=False, extra_setup="KeepFolderWritable = yes"),
                    files)
    for name in PLANTED:
        shutil.copy(s.suite.tools["planted"], program.parent / name)
    s.env["WINEDLLOVERRIDES"] = ";".join(filter(None, [s.env.get("WINEDLLOVERRIDES"),
                                                       ",".join(n[:-4] for n in PLANTED) + "=n,b"]))
    s.process = s.launch_command_line(program, '/VERYSILENT /DIR="C:\\Apps\\Tool"')
    s.equal(s.wait_exit(START_TIMEOUT + 180), 0, "the installation completes beside the planted DLLs")
    loaded = sorted(p.name[:-len(".loaded")] for p in program.parent.glob("*.loaded"))
    s.equal([name for name in loaded if name not in LOADED_BY_WINE], [],
            "no planted DLL is loaded after start-up (Wine's own uxtheme load aside)")
    installed_files(s, "C:\\Apps\\Tool\\", files)
    rules = s.access_rules("C:\\Apps")
    s.check(rules is not None and "WD)" in rules, "a folder kept writable keeps the rules it inherits", rules)

    folder = s.host_path("C:\\Apps\\Tool")
    for name in PLANTED:
        shutil.copy(s.suite.tools["planted"], folder / name)
    s.process = s.launch_windows_command_line('"C:\\Apps\\Tool\\Uninstall.exe" /VERYSILENT')
    s.equal(s.wait_exit(START_TIMEOUT + 180), 0, "the uninstaller completes beside the planted DLLs")
    loaded = sorted(p.name[:-len(".loaded")] for p in folder.glob("*.loaded"))
    s.equal([name for name in loaded if name not in LOADED_BY_WINE], [],
            "no DLL planted beside the uninstaller is loaded after start-up (Wine's own uxtheme load aside)")
    s.equal(sorted(p.name for p in folder.iterdir() if p.suffix.lower() in (".dll", ".exe", ".ini")),
            sorted(PLANTED), "the uninstaller removed what it installed and left the planted files alone")


SCENARIOS = [("hardening-temp-link-and-record", scenario_temp_link_and_record),
             ("hardening-planted-dlls", scenario_planted_dlls)]
