"""Wayland sessions, headless: GNOME's (mutter on a private bus, real keys through its
RemoteDesktop API) and a wlroots one (sway, real keys through the virtual-keyboard protocol),
each with its XWayland for the program and other X clients and trayer on that X display. The
keys reach Wayland and X clients alike."""
import glob
import json
import os
import re
import shutil
import subprocess
import tempfile
import time

from harness import (ARTIFACTS, QUIET_SESSION, Desktop, end_leftovers, end_process, said,
                     session_mark, wait_for)

SYSTEM_PYTHON = "/usr/bin/python3"  # with gi, for the RemoteDesktop client
KEYSYMS = {"ctrl": 0xFFE3, "shift": 0xFFE1, "alt": 0xFFE9, "Return": 0xFF0D, "Tab": 0xFF09,
           "space": 0x20}


def wl_paste(env):
    """The Wayland clipboard's text, read through data-control; None when its source does not
    answer in time (an X application's copy whose application has gone can hang a read)."""
    try:
        return subprocess.run(["wl-paste", "-n"], env=env, capture_output=True, text=True,
                              timeout=5).stdout
    except subprocess.TimeoutExpired:
        return None


class MutterDesktop(Desktop):
    """One private GNOME-like Wayland session; everything started here ends here."""

    def __init__(self, tray=True):
        try:
            self.start(tray)
        except BaseException:
            self.close()
            raise

    def begin(self):
        """What both sessions hold before they start: nothing running yet, a private home and
        runtime directory."""
        self.keys = self.xvfb = self.bus = None
        self.saved_auth = os.environ.get("XAUTHORITY")
        self.processes = []
        self.logs = {}
        self.home = tempfile.mkdtemp(prefix="vellumi-home-")
        self.runtime = tempfile.mkdtemp(prefix="vellumi-run-")
        os.chmod(self.runtime, 0o700)
        self.entry_config = tempfile.mkdtemp(prefix="vellumi-entry-")
        # XWayland's socket folder, as an X server makes it: mutter starts no XWayland while
        # it is missing or not world-writable and sticky (on a fresh /tmp no Xvfb has made it).
        if not os.path.isdir("/tmp/.X11-unix"):
            os.makedirs("/tmp/.X11-unix", exist_ok=True)
            os.chmod("/tmp/.X11-unix", 0o1777)

    def start(self, tray):
        self.begin()
        self.env = dict(os.environ)
        self.env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, LANG="C.UTF-8",
                        **QUIET_SESSION, **session_mark(self.runtime))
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

    def wait_wayland_focus(self, process, title):
        """Until the native window `title` of `process` has the keyboard (it says so)."""
        said(process, "focused")

    press_x = Desktop.press  # keys for X clients: here the same real keys as for any client

    def copy_in(self, source):
        """Ctrl+C in a native window of the marked copy source, once it has the keyboard;
        returns when it copied (time.monotonic()). A press can reach a window that has the
        focus but not yet its keyboard, so Ctrl+C is pressed again until it copies."""
        self.wait_wayland_focus(source, "Marked source")
        for attempt in range(5):
            self.press("ctrl+c")
            try:
                return int(said(source, "copied", 3 if attempt < 4 else 15)) / 1e6
            except AssertionError:
                if attempt == 4:
                    raise

    def join_xwayland(self, display_file, wayland, compositor):
        """The X display a compositor's own client wrote to `display_file`, once its XWayland
        is managed: the program and the X clients run there, with no X authority."""
        def x_display():
            if not os.path.exists(display_file):
                return None
            with open(display_file) as f:
                return f.read().strip() or None
        self.display = wait_for(x_display, 30, what=f"{compositor}'s XWayland display")
        self.env.update(DISPLAY=self.display, GDK_BACKEND="x11", WAYLAND_DISPLAY=wayland)
        os.environ.pop("XAUTHORITY", None)
        wait_for(lambda: "_NET_SUPPORTING_WM_CHECK" in self.x("xprop", "-root"), 30,
                 what=f"{compositor} to manage XWayland's screen")

    def marked_source_env(self):
        """Where the marked copy source runs: a native Wayland client."""
        return self.wayland_env()

    def clear_clipboard(self):
        subprocess.run(["wl-copy", "--clear"], env=self.wayland_env(), timeout=30)
        wait_for(lambda: self.clipboard_text() == "", 10, step=0.4, what="an empty clipboard")

    def wayland_env(self):
        """The environment of a native Wayland client."""
        env = dict(self.env, GDK_BACKEND="wayland")
        env.pop("DISPLAY", None)
        return env

    def wl_copy(self, text):
        """A copy made by a native Wayland client, seen to have landed on XWayland's side; the
        client keeps serving it until the next copy, or until it is ended."""
        process = self.spawn(["wl-copy", "--foreground", text], env=self.wayland_env())
        if self.clipboard_readable:
            wait_for(lambda: self.clipboard_text() == text, 15,
                     what=f"the copy of {text!r} on the clipboard")
        return process

    # Whether the test may read the clipboard beside the program. mutter's bridge to XWayland
    # lost the program's request when the test asked at the same moment; the tests wait on
    # the lookups there instead.
    clipboard_readable = False

    def screenshot(self, name):
        # XWayland is rootless: there is no root window to read, only windows.
        windows = self.search("--onlyvisible", "--name", "^Vellumi v1.0$")
        if not windows:
            return None
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, name + ".png")
        # The main window, not the tray icon's, which carries the same name.
        window = max(windows, key=lambda w: int(self.geometry(w).get("Width", "0")))
        self.x("import", "-window", window, path)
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
        try:
            end_leftovers(self.runtime)
        finally:
            shutil.rmtree(self.home, ignore_errors=True)
            shutil.rmtree(self.runtime, ignore_errors=True)
            shutil.rmtree(self.entry_config, ignore_errors=True)


NOBODY = 65534  # sway refuses to run as root


class SwayDesktop(MutterDesktop):
    """One private sway session (wlroots: copies seen through data-control)."""

    def start(self, tray):
        self.begin()
        # sway's own directory: the Wayland and IPC sockets, and what it is asked to write.
        self.sway_dir = os.path.join(self.runtime, "sway")
        os.mkdir(self.sway_dir, 0o700)
        os.chown(self.sway_dir, NOBODY, NOBODY)
        os.chmod(self.runtime, 0o711)
        config = os.path.join(self.sway_dir, "config")
        with open(config, "w") as f:
            # XWayland from the start and for good (a lazy one ends once it has no clients, and
            # the one started in its place knows nothing of the xhost below); the window the
            # test activates gets the keyboard, as a click would give it.
            f.write("xwayland force\nfocus_on_window_activation focus\n")
        os.chmod(config, 0o644)
        # What sway says of itself and of the XWayland it runs, for a failure's reading.
        os.makedirs(ARTIFACTS, exist_ok=True)
        self.sway_log = open(os.path.join(ARTIFACTS, f"sway-{os.getpid()}.log"), "w")
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                    "XDG_RUNTIME_DIR": self.runtime, "LANG": "C.UTF-8", **QUIET_SESSION,
                    **session_mark(self.runtime)}
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.start_bus()
        self.window_manager = None
        self.xvfb = subprocess.Popen(
            ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
             "sway", "-c", config],
            env={"PATH": self.env["PATH"], "HOME": self.sway_dir, "XDG_RUNTIME_DIR": self.sway_dir,
                 "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                 "WLR_RENDERER": "pixman"},
            stdout=self.sway_log, stderr=subprocess.STDOUT)
        self.sway_log.close()
        self.ipc = ipc = wait_for(
            lambda: glob.glob(os.path.join(self.sway_dir, "sway-ipc.*.sock")), 30,
            what="sway's IPC socket")[0]
        wayland = wait_for(lambda: [os.path.basename(p) for p in
                                    glob.glob(os.path.join(self.sway_dir, "wayland-*"))
                                    if not p.endswith(".lock")], 10, what="sway's socket")[0]

        def in_sway(command):
            subprocess.run(["swaymsg", "-s", ipc, "exec", command], check=True,
                           stdout=subprocess.DEVNULL, timeout=30)
        # sway's own clients learn XWayland's display, and it lets only sway's user in until
        # told otherwise.
        display_file = os.path.join(self.sway_dir, "display")
        in_sway(f"xhost +si:localuser:root && echo $DISPLAY > {display_file}")
        self.join_xwayland(display_file, os.path.join(self.sway_dir, wayland), "sway")
        self.tray = self.start_tray() if tray else None

    def wait_wayland_focus(self, process, title):
        # The seat has no keyboard between two wtype runs, so no client is told of its focus;
        # sway's tree says where the keys will go.
        def focused(node):
            return (node.get("focused") and node.get("name") == title) or any(
                focused(child) for child in node.get("nodes", []) + node.get("floating_nodes", []))
        wait_for(lambda: focused(json.loads(subprocess.run(
            ["swaymsg", "-s", self.ipc, "-t", "get_tree"], capture_output=True, text=True,
            timeout=30).stdout or "{}")), 15, what=f"{title!r} to have sway's focus")

    def press_x(self, combo, hold=0.15):
        # Keys for X clients through XWayland's own input (XTEST), as in an X session: wtype's
        # keyboard brings a keymap of its own that XWayland's clients are not told of in time.
        Desktop.keydown(self, *combo.split("+"))
        time.sleep(hold)
        Desktop.keyup(self, *reversed(combo.split("+")))

    # One virtual keyboard per combination: each wtype's keyboard goes when it ends.
    def press(self, combo, hold=0.15):
        *modifiers, key = combo.split("+")
        argv = ["wtype"]
        for modifier in modifiers:
            argv += ["-M", modifier]
        argv += ["-P", key, "-s", str(int(hold * 1000)), "-p", key]
        for modifier in reversed(modifiers):
            argv += ["-m", modifier]
        self.x(*argv, check=True)

    def keydown(self, *keys):
        raise NotImplementedError("sway's keys come as whole combinations: press()")

    keyup = keydown

    def type(self, text):
        self.x("wtype", "-d", "30", text, check=True)

    clipboard_readable = True

    def clipboard_text(self):
        # XWayland may not read a Wayland application's copy here; data-control can.
        return wl_paste(self.wayland_env())


class KWinDesktop(MutterDesktop):
    """One private KDE Wayland session (KWin 5.27 on its virtual backend, with XWayland): copies
    of Wayland applications are seen through data-control. KWin offers no virtual keyboard, so
    keys reach X clients only (XTEST on XWayland), and the marked copy source is one of them."""

    def start(self, tray):
        self.begin()
        # KWin is installed with a capability that a process running as root may not take up;
        # a copy of the binary without it runs (its name must still end in kwin_wayland).
        self.kwin = os.path.join(self.runtime, "kwin_wayland")
        shutil.copy("/usr/bin/kwin_wayland", self.kwin)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                    "XDG_RUNTIME_DIR": self.runtime, "LANG": "C.UTF-8", **QUIET_SESSION,
                    **session_mark(self.runtime)}
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.start_bus()
        self.window_manager = None
        wayland = f"vellumi-kwin-{os.getpid()}"
        # KWin starts the command it is given once XWayland is up, with its display set.
        display_file = os.path.join(self.runtime, "display")
        reporter = os.path.join(self.runtime, "report-display")
        with open(reporter, "w") as f:
            f.write(f"#!/bin/sh\necho \"$DISPLAY\" > {display_file}\n")
        os.chmod(reporter, 0o755)
        self.xvfb = subprocess.Popen(
            [self.kwin, "--virtual", "--xwayland", "--socket", wayland, "--width", "1024",
             "--height", "768", reporter], env=self.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.join_xwayland(display_file, wayland, "KWin")
        self.tray = self.start_tray() if tray else None

    def marked_source_env(self):
        return self.env

    def wait_wayland_focus(self, process, title):
        self.activate(self.visible_window(title, 15))

    # X clients' keys, as in an X session.
    press = press_x = Desktop.press
    keydown = Desktop.keydown
    keyup = Desktop.keyup
    type = Desktop.type

    clipboard_readable = True

    def clipboard_text(self):
        return wl_paste(self.wayland_env())
