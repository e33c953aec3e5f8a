"""The setup program's own start-up (platform/Start_win.cpp) against the C
runtime's: the same check program built on each (start_check.exe and
start_check_crt.exe of the cross build) is started with one command line, and
both must hand wWinMain the same arguments and end with wWinMain's result."""
from driver import Skip, run_to_files

ARGUMENTS = ["/SILENT", "/DIR=C:\\Program Files\\Инструмент", "Привет", "a\"b"]


def run_check(s, program):
    proc = run_to_files([*s.suite.flavour.program_command, str(program), *ARGUMENTS], env=s.env, timeout=300)
    lines = proc.stdout.decode("utf-8", errors="replace").replace("\r", "").splitlines()
    return proc.returncode, dict(line.split("=", 1) for line in lines if "=" in line)


def scenario_startup(s):
    folder = s.suite.tools["stub"].parent
    ours, runtime = folder / "start_check.exe", folder / "start_check_crt.exe"
    if not ours.exists() or not runtime.exists():
        raise Skip(f"no {ours.name} or {runtime.name} beside the stub (the i686 build has them)")
    code, values = run_check(s, ours)
    runtime_code, runtime_values = run_check(s, runtime)
    s.equal(code, 7, "our start-up ends with wWinMain's result")
    s.equal(runtime_code, 7, "the runtime's start-up ends with wWinMain's result")
    s.equal(values, runtime_values, "wWinMain gets what the runtime's start-up gives it")
    s.equal(values.get("constructor"), "42", "static constructors ran before wWinMain")
    s.equal(values.get("instance"), "module", "the instance is the program's module")
    s.check(values.get("line", "").startswith("/SILENT ") and "Привет" in values.get("line", ""),
            "the command line after the program's name, Cyrillic kept", repr(values.get("line")))


SCENARIOS = [("start-up", scenario_startup)]
