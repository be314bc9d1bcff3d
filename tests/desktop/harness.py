"""A real desktop for the tests: Xvfb, openbox, an XEmbed tray (trayer), a session bus, the real
program and real applications, driven with real XTEST key and button events (xdotool
keydown/keyup).

Every wait is on state and fails naming what it waited for. Every process a test starts ends
with the test, and every test class meets the program as a user first sees it (running, shown,
no box open), whatever an earlier test did or failed to undo."""
import ctypes
import inspect
import os
import pwd
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

PROGRAM = os.environ.get("VELLUMI_PROGRAM", "build/vellumi")


def default_artifacts():
    """Beside the program, as under ctest, so that two build trees' runs keep theirs apart."""
    if "VELLUMI_PROGRAM" in os.environ:
        return os.path.join(os.path.dirname(os.path.abspath(PROGRAM)), "desktop-shots")
    return os.path.join(tempfile.gettempdir(), "vellumi-shots")


ARTIFACTS = os.environ.get("VELLUMI_ARTIFACTS") or default_artifacts()
TITLE = "Vellumi v1.0"


def package_release(package):
    """The first number of an installed Debian package's version (0 when it is not there):
    the release of a tool whose behaviour a test depends on."""
    version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                             capture_output=True, text=True).stdout
    found = re.match(r"\d+", version)
    return int(found.group(0)) if found else 0


def entry_program():
    """The GTK 3 entry dialog the tests copy from, as users' applications do: zenity, or yad
    where zenity is a GTK 4 program (Debian 13's: its entry never owns PRIMARY, and fcitx5's
    GTK 3 module does not reach it). Both take --entry, --title, --text and --entry-text."""
    linked = subprocess.run(["ldd", shutil.which("zenity") or "/usr/bin/zenity"],
                            capture_output=True, text=True).stdout
    return "zenity" if "libgtk-3" in linked else "yad"


ENTRY = entry_program()
# What GLib, GTK and WebKit print when they were called wrongly or something failed; a normal
# run prints none of it.
NOISE = re.compile(r"CRITICAL|WARNING|-Warning|\*\* \(.*\): ERROR")


class WaitTimeout(AssertionError):
    pass


def describe(predicate):
    try:
        return inspect.getsource(predicate).strip()
    except (OSError, TypeError):
        return repr(predicate)


def wait_for(predicate, timeout=10.0, step=0.05, what=None):
    """Polls until predicate() is truthy and returns that value; fails naming `what` (or the
    predicate's own line) when it is not within `timeout` seconds."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= end:
            raise WaitTimeout(f"waited {timeout:g} s for {what or describe(predicate)}")
        time.sleep(step)


def holds(predicate, seconds, what=None, step=0.05):
    """Fails as soon as predicate() turns falsy within `seconds`: a thing that must not happen.
    An absence has no state to wait on, so this one wait is on time; a slow machine can only
    make it pass where it should fail, never the other way."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not predicate():
            raise AssertionError(f"within {seconds:g} s: {what or describe(predicate)} no longer held")
        time.sleep(step)


_xlib = None


def selection_owner(display, selection):
    """The window that owns an X selection on `display`, or 0: asked of the server directly,
    as a program looking for a tray does."""
    global _xlib
    if _xlib is None:
        _xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
        _xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        _xlib.XOpenDisplay.restype = ctypes.c_void_p
        _xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        _xlib.XInternAtom.restype = ctypes.c_ulong
        _xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        _xlib.XGetSelectionOwner.restype = ctypes.c_ulong
        _xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = _xlib.XOpenDisplay(display.encode())
    if not connection:
        return 0
    try:
        return _xlib.XGetSelectionOwner(connection, _xlib.XInternAtom(connection, selection.encode(), 0))
    finally:
        _xlib.XCloseDisplay(connection)


FORM_FACE = "#F0F0F0"   # the form's background, the system's button face
PANE_AREA = (8, 64, 321, 241)  # the page pane in the client area: left, top, width, height


def pixel(path, x, y):
    """The colour of one pixel of a picture, as #RRGGBB."""
    text = subprocess.run(["convert", path, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                          check=True, capture_output=True, text=True).stdout
    return re.search(r"#[0-9A-F]{6}", text).group(0)


def check_form_picture(path, left, top, name):
    """What a person checks on a picture of the window whose client area starts at (left, top):
    the form's grey around the page pane, the pane drawn (not grey) to its edges, and the form
    ending 313 px down, 338 px across: nothing of it below or beside."""
    pane_x, pane_y, pane_w, pane_h = PANE_AREA
    expected = {
        "the form's grey beside the pane": ((3, 120), True),
        "the form's grey below the pane": ((160, pane_y + pane_h + 4), True),
        "the pane's top left drawn": ((pane_x + 2, pane_y + 2), False),
        "the pane's bottom right drawn": ((pane_x + pane_w - 3, pane_y + pane_h - 3), False),
        "nothing of the form below it": ((160, 313 + 3), False),
        "nothing of the form beside it": ((338 + 3, 160), False),
    }
    for what, ((x, y), face) in expected.items():
        colour = pixel(path, left + x, top + y)
        if (colour == FORM_FACE) != face:
            raise AssertionError(f"{name}: {what}: {colour} at ({x}, {y}) of the client area")


# What drawing with GL maps into a process: Mesa (its EGL and GLX vendor libraries, its drivers,
# the LLVM they are built on). The dispatch stubs libEGL, libGLX and libGL, and libgbm, are
# linked by the engine and GStreamer and map whether or not anything draws.
GL_LIBRARY = re.compile(r"/lib(EGL_mesa|GLX_mesa|glapi|gallium|LLVM)[-.]|/dri/")


def gl_mapped(pid):
    """The GL libraries process `pid` has mapped."""
    with open(f"/proc/{pid}/maps") as f:
        paths = {line.split(None, 5)[5].strip() for line in f if len(line.split(None, 5)) == 6}
    return sorted(p for p in paths if GL_LIBRARY.search(p))


def build_marked_copy(path):
    """Builds the GTK copy source that marks its copies as a password manager does."""
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0"], check=True,
                           capture_output=True, text=True).stdout.split()
    subprocess.run(["cc", "-O2", "-o", path,
                    os.path.join(os.path.dirname(__file__), "marked_copy.c"), *flags], check=True)


def said(process, word, timeout=15):
    """Waits until `process` prints a line that starts with `word` on its stdout (a pipe), and
    returns the rest of that line; fails if it does not in `timeout` seconds. What it printed
    before that line is passed over."""
    fd = process.stdout.fileno()
    end = time.monotonic() + timeout
    while True:
        # Read unbuffered, and kept on the process, so that no line is lost between calls.
        pending = getattr(process, "pending_output", b"")
        while b"\n" in pending:
            got, pending = pending.split(b"\n", 1)
            process.pending_output = pending
            first, _, rest = got.decode(errors="replace").strip().partition(" ")
            if first == word:
                return rest
        left = end - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            break
        data = os.read(fd, 4096)
        if not data:
            break
        process.pending_output = pending + data
    raise AssertionError(f"{process.args[0]} did not say {word!r} within {timeout:g} s")


def end_process(process, timeout=5):
    """SIGTERM, then SIGKILL if it does not go; never leaves it running."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def session_mark(runtime):
    """What the environment of everything a session starts carries, and nothing else does:
    the processes left of it are found by it (session_processes)."""
    return {"VELLUMI_TEST_SESSION": runtime}


def session_processes(runtime):
    """The live processes whose environment carries the mark of the session of `runtime`, as
    {pid: command line}."""
    mark = b"\0VELLUMI_TEST_SESSION=" + runtime.encode() + b"\0"
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                environment = b"\0" + f.read()
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue  # gone meanwhile, or a zombie
        if mark in environment + b"\0":
            found[int(entry)] = command
    return found


def process_state(pid):
    """How a process stands, for a failure's message: its state, parent, age, what it waits in
    and on which files."""
    def read(name):
        try:
            with open(f"/proc/{pid}/{name}", errors="replace") as f:
                return f.read()
        except OSError:
            return ""
    status = dict(line.split(":\t", 1) for line in read("status").splitlines() if ":\t" in line)
    try:
        files = {fd: os.readlink(f"/proc/{pid}/fd/{fd}") for fd in os.listdir(f"/proc/{pid}/fd")}
    except OSError:
        files = {}
    age = time.monotonic() - int(read("stat").rsplit(")", 1)[-1].split()[19] or 0) / os.sysconf(
        "SC_CLK_TCK") if read("stat") else 0
    return (f"state {status.get('State', '?')}, parent {status.get('PPid', '?')}, "
            f"{age:.1f} s old, waiting in {read('wchan') or '?'}, files {files}")


def end_leftovers(runtime, timeout=10):
    """Fails if a process of the session of `runtime` outlives it, once what ends with its bus
    and display has had `timeout` seconds to go; ends those left either way, so that the next
    test meets none."""
    try:
        wait_for(lambda: not session_processes(runtime), timeout, step=0.1)
    except WaitTimeout:
        left = {pid: f"{command} [{process_state(pid)}]"
                for pid, command in session_processes(runtime).items()}
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        raise AssertionError(f"processes outlived their session: {left}") from None


class NormalUser:
    """A normal user of the machine (no privileges, no capabilities), made for the tests when
    it is missing; what a session of theirs starts runs as them through `prefix`."""
    NAME = "vellumi-tester"

    def __init__(self):
        try:
            entry = pwd.getpwnam(self.NAME)
        except KeyError:
            subprocess.run(["useradd", "--no-create-home", "--user-group", "--shell",
                            "/usr/sbin/nologin", self.NAME], check=True, timeout=60)
            entry = pwd.getpwnam(self.NAME)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid

    def prefix(self):
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--init-groups", "--"]

    def own(self, path):
        os.chown(path, self.uid, self.gid)


# What every session starts with unless a test brings it: no accessibility bridge, and no input
# method (an input method's GTK module, installed for the tests that bring one, claims every
# locale and would start its daemon on each session's bus for every GTK program).
QUIET_SESSION = {"NO_AT_BRIDGE": "1", "GTK_IM_MODULE": "gtk-im-context-simple"}


class Desktop:
    """One private X session. Everything started here is ended here, by its PID. With `user`
    (a NormalUser), the session is theirs: its HOME, runtime directory and bus belong to them
    and everything but the X server runs as them, with a clean environment."""
    started = 0
    # The sessions that make themselves (wayland.py's) are root's.
    user = None

    def __init__(self, tray=True, window_manager=True, width=1024, height=768, user=None):
        self.processes = []
        self.logs = {}
        self.user = user
        self.home = tempfile.mkdtemp(prefix="vellumi-home-")
        self.runtime = tempfile.mkdtemp(prefix="vellumi-run-")
        os.chmod(self.runtime, 0o700)
        # The entry dialog's settings (yad writes them), out of the home and the runtime
        # directory, which the normal user's tests compare with what they held before.
        self.entry_config = tempfile.mkdtemp(prefix="vellumi-entry-")
        if user:
            user.own(self.home)
            user.own(self.runtime)
            user.own(self.entry_config)
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        self.display = f":{number}"
        if user:
            self.env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "USER": NormalUser.NAME,
                        "LOGNAME": NormalUser.NAME, "SHELL": "/bin/sh"}
        else:
            self.env = dict(os.environ)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.update(DISPLAY=self.display, HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                        GDK_BACKEND="x11", LANG="C.UTF-8", **QUIET_SESSION,
                        **session_mark(self.runtime))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.start_bus()
        self.window_manager = None
        if window_manager:
            self.window_manager = self.spawn(["openbox", "--sm-disable"])
            wait_for(lambda: "_NET_SUPPORTING_WM_CHECK" in self.x("xprop", "-root"), 10,
                     what="openbox to manage the screen")
        self.tray = self.start_tray() if tray else None

    def start_bus(self):
        """A session bus of this desktop's own, as every desktop session has, with the
        standard services (the accessibility bus among them) started on demand; they end
        with it. They run in the session's environment: without its XDG_RUNTIME_DIR the
        accessibility bus's launcher falls back to ~/.cache/at-spi/bus, one socket for every
        session of the user, and one session's programs and screen reader meet another's."""
        read, write = os.pipe()
        self.bus = subprocess.Popen(
            self.as_user(["dbus-daemon", "--session", "--nofork", f"--print-address={write}"]),
            pass_fds=(write,), env=self.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            return f.readline().strip()

    def start_tray(self):
        tray = self.spawn(["trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                           "pixel", "--width", "120", "--height", "32", "--SetDockType", "true",
                           "--transparent", "false", "--tint", "0xd0d0d0"])
        # The tray is ready once it owns the system-tray selection icons dock into.
        wait_for(self.tray_manager, 10, what="trayer to own _NET_SYSTEM_TRAY_S0")
        return tray

    def tray_manager(self):
        return selection_owner(self.display, "_NET_SYSTEM_TRAY_S0")

    def as_user(self, argv):
        """`argv` run as the session's user, if it has one."""
        return self.user.prefix() + list(argv) if self.user else list(argv)

    def spawn(self, argv, **kwargs):
        process = subprocess.Popen(self.as_user(argv), env=kwargs.pop("env", self.env),
                                   stdout=kwargs.pop("stdout", subprocess.DEVNULL),
                                   stderr=kwargs.pop("stderr", subprocess.DEVNULL), **kwargs)
        self.processes.append(process)
        return process

    def entry(self, title, text="s", entry_text=None):
        """An entry dialog (ENTRY) titled `title`, its entry holding `entry_text`, selected."""
        argv = [ENTRY, "--entry", f"--title={title}", f"--text={text}"]
        if entry_text is not None:
            argv.append(f"--entry-text={entry_text}")
        return self.spawn(argv, env=dict(self.env, XDG_CONFIG_HOME=self.entry_config))

    def x(self, *argv, check=False):
        result = subprocess.run(list(argv), env=self.env, capture_output=True, text=True,
                                check=check, timeout=30)
        return result.stdout

    def search(self, *criteria):
        return self.x("xdotool", "search", *criteria).split()

    def find_windows(self, name, wider_than=0):
        """Shown top-level windows of that title that the window manager manages (the tray
        icon carries the title too, but is no client of the manager)."""
        clients = {int(w, 16) for w in self.client_list()}
        found = self.search("--onlyvisible", "--name", f"^{re.escape(name)}$")
        return [w for w in found if int(w) in clients and
                (not wider_than or int(self.geometry(w).get("Width", "0")) > wider_than)]

    def visible_window(self, name, timeout=10.0, wider_than=0):
        """The newest such window; fails when none comes within `timeout` seconds."""
        return wait_for(lambda: self.find_windows(name, wider_than), timeout,
                        what=f"a shown window titled {name!r}")[-1]

    def start_program(self, program=PROGRAM, wrapper=(), **kwargs):
        """The program, through `wrapper` (a command that execs its arguments) if given."""
        # Its output goes to a file: a pipe nobody reads would stall it once full.
        os.makedirs(ARTIFACTS, exist_ok=True)
        Desktop.started += 1
        path = os.path.join(ARTIFACTS, f"vellumi-{os.getpid()}-{Desktop.started}.log")
        with open(path, "wb") as log:
            process = self.spawn([*wrapper, program], stdout=log, stderr=subprocess.STDOUT,
                                 **kwargs)
        self.logs[process.pid] = [path, 0]
        return process

    def new_output(self, process):
        """What the program printed since the last call, as text."""
        entry = self.logs.get(process.pid)
        if entry is None:
            return ""
        with open(entry[0], "rb") as f:
            f.seek(entry[1])
            data = f.read()
        entry[1] += len(data)
        return data.decode("utf-8", "replace")

    def viewable_windows(self):
        tree = self.x("xwininfo", "-root", "-children")
        ids = re.findall(r"^\s+(0x[0-9a-f]+)", tree, re.M)
        return {w for w in ids if "IsViewable" in self.x("xwininfo", "-id", w)}

    # Real key events, as a person's keyboard makes them.
    def keydown(self, *keys):
        self.x("xdotool", "keydown", *keys)

    def keyup(self, *keys):
        self.x("xdotool", "keyup", *keys)

    def press(self, combo, hold=0.15):
        keys = combo.split("+")
        self.keydown(*keys)
        time.sleep(hold)
        self.keyup(*reversed(keys))

    def click(self, window, x, y, button=1, repeat=1):
        """The pointer moved to (x, y) inside `window`, then real button presses."""
        self.x("xdotool", "mousemove", "--window", window, str(x), str(y))
        time.sleep(0.1)
        self.x("xdotool", "click", "--repeat", str(repeat), "--delay", "80", str(button))
        time.sleep(0.2)

    def type(self, text):
        self.x("xdotool", "type", "--delay", "30", text)

    def focused(self):
        return self.x("xdotool", "getwindowfocus").strip()

    def name_of(self, window):
        return self.x("xdotool", "getwindowname", window).strip()

    def geometry(self, window):
        info = self.x("xwininfo", "-id", window)
        values = {}
        for line in info.splitlines():
            if ":" in line:
                key, _, value = line.strip().partition(":")
                values[key.strip()] = value.strip()
        return values

    def shown(self, window):
        return self.geometry(window).get("Map State") == "IsViewable"

    def windows_of(self, process):
        """The managed windows that belong to `process`."""
        return [str(int(w, 16)) for w in self.client_list()
                if f"= {process.pid}" in self.x("xprop", "-id", w, "_NET_WM_PID")]

    def client_list(self):
        return [w.strip() for w in self.x("xprop", "-root", "_NET_CLIENT_LIST")
                .partition("#")[2].split(",") if w.strip()]

    def active_window(self):
        """The window the window manager holds active (_NET_ACTIVE_WINDOW), as xdotool names
        windows; None where no manager says."""
        found = re.search(r"window id # (0x[0-9a-f]+)",
                          self.x("xprop", "-root", "_NET_ACTIVE_WINDOW"))
        return str(int(found.group(1), 16)) if found else None

    def activate(self, window):
        """The window given the keyboard focus by the window manager, and taken by the manager
        as the active one; keys sent before that would go elsewhere (the X focus alone may move
        before the manager has seen it move: openbox's Alt+F4 then closes no window), so this
        fails rather than return early."""
        def active():
            return self.focused() == window and self.active_window() in (window, None)

        def focused():
            if active():
                return True
            # Not --sync: xdotool would wait for ever on a window the manager will not activate.
            self.x("xdotool", "windowactivate", window)
            return active()
        wait_for(focused, 10, step=0.2, what=f"window {window} to get the focus")

    def minimise(self, window):
        self.x("xdotool", "windowminimize", window)
        wait_for(lambda: self.geometry(window).get("Map State") == "IsUnMapped", 10,
                 what=f"window {window} to be minimised")

    def minimise_to_tray(self, window):
        """Minimises it and waits for the program to take it off the task list, as it does once
        the window manager has iconified it."""
        self.minimise(window)
        wait_for(lambda: int(window) not in [int(w, 16) for w in self.client_list()], 10,
                 what=f"window {window} to leave the task list")

    def clipboard_text(self):
        """The clipboard's text, as the program's side sees it."""
        return self.x("xclip", "-o", "-selection", "clipboard")

    def clear_clipboard(self):
        """An empty clipboard, so that what was copied in an earlier test is not taken for a
        copy made now."""
        self.spawn(["xclip", "-selection", "clipboard", "-i", "/dev/null"])
        wait_for(lambda: self.clipboard_text() == "", 10, step=0.2, what="an empty clipboard")

    def pixels(self, window, x, y, width, height):
        """A digest of what `window` shows in that rectangle: changes when the drawing does."""
        path = os.path.join(tempfile.gettempdir(), f"vellumi-crop-{os.getpid()}.png")
        self.x("import", "-window", window, path)
        digest = self.x("convert", path, "-crop", f"{width}x{height}+{x}+{y}", "-format", "%#",
                        "info:").strip()
        os.remove(path)
        return digest

    def screenshot(self, name, window=None):
        """The screen, kept under ARTIFACTS; with `window`, the program's window in it checked
        as a person would look at it (check_form_picture)."""
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, name + ".png")
        self.x("import", "-window", "root", path)
        if window is not None:
            g = self.geometry(window)
            check_form_picture(path, int(g["Absolute upper-left X"]),
                               int(g["Absolute upper-left Y"]), name)
        return path

    def stack_of(self, process):
        """Where a program that does not answer is stuck, for the failure message."""
        # With the framework's own state: whether a close reached it (terminated_), and
        # whether its loop was running then (running_) or a handler was (dispatching_).
        result = subprocess.run(["gdb", "-p", str(process.pid), "-batch", "-ex",
                                 "thread apply all bt 12", "-ex", "print *Application"],
                                capture_output=True, text=True,
                                timeout=60) if shutil.which("gdb") else None
        return result.stdout[-6000:] if result else "(no gdb)"

    def end_started_since(self, mark, keep=()):
        """Ends what was started after `mark` (an index into self.processes), but `keep`."""
        for process in reversed(self.processes[mark:]):
            if process not in keep:
                end_process(process)

    def close(self):
        for process in reversed(self.processes):
            end_process(process)
        for process in (self.xvfb, self.bus):
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        try:
            end_leftovers(self.runtime)
        finally:
            shutil.rmtree(self.home, ignore_errors=True)
            shutil.rmtree(self.runtime, ignore_errors=True)
            shutil.rmtree(self.entry_config, ignore_errors=True)


class DesktopTest(unittest.TestCase):
    """A test class with its own X session and, unless `start` is off, the program running in
    it. Before each test the program is made as a user first meets it: running, its window
    shown and managed, no box of its own open; a test that changes that (minimises, closes,
    leaves a box) does not pass the change on. What a test starts ends with it, and whatever
    the program prints in a test that is GLib, GTK or WebKit noise fails that test."""
    tray = True
    start = True
    # Output a test's own faults make the program print (a killed web process, say).
    expected_noise = None

    @classmethod
    def setUpClass(cls):
        cls.desktop = cls.make_desktop()
        # Class cleanups run even when setUpClass fails: nothing is left running.
        cls.addClassCleanup(cls.desktop.close)
        cls.program = None
        cls.window = None
        if cls.start:
            cls.start_main_program()

    @classmethod
    def make_desktop(cls):
        return Desktop(tray=cls.tray)

    @classmethod
    def start_main_program(cls):
        cls.program = cls.desktop.start_program()
        cls.window = cls.desktop.visible_window(TITLE, 30)
        cls.prepare()

    @classmethod
    def prepare(cls):
        """What the class needs of a freshly started program (a tick in a box, say)."""

    def program_as_new(self):
        d = self.desktop
        if self.program is None or self.program.poll() is not None:
            return False
        clients = [str(int(w, 16)) for w in d.client_list()]
        if self.window not in clients or not d.shown(self.window):
            return False
        # No box of its own left open.
        return d.windows_of(self.program) == [self.window]

    def setUp(self):
        d = self.desktop
        if self.tray and (d.tray is None or d.tray.poll() is not None):
            d.tray = d.start_tray()
        if self.start and not self.program_as_new():
            cls = type(self)
            if cls.program is not None:
                end_process(cls.program)
            cls.start_main_program()
        self.mark = len(d.processes)
        # Cleanups run last to first: what the test started ends, then its output is read.
        self.addCleanup(self.check_output)
        self.addCleanup(self.end_what_the_test_started)
        self.watched = [p for p in (self.program,) if p is not None]

    def watch(self, process):
        """A program this test started whose output counts too."""
        self.watched.append(process)
        return process

    def start_program(self, **kwargs):
        return self.watch(self.desktop.start_program(**kwargs))

    def end_what_the_test_started(self):
        d = self.desktop
        keep = {p for p in (d.tray, d.window_manager, self.program) if p is not None}
        d.end_started_since(self.mark, keep)

    def check_output(self):
        printed = "".join(self.desktop.new_output(p) for p in self.watched)
        noise = [line for line in printed.splitlines() if NOISE.search(line) and not (
            self.expected_noise and re.search(self.expected_noise, line))]
        self.assertEqual(noise, [], "the program printed toolkit warnings")

    def wait_for_exit(self, process, timeout=20, what="the program to end"):
        """The exit code; fails with where the program is stuck if it does not end."""
        try:
            return process.wait(timeout)
        except subprocess.TimeoutExpired:
            d = self.desktop
            windows = d.search("--pid", str(process.pid))
            raise AssertionError(
                f"waited {timeout} s for {what}; its windows {windows}; the focus in "
                f"{d.focused()}, the manager's active window {d.active_window()}; stack:\n"
                + d.stack_of(process)) from None


def main():
    # VELLUMI_TEST_ORDER=reverse runs each class's tests last to first: no test may rely on
    # what another did before it.
    if os.environ.get("VELLUMI_TEST_ORDER") == "reverse":
        unittest.TestLoader.sortTestMethodsUsing = staticmethod(lambda a, b: (a < b) - (a > b))
    unittest.main(verbosity=2)
