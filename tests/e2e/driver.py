"""Driving the real setup program under Wine, as a person would.

One Suite per run: an Xvfb display, a Wine prefix template made once (virtual
desktop 1024x768, no menu mirroring, user folders kept inside the prefix, a
quick-launch folder, .txt files opened by a marker program), tools built by
scripts/e2e.sh. Each Scenario copies the template into a folder of its own,
starts the program with `wine` in the background, reads the windows through
wininfo.exe, sends real mouse clicks and keys with xdotool at the rectangles
that wininfo reports, takes screenshots, and checks what the program left in
the prefix. Python 3 standard library only.
"""
import json
import os
import shutil
import signal
import subprocess
import threading
import time
from pathlib import Path

# How long a program may take to show its first window: 32-bit Wine under
# qemu-user needs 20 to 40 s to start (loading Wine's DLLs under emulation).
START_TIMEOUT = 180

WINE_USER_FOLDERS = ("Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos", "Templates")


def run_to_files(args, env, timeout):
    """subprocess.run with output through temporary files, not pipes: the first
    Wine program of a prefix starts wineserver and explorer, which inherit its
    output handles and would hold a pipe open long after the program ended."""
    import tempfile
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.run(args, env=env, stdout=out, stderr=err, stdin=subprocess.DEVNULL, timeout=timeout)
        out.seek(0)
        err.seek(0)
        proc.stdout, proc.stderr = out.read(), err.read()
    return proc


def copy_prefix(template, prefix):
    """A scenario's prefix: Wine's own DLLs (system32, syswow64: about 650 MB
    that no scenario writes) hard-linked, everything else copied."""
    shared = {Path("drive_c/windows/system32"), Path("drive_c/windows/syswow64")}

    def copy(source, target):
        target.mkdir()
        for entry in source.iterdir():
            relative = entry.relative_to(template)
            if relative in shared:
                subprocess.run(["cp", "-al", str(entry), str(target)], check=True)
            elif entry.is_dir() and not entry.is_symlink() and any(p.is_relative_to(relative) for p in shared):
                copy(entry, target / entry.name)
            else:
                subprocess.run(["cp", "-a", str(entry), str(target)], check=True)

    copy(template, prefix)


class Skip(Exception):
    """The scenario cannot run yet (for example: the stub has no wizard)."""


class Abort(Exception):
    """A check failed in a way that makes the rest of the scenario pointless."""


_output_lock = threading.Lock()
_scenario_output = threading.local()


def log(message):
    """Prints a line; inside a scenario run by Suite.run, keeps it until the
    scenario ends, so that scenarios running side by side do not mix lines."""
    lines = getattr(_scenario_output, "lines", None)
    if lines is not None:
        lines.append(message)
        return
    with _output_lock:
        print(message, flush=True)


TRACE = bool(os.environ.get("E2E_TRACE"))
_trace_start = time.time()


def trace(message):
    if TRACE:
        log(f"    [{time.time() - _trace_start:7.2f}] {message}")


SCRIPTS = Path(__file__).resolve().parents[2] / "scripts"


def shell_wine(command, env=None, timeout=600):
    """Runs `command` in bash after scripts/wine.sh has set Wine up (wine_setup)."""
    script = f'source "{SCRIPTS}/wine.sh" && wine_setup && {command}'
    return run_to_files(["bash", "-c", script], env=env or dict(os.environ), timeout=timeout)


class WineFlavour:
    """How programs are started: the shipped i686 programs in a WoW64 prefix,
    with Wine's 32-bit loader run natively or through qemu-user (scripts/wine.sh
    decides and knows how); helpers (the window lister, reg.exe) with wine64.

    E2E_ARCH=win64 tests the x86-64 build of the same sources instead: a quicker
    pass for development, not the program users get."""

    def __init__(self, arch, mode, program_command, env):
        self.arch = arch
        self.mode = mode
        self.program_command = program_command  # command line prefix for the program under test
        self.helper = env["WINELOADER"]          # 64-bit loader for the helpers
        self.server = env["WINESERVER"]
        self.extra_env = env

    @staticmethod
    def detect():
        keys = ("WINE_MODE", "WINE32_COMMAND", "WINEARCH", "WINELOADER", "WINESERVER", "WINELOADERNOEXEC",
                "QEMU_RESERVED_VA")
        if not os.environ.get("WINE_MODE"):
            proc = shell_wine("env")
            if proc.returncode != 0:
                raise RuntimeError("scripts/wine.sh: " + proc.stderr.decode(errors="replace"))
            found = dict(line.split("=", 1) for line in proc.stdout.decode().splitlines() if "=" in line)
        else:
            found = os.environ
        env = {k: found[k] for k in keys if k in found}
        arch = "win64" if os.environ.get("E2E_ARCH") == "win64" else "win32"
        command = [env["WINELOADER"]] if arch == "win64" else env["WINE32_COMMAND"].split()
        return WineFlavour(arch, env["WINE_MODE"], command, {k: v for k, v in env.items()
                                                            if k not in ("WINE_MODE", "WINE32_COMMAND")})

    def describe(self):
        if self.arch == "win64":
            return "the x86-64 test build under wine64 (E2E_ARCH=win64)"
        how = "natively" if self.mode == "native" else "through qemu-user"
        return f"the i686 stub under 32-bit Wine {how}, in a WoW64 prefix"


class Suite:
    def __init__(self, work, artifacts, tools, flavour):
        self.work = Path(work)
        self.artifacts = Path(artifacts)
        self.tools = tools  # dict: wininfo, marker, setup_pack, stub
        self.flavour = flavour
        self.display = None
        self.xvfb = None
        self.template = self.work / "template"
        self.results = []  # (name, status, messages)
        self.seconds = {}  # name: how long the scenario took
        self.keep = bool(os.environ.get("E2E_KEEP"))

    def worker(self):
        """A Suite for one more worker: the same template, tools and results,
        its own display (start_display), so that its scenarios' keys and
        clicks never reach another worker's windows."""
        other = Suite(self.work, self.artifacts, self.tools, self.flavour)
        other.results, other.seconds, other.keep = self.results, self.seconds, self.keep
        return other

    # --- display -----------------------------------------------------------
    _display_lock = threading.Lock()

    def start_display(self):
        with Suite._display_lock:
            self._start_display()

    def _start_display(self):
        for number in range(91, 140):
            if Path(f"/tmp/.X{number}-lock").exists() or Path(f"/tmp/.X11-unix/X{number}").exists():
                continue
            proc = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.time() + 10
            while time.time() < deadline:
                if Path(f"/tmp/.X11-unix/X{number}").exists():
                    self.display, self.xvfb = f":{number}", proc
                    log(f"e2e: Xvfb on {self.display}")
                    return
                if proc.poll() is not None:
                    break
                time.sleep(0.1)
            proc.kill()
        raise RuntimeError("no free X display for Xvfb")

    def stop_display(self):
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()

    # --- environment -------------------------------------------------------
    def env(self, prefix, home, locale="en_US.UTF-8"):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("WINE", "LC_", "LANG"))}
        env.update(self.flavour.extra_env)
        env.update({
            "WINEPREFIX": str(prefix),
            "HOME": str(home),
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "winemenubuilder.exe=d;mscoree,mshtml=",
            "DISPLAY": self.display,
            "LANG": locale,
            "LC_ALL": locale,
        })
        return env

    def wine(self, env, *args, timeout=120, check=True):
        proc = run_to_files([self.flavour.helper, *map(str, args)], env=env, timeout=timeout)
        if check and proc.returncode != 0:
            raise RuntimeError(f"wine {' '.join(map(str, args))}: exit {proc.returncode}: "
                               f"{proc.stderr.decode(errors='replace')[-500:]}")
        return proc

    def wait_server(self, env):
        subprocess.run([self.flavour.server, "-w"], env=env, timeout=120)

    def make_template(self):
        started = time.time()
        if self.template.exists():
            shutil.rmtree(self.template)
        home = self.work / "template-home"
        home.mkdir(parents=True, exist_ok=True)
        env = self.env(self.template, home)
        proc = shell_wine('wine_make_prefix "$WINEPREFIX"', env=env, timeout=900)
        if proc.returncode != 0:
            raise RuntimeError("making the WoW64 prefix failed: " + proc.stderr.decode(errors="replace")[-800:])
        regs = [
            # A virtual desktop: real captions, one X window, wine's exit status is the program's.
            ("HKCU\\Software\\Wine\\Explorer", "Desktop", "REG_SZ", "Default"),
            ("HKCU\\Software\\Wine\\Explorer\\Desktops", "Default", "REG_SZ", "1024x768"),
            # Windows sets the quick-launch folder; a fresh Wine prefix has none.
            ("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\GrpConv\\MapGroups", "Quick Launch", "REG_SZ",
             "C:\\users\\%s\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch" % self.wine_user()),
            # .txt documents open with the marker viewer, so that "open the read-me" is observable.
            ("HKCR\\.txt", "", "REG_SZ", "txtfile"),
            ("HKCR\\txtfile\\shell\\open\\command", "", "REG_SZ", '"C:\\e2e\\viewer.exe" "%1"'),
        ]
        for key, name, kind, data in regs:
            args = ["reg", "add", key, "/t", kind, "/d", data, "/f"]
            args[3:3] = ["/ve"] if name == "" else ["/v", name]
            self.wine(env, *args)
        self.wait_server(env)
        users = self.template / "drive_c" / "users" / self.wine_user()
        for name in WINE_USER_FOLDERS:
            link = users / name
            if link.is_symlink():
                link.unlink()
            link.mkdir(exist_ok=True)
        (users / "AppData/Roaming/Microsoft/Internet Explorer/Quick Launch").mkdir(parents=True, exist_ok=True)
        e2e = self.template / "drive_c" / "e2e"
        e2e.mkdir(exist_ok=True)
        for name in ("viewer.exe", "marker.exe", "preinstall.exe", "postinstall.exe"):
            shutil.copy(self.tools["marker"], e2e / name)
        log(f"e2e: WoW64 prefix template ready in {time.time() - started:.1f} s")

    @staticmethod
    def wine_user():
        import pwd
        return pwd.getpwuid(os.getuid()).pw_name

    # --- running scenarios ---------------------------------------------------
    def run(self, name, function, needs_wizard=False, wizard=True):
        if needs_wizard and not wizard:
            log(f"SKIP {name}: the stub has no wizard yet")
            self.results.append((name, "skipped", []))
            return
        started = time.time()
        _scenario_output.lines = []
        scenario = Scenario(self, name)
        status = "passed"
        try:
            function(scenario)
        except Skip as skip:
            status = "skipped"
            scenario.failures.append(str(skip))
        except Abort:
            pass
        except Exception as error:  # a harness or program fault ends the scenario as failed
            scenario.failures.append(f"{name}: {type(error).__name__}: {error}")
        finally:
            scenario.finish()
        if status != "skipped" and scenario.failures:
            status = "failed"
        word = {"passed": "PASS", "failed": "FAIL", "skipped": "SKIP"}[status]
        lines, _scenario_output.lines = _scenario_output.lines, None
        seconds = time.time() - started
        with _output_lock:
            print("\n".join([*lines, f"{word} {name} ({seconds:.1f} s)",
                             *(f"    {message}" for message in scenario.failures)]), flush=True)
            self.results.append((name, status, scenario.failures))
            self.seconds[name] = seconds


class Scenario:
    def __init__(self, suite, name):
        self.suite = suite
        self.name = name
        self.root = suite.work / name
        if self.root.exists():
            shutil.rmtree(self.root)
        self.root.mkdir(parents=True)
        self.prefix = self.root / "prefix"
        self.home = self.root / "home"
        self.home.mkdir()
        self.artifacts = suite.artifacts / name
        if self.artifacts.exists():
            shutil.rmtree(self.artifacts)
        self.artifacts.mkdir(parents=True)
        copy_prefix(suite.template, self.prefix)
        self.locale = "en_US.UTF-8"
        self.env = suite.env(self.prefix, self.home, self.locale)
        self.failures = []
        self.process = None
        self.exit_code = None
        self.shots = 0
        self.baseline = self.snapshot()

    def set_locale(self, locale):
        self.locale = locale
        self.env = self.suite.env(self.prefix, self.home, locale)

    # --- checks ----------------------------------------------------------------
    def check(self, condition, what, detail=""):
        if not condition:
            message = f"{self.name}: check failed: {what}"
            if detail:
                message += f" ({detail})"
            self.failures.append(message)
        return condition

    def require(self, condition, what, detail=""):
        if not self.check(condition, what, detail):
            self.screenshot("failure")
            raise Abort()

    def equal(self, actual, expected, what):
        return self.check(actual == expected, what, f"expected {expected!r}, got {actual!r}")

    # --- the program -----------------------------------------------------------
    def start(self, program, *args):
        self.process = self.launch(program, *args)
        self.started_at = time.time()

    def launch(self, program, *args):
        """Starts the program with `args` as Wine passes a Unix argv on (an
        argument with a blank arrives in quotes as a whole, a quote inside one
        escaped); returns the process without making it the scenario's."""
        program = Path(program)
        return subprocess.Popen([*self.suite.flavour.program_command, str(program), *args], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=str(program.parent))

    def launch_command_line(self, program, options):
        """Starts the program with `options` appended to its name as one
        Windows command line, exactly as written (wininfo.exe run, as a
        deployment tool would); the process's exit code is the program's."""
        program = Path(program)
        line = '"Z:%s" %s' % (str(program).replace("/", "\\"), options)
        return self.launch_windows_command_line(line, cwd=program.parent)

    def launch_windows_command_line(self, line, cwd=None):
        """Starts a Windows command line exactly as written (a program's path
        and its options, as the registry holds one), through wininfo.exe; the
        process's exit code is the program's."""
        return subprocess.Popen([self.suite.flavour.helper, str(self.suite.tools["wininfo"]), "run", line],
                                env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                cwd=str(cwd or self.root))

    def running(self):
        return self.process is not None and self.process.poll() is None

    def wait_exit(self, timeout=60):
        try:
            self.exit_code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.screenshot("still-running")
            self.require(False, f"the program ends within {timeout} s")
        return self.exit_code

    def finish(self):
        try:
            subprocess.run([self.suite.flavour.server, "-k"], env=self.env, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except (OSError, subprocess.TimeoutExpired):
            pass
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait(10)
        if not self.suite.keep:
            shutil.rmtree(self.root, ignore_errors=True)

    def finish_keep(self):
        """Ends the prefix's processes and keeps the prefix for a look at the results."""
        self.suite.keep = True
        self.finish()

    # --- windows -----------------------------------------------------------------
    def windows(self):
        started = time.time()
        proc = run_to_files([self.suite.flavour.helper, str(self.suite.tools["wininfo"]), "list"], env=self.env,
                            timeout=60)
        trace(f"wininfo list: {time.time() - started:.2f} s")
        result = []
        for line in proc.stdout.decode("utf-8", errors="replace").splitlines():
            line = line.strip()
            if line.startswith("{"):
                try:
                    result.append(json.loads(line))
                except ValueError:
                    pass
        return Windows(result)

    def wait_for(self, predicate, what, timeout=30, allow_exit=False):
        """Polls the window list until predicate(windows) gives a true value."""
        deadline = time.time() + timeout
        while True:
            wins = self.windows()
            found = predicate(wins)
            if found:
                return found
            if not allow_exit and self.process is not None and self.process.poll() is not None:
                self.exit_code = self.process.returncode
                self.screenshot("exited")
                self.require(False, what, f"the program ended with exit code {self.exit_code} first")
            if time.time() > deadline:
                self.screenshot("timeout")
                self.require(False, what, f"not within {timeout} s")
            time.sleep(0.3)

    def wait_top(self, text, timeout=30, cls=None):
        return self.wait_for(lambda w: w.top(text, cls=cls), f'a window "{text}" appears', timeout)

    def wait_top_in_list(self, text, timeout=30):
        """The window list and its top-level window `text`, from one read: a second read can miss a window whose
        program is busy between two pumps of its messages (its caption then reads empty)."""
        return self.wait_for(lambda w: (w, top) if (top := w.top(text)) else None, f'a window "{text}" appears',
                             timeout)

    # --- input ---------------------------------------------------------------------
    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True, timeout=30)

    def click(self, control, dx=None, dy=None):
        trace(f"click {control['class']} {control['text'][:30]!r}")
        x = control["x"] + (control["w"] // 2 if dx is None else dx)
        y = control["y"] + (control["h"] // 2 if dy is None else dy)
        self.xdotool("mousemove", x, y)
        time.sleep(0.1)
        self.xdotool("click", 1)
        time.sleep(0.3)

    def key(self, *keys, over=None):
        """Sends keys to the window under the pointer: the pointer first goes to
        `over` (a window's caption area) when given."""
        if over is not None:
            self.xdotool("mousemove", over["x"] + over["w"] // 2, over["y"] + 8)
        for k in keys:
            self.xdotool("key", "--delay", "60", k)
            time.sleep(0.15)
        time.sleep(0.3)

    def type(self, text):
        self.xdotool("type", "--delay", "40", text)
        time.sleep(0.3)

    def screenshot(self, label):
        self.shots += 1
        path = self.artifacts / f"{self.shots:02d}-{label}.png"
        subprocess.run(["import", "-window", "root", str(path)], env=self.env, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    # --- results in the prefix -----------------------------------------------------
    def host_path(self, windows_path):
        """C:\\a\\b -> <prefix>/drive_c/a/b, matching each part without regard to case."""
        drive, _, rest = windows_path.partition(":")
        path = self.prefix / "dosdevices" / (drive.lower() + ":")
        path = path.resolve()
        for part in [p for p in rest.replace("/", "\\").split("\\") if p]:
            candidate = path / part
            if not candidate.exists() and path.is_dir():
                for entry in path.iterdir():
                    if entry.name.lower() == part.lower():
                        candidate = entry
                        break
            path = candidate
        return path

    def temp_folder(self):
        return self.prefix / "drive_c" / "users" / Suite.wine_user() / "Temp"

    def tolq_files(self):
        tolq = self.temp_folder() / "TOLQ"
        return sorted(p.name for p in tolq.iterdir()) if tolq.is_dir() else None

    def snapshot(self):
        """Every path in drive_c except the Windows folder and the temporary folder."""
        drive = self.prefix / "drive_c"
        temp = self.temp_folder()
        found = set()
        for dirpath, dirnames, filenames in os.walk(drive):
            here = Path(dirpath)
            if here == drive:
                dirnames[:] = [d for d in dirnames if d.lower() not in ("windows", "e2e", "markers")]
            if here == temp:
                dirnames[:] = []
                continue
            for name in dirnames + filenames:
                found.add(str((here / name).relative_to(drive)))
        return found

    def new_paths(self):
        return sorted(self.snapshot() - self.baseline)

    def access_rules(self, windows_path):
        """The access rules (DACL) of a file or folder as SDDL text, as Wine keeps
        them (it keeps what a program sets, but enforces none of it), read by
        wininfo.exe; None when they cannot be read."""
        proc = run_to_files([self.suite.flavour.helper, str(self.suite.tools["wininfo"]), "sddl", windows_path],
                            env=self.env, timeout=60)
        if proc.returncode != 0:
            return None
        return json.loads(proc.stdout.decode("utf-8").strip() or "null")

    def reg_values(self, key, view=None):
        """The values of one registry key as {name: (type, data)}, or None when the
        key is missing. Read through `reg export`, whose UTF-16 file keeps every
        character whatever the console code page, by a 64-bit reg.exe: view "32"
        reads the registry's 32-bit view (where a 32-bit program's HKLM\\Software
        writes land), "64" the 64-bit one, None the 64-bit tool's default.
        Names are compared as written; the default value is "". Types: "sz",
        "dword" (int), "hex" (bytes), "hex(N)" (bytes)."""
        tree = self.reg_tree(key, view)
        return None if tree is None else next(iter(tree.values()), {})

    def reg_tree(self, key, view=None):
        """The key and every key below it, as {key path: {name: (type, data)}} in
        the order of the export (see reg_values); None when the key is missing."""
        out = self.root / "export.reg"
        if out.exists():
            out.unlink()
        extra = [f"/reg:{view}"] if view else []
        proc = self.suite.wine(self.env, "reg", "export", key, f"Z:{out}".replace("/", "\\"), "/y", *extra,
                               check=False)
        if proc.returncode != 0 or not out.exists():
            return None
        raw = out.read_bytes()
        text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("utf-8", "replace")
        tree = {}
        values = None
        logical = []
        for line in text.splitlines():
            if logical and logical[-1].endswith("\\"):
                logical[-1] = logical[-1][:-1] + line.strip()
            else:
                logical.append(line)
        for line in logical:
            if line.startswith("["):
                values = tree.setdefault(line.strip()[1:-1], {})
                continue
            if values is None or "=" not in line:
                continue
            if line.startswith("@="):
                name, data = "", line[2:]
            elif line.startswith('"'):
                end = 1
                while line[end] != '"':
                    end += 2 if line[end] == "\\" else 1
                name = line[1:end].replace('\\"', '"').replace("\\\\", "\\")
                data = line[end + 2:]
            else:
                continue
            if data.startswith('"'):
                values[name] = ("sz", data[1:-1].replace('\\"', '"').replace("\\\\", "\\"))
            elif data.startswith("dword:"):
                values[name] = ("dword", int(data[6:], 16))
            elif data.startswith("hex"):
                kind, _, hexes = data.partition(":")
                values[name] = (kind, bytes(int(h, 16) for h in hexes.split(",") if h.strip()))
        return tree

    def lnkinfo(self, path):
        proc = subprocess.run(["lnkinfo", str(path)], capture_output=True, timeout=60)
        info = {}
        for line in proc.stdout.decode("utf-8", errors="replace").splitlines():
            if ":" in line and line.startswith("\t"):
                key, _, data = line.strip().partition(":")
                info.setdefault(key.strip(), data.strip())
        info["_ok"] = proc.returncode == 0
        return info

    def markers(self, name):
        path = self.prefix / "drive_c" / "markers" / f"{name}.txt"
        if not path.exists():
            return []
        return [line for line in path.read_text(encoding="utf-8", errors="replace").splitlines() if line]

    def wait_marker(self, name, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            lines = self.markers(name)
            if lines:
                return lines
            time.sleep(0.3)
        return []


def read_ini_cp1251(path):
    """Uninstall.ini as {section: [(key, value), ...]} in file order."""
    sections = {}
    current = None
    text = Path(path).read_bytes().decode("cp1251")
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], [])
        elif "=" in line and current is not None:
            key, _, value = line.partition("=")
            current.append((key, value))
    return sections


class Windows(list):
    """The window list of one wininfo call."""

    def top(self, text=None, cls=None, visible=True):
        for w in self:
            if w["depth"] == 0 and (text is None or w["text"] == text) and (cls is None or w["class"] == cls) \
                    and (not visible or w["visible"]):
                return w
        return None

    def children(self, top, visible_only=False):
        """Every control below `top`, depth first."""
        result = []
        inside = False
        for w in self:
            if w is top:
                inside = True
                continue
            if inside:
                if w["depth"] == 0:
                    break
                if not visible_only or w["visible"]:
                    result.append(w)
        return result

    def control(self, top, text, cls=None, visible=True):
        for w in self.children(top):
            if w["text"] == text and (cls is None or w["class"] == cls) and (not visible or w["visible"]):
                return w
        return None

    def by_id(self, top, control_id):
        for w in self.children(top):
            if w["id"] == control_id:
                return w
        return None

    def texts(self, top):
        return [w["text"] for w in self.children(top, visible_only=True) if w["text"]]
