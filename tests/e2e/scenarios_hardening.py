"""Hardening scenarios: the temporary folder and the uninstall record.

One unattended installation, with TOLQ made a symbolic link to another folder
that holds a file under one of the temporary names beforehand: the link is
never written through, the installation completes. Then its Uninstall.ini,
edited after the installation, makes the real uninstaller remove nothing;
restored to the bytes the setup program wrote, it removes everything.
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


SCENARIOS = [("hardening-temp-link-and-record", scenario_temp_link_and_record)]
