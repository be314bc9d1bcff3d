"""A real desktop for the tests: Xvfb, openbox, an XEmbed tray (trayer), the real program and
real applications, driven with real XTEST key and button events (xdotool keydown/keyup)."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

PROGRAM = os.environ.get("VELLUMI_PROGRAM", "build/vellumi")
ARTIFACTS = os.environ.get("VELLUMI_ARTIFACTS", os.path.join(tempfile.gettempdir(), "vellumi-shots"))
TITLE = "Vellumi v1.0"


def wait_for(predicate, timeout=10.0, step=0.05):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= end:
            return value
        time.sleep(step)


class Desktop:
    """One private X session. Everything started here is ended here, by its PID."""
    started = 0

    def __init__(self, tray=True, window_manager=True, width=1024, height=768):
        self.processes = []
        self.home = tempfile.mkdtemp(prefix="vellumi-home-")
        self.runtime = tempfile.mkdtemp(prefix="vellumi-run-")
        os.chmod(self.runtime, 0o700)
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        self.display = f":{number}"
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(name, None)
        self.env.update(DISPLAY=self.display, HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                        NO_AT_BRIDGE="1", GDK_BACKEND="x11", LANG="C.UTF-8")
        if window_manager:
            self.window_manager = self.spawn(["openbox", "--sm-disable"])
            wait_for(lambda: "_NET_SUPPORTING_WM_CHECK" in self.x("xprop", "-root"), 10)
        self.tray = self.start_tray() if tray else None

    def start_tray(self):
        tray = self.spawn(["trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                           "pixel", "--width", "120", "--height", "32", "--SetDockType", "true",
                           "--transparent", "false", "--tint", "0xd0d0d0"])
        wait_for(lambda: self.search("--class", "trayer"), 10)
        time.sleep(0.3)
        return tray

    def spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, env=kwargs.pop("env", self.env),
                                   stdout=kwargs.pop("stdout", subprocess.DEVNULL),
                                   stderr=kwargs.pop("stderr", subprocess.DEVNULL), **kwargs)
        self.processes.append(process)
        return process

    def x(self, *argv, check=False):
        result = subprocess.run(list(argv), env=self.env, capture_output=True, text=True,
                                check=check, timeout=30)
        return result.stdout

    def search(self, *criteria):
        return self.x("xdotool", "search", *criteria).split()

    def visible_window(self, name, timeout=10.0, wider_than=0):
        """A shown top-level window of that title that the window manager manages (the tray
        icon carries the title too, but is no client of the manager)."""
        def find():
            clients = {int(w, 16) for w in self.client_list()}
            found = self.search("--onlyvisible", "--name", f"^{name}$")
            return [w for w in found if int(w) in clients and
                    (not wider_than or int(self.geometry(w).get("Width", "0")) > wider_than)]
        found = wait_for(find, timeout)
        return found[-1] if found else None

    def start_program(self, program=PROGRAM, **kwargs):
        # Its output goes to a file: a pipe nobody reads would stall it once full.
        os.makedirs(ARTIFACTS, exist_ok=True)
        Desktop.started += 1
        log = open(os.path.join(ARTIFACTS, f"vellumi-{os.getpid()}-{Desktop.started}.log"), "wb")
        try:
            return self.spawn([program], stdout=log, stderr=subprocess.STDOUT, **kwargs)
        finally:
            log.close()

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

    def client_list(self):
        return [w.strip() for w in self.x("xprop", "-root", "_NET_CLIENT_LIST")
                .partition("#")[2].split(",") if w.strip()]

    def activate(self, window):
        # Not --sync: xdotool would wait for ever on a window the manager will not activate.
        self.x("xdotool", "windowactivate", window)
        wait_for(lambda: self.focused() == window, 5)

    def minimise(self, window):
        self.x("xdotool", "windowminimize", window)
        return wait_for(lambda: self.geometry(window).get("Map State") == "IsUnMapped", 5)

    def screenshot(self, name):
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, name + ".png")
        self.x("import", "-window", "root", path)
        return path

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for process in reversed(self.processes):
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.xvfb.terminate()
        try:
            self.xvfb.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.xvfb.kill()
        shutil.rmtree(self.home, ignore_errors=True)
        shutil.rmtree(self.runtime, ignore_errors=True)


class DesktopTest(unittest.TestCase):
    """A test class with its own X session and the program started once in it."""
    tray = True
    start = True

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(tray=cls.tray)
        # Class cleanups run even when setUpClass fails: nothing is left running.
        cls.addClassCleanup(cls.desktop.close)
        cls.program = None
        cls.window = None
        if cls.start:
            cls.program = cls.desktop.start_program()
            cls.window = cls.desktop.visible_window(TITLE, 20)
            assert cls.window, "the main window did not appear"
            time.sleep(0.5)


def main():
    unittest.main(verbosity=2)
