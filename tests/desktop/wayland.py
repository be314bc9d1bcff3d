"""A Wayland session as GNOME runs one: a headless mutter on a private bus, its XWayland for the
program and other X clients, trayer on that X display, and real keys through mutter's
RemoteDesktop API, which reach Wayland and X clients alike."""
import glob
import os
import re
import shutil
import subprocess
import tempfile
import time

from harness import ARTIFACTS, Desktop, end_process, wait_for

SYSTEM_PYTHON = "/usr/bin/python3"  # with gi, for the RemoteDesktop client
KEYSYMS = {"ctrl": 0xFFE3, "shift": 0xFFE1, "alt": 0xFFE9, "Return": 0xFF0D, "Tab": 0xFF09,
           "space": 0x20}


class MutterDesktop(Desktop):
    """One private GNOME-like Wayland session; everything started here ends here."""

    def __init__(self, tray=True):
        try:
            self.start(tray)
        except BaseException:
            self.close()
            raise

    def start(self, tray):
        self.keys = self.xvfb = self.bus = None
        self.saved_auth = os.environ.get("XAUTHORITY")
        self.processes = []
        self.logs = {}
        self.home = tempfile.mkdtemp(prefix="vellumi-home-")
        self.runtime = tempfile.mkdtemp(prefix="vellumi-run-")
        os.chmod(self.runtime, 0o700)
        self.env = dict(os.environ)
        self.env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, NO_AT_BRIDGE="1",
                        LANG="C.UTF-8")
        for name in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.start_bus()
        self.window_manager = None
        log = os.path.join(self.runtime, "mutter.log")
        wayland = f"vellumi-{os.getpid()}"
        with open(log, "wb") as out:
            self.xvfb = subprocess.Popen(
                ["mutter", "--headless", "--wayland", "--virtual-monitor", "1024x768",
                 "--wayland-display", wayland], env=self.env, stdout=out,
                stderr=subprocess.STDOUT)

        def x_display():
            with open(log, errors="replace") as f:
                found = re.search(r"Using public X11 display (:\d+)", f.read())
            return found and found.group(1)
        self.display = wait_for(x_display, 30, what="mutter's XWayland display")
        auth = wait_for(lambda: glob.glob(os.path.join(self.runtime, ".mutter-Xwaylandauth.*")),
                        10, what="XWayland's auth file")[0]
        # The X server is XWayland, for the program and every X client; native clients are
        # started with GDK_BACKEND=wayland.
        self.env.update(DISPLAY=self.display, XAUTHORITY=auth, WAYLAND_DISPLAY=wayland,
                        GDK_BACKEND="x11")
        # This process asks the X server itself (selection owners).
        os.environ["XAUTHORITY"] = auth
        wait_for(lambda: "_NET_SUPPORTING_WM_CHECK" in self.x("xprop", "-root"), 30,
                 what="mutter to manage XWayland's screen")
        self.keys = subprocess.Popen(
            [SYSTEM_PYTHON, os.path.join(os.path.dirname(__file__), "remote_keys.py")],
            env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.keys.stdout.readline().strip() != "ready":
            raise AssertionError("mutter's RemoteDesktop session did not start")
        # The seat has a keyboard from the first key on.
        self.send_key(KEYSYMS["shift"], True)
        self.send_key(KEYSYMS["shift"], False)
        self.tray = self.start_tray() if tray else None

    def send_key(self, keysym, down):
        self.keys.stdin.write(f"{keysym:#x} {1 if down else 0}\n")
        self.keys.stdin.flush()
        if self.keys.stdout.readline().strip() != "ok":
            raise AssertionError("mutter refused a key")

    @staticmethod
    def keysym(name):
        return KEYSYMS.get(name, ord(name) if len(name) == 1 else None)

    def keydown(self, *keys):
        for key in keys:
            self.send_key(self.keysym(key), True)

    def keyup(self, *keys):
        for key in keys:
            self.send_key(self.keysym(key), False)

    def type(self, text):
        for char in text:
            self.send_key(ord(char), True)
            self.send_key(ord(char), False)
            time.sleep(0.03)

    def wayland_env(self):
        """The environment of a native Wayland client."""
        env = dict(self.env, GDK_BACKEND="wayland")
        env.pop("DISPLAY", None)
        return env

    def wl_copy(self, text):
        """A copy made by a native Wayland client, seen to have landed on XWayland's side; the
        client keeps serving it until the next copy, or until it is ended."""
        process = self.spawn(["wl-copy", "--foreground", text], env=self.wayland_env())
        wait_for(lambda: self.x("xclip", "-o", "-selection", "clipboard") == text, 15,
                 what=f"the copy of {text!r} on the X side")
        return process

    def screenshot(self, name):
        # XWayland is rootless: there is no root window to read, only windows.
        windows = self.search("--onlyvisible", "--name", "^Vellumi v1.0$")
        if not windows:
            return None
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, name + ".png")
        self.x("import", "-window", windows[-1], path)
        return path

    def close(self):
        if self.keys is not None and self.keys.poll() is None:
            self.keys.stdin.close()
            end_process(self.keys)
        if self.saved_auth is None:
            os.environ.pop("XAUTHORITY", None)
        else:
            os.environ["XAUTHORITY"] = self.saved_auth
        for process in reversed(self.processes):
            end_process(process)
        for process in (self.xvfb, self.bus):
            if process is not None:
                end_process(process)
        shutil.rmtree(self.home, ignore_errors=True)
        shutil.rmtree(self.runtime, ignore_errors=True)
