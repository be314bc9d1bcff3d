"""The Windows program under wine64, in the same private desktop the Linux tests use. One Wine
prefix is made per test file; every Wine process of it is ended with the desktop."""
import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "desktop"))
from harness import Desktop, DesktopTest, end_process  # noqa: E402
from harness import main as harness_main  # noqa: E402

PROGRAM = os.environ.get("VELLUMI_WINE_PROGRAM", "build-win64/vellumi.exe")
# Debian's 64-bit loader; plain `wine` would pick a 32-bit one that cannot start here.
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
TITLE = "Vellumi v1.0"
CHECKBOX = (15, 48)   # the box of 即時翻譯, client coordinates
TRAY_ICON = (12, 10)  # the first icon in Wine's tray window
FONT_LINKS = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink"


class WineDesktop(Desktop):
    def __init__(self, prefix, **kwargs):
        super().__init__(**kwargs)
        self.env.update(
            WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all",
            # No .NET or HTML engine installers, no menu entries written to the home.
            WINEDLLOVERRIDES="mscoree=;mshtml=d;winemenubuilder.exe=d")

    def wine(self, *argv, **kwargs):
        return self.spawn([WINE, *argv], **kwargs)

    def main_window(self, timeout=30):
        """The form. The application window that owns it has the same title; Wine maps it as a
        1 × 1 window under the form."""
        return self.visible_window(TITLE, timeout, wider_than=1)

    def close(self):
        # Every process of this prefix (the program, notepad, Wine's own explorer) ends here.
        subprocess.run([WINESERVER, "-k"], env=self.env, timeout=30)
        subprocess.run([WINESERVER, "-w"], env=self.env, timeout=30)
        super().close()


_prefix = None


def shared_prefix():
    """One prefix for the test file, booted once (about 18 s) and removed at exit. The program
    stores nothing in it, so the test classes can share it."""
    global _prefix
    if _prefix is None:
        prefix = tempfile.mkdtemp(prefix="vellumi-wine-")
        atexit.register(shutil.rmtree, prefix, True)
        desktop = WineDesktop(prefix, tray=False)
        try:
            subprocess.run([WINE, "wineboot", "--init"], env=desktop.env, timeout=300,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            # As on a Traditional Chinese Windows, the system's dialog fonts fall back to a font
            # with the characters (here AR PL UMing), so boxes show their Chinese text.
            for face in ("Tahoma", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif"):
                subprocess.run([WINE, "reg", "add", FONT_LINKS, "/v", face, "/t", "REG_MULTI_SZ",
                                "/d", "uming.ttc,AR PL UMing TW", "/f"], env=desktop.env,
                               timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               check=True)
        finally:
            desktop.close()
        _prefix = prefix
    return _prefix


class WineTest(DesktopTest):
    """A test class with its own desktop and Wine prefix, and the program started once; each
    test meets it running and shown, as the desktop tests do."""
    tray = False

    @classmethod
    def make_desktop(cls):
        return WineDesktop(shared_prefix(), tray=cls.tray)

    @classmethod
    def start_main_program(cls):
        cls.program = cls.desktop.wine(PROGRAM)
        try:
            cls.window = cls.desktop.main_window()
        except AssertionError:
            cls.desktop.screenshot(f"wine-no-window-{cls.__name__}")
            raise
        cls.prepare()

    def program_as_new(self):
        if self.program is None or self.program.poll() is not None:
            return False
        return self.shown() and not self.desktop.find_windows("確認")

    def setUp(self):
        if self.program is not None and self.program.poll() is None and not self.program_as_new():
            # Closed as a user closes it, so that Wine's tray loses the icon too.
            self.desktop.x("wmctrl", "-i", "-c", hex(int(self.window)))
            try:
                self.program.wait(timeout=10)
            except subprocess.TimeoutExpired:
                end_process(self.program)
        super().setUp()

    def program_windows(self):
        """The shown windows of the program's own process, menus and boxes included (Wine
        names the process in WM_CLASS); Wine's shell, its tray window and that window's
        tooltips, is another process."""
        d = self.desktop
        clients = {str(int(w, 16)) for w in d.client_list()}
        candidates = {str(int(w, 16)) for w in d.viewable_windows()} | clients
        return {w for w in candidates if d.shown(w)
                and "vellumi.exe" in d.x("xprop", "-id", w, "WM_CLASS")}

    @classmethod
    def click(cls, x, y, button=1, window=None, repeat=1):
        cls.desktop.click(window or cls.window, x, y, button, repeat)

    @classmethod
    def ticked(cls):
        """Whether 即時翻譯 shows its check mark (the inside of an empty box is all white)."""
        path = os.path.join(tempfile.gettempdir(), f"vellumi-box-{os.getpid()}.png")
        cls.desktop.x("import", "-window", cls.window, path)
        darkest = subprocess.run(["convert", path, "-crop", "8x8+10+43", "-format",
                                  "%[fx:minima]", "info:"], capture_output=True, text=True).stdout
        os.remove(path)
        return float(darkest or 1) < 0.5

    @classmethod
    def tick(cls):
        """Instant translation on, seen on the screen: a click sent as the window first comes
        up can be lost."""
        for _ in range(5):
            if cls.ticked():
                return
            cls.click(*CHECKBOX)
            time.sleep(0.3)
        cls.desktop.screenshot(f"wine-not-ticked-{cls.__name__}")
        raise AssertionError("即時翻譯 could not be ticked")

    def shown(self):
        return self.desktop.shown(self.window)

    def notepad(self):
        """Wine's notepad, focused: another application to copy from."""
        d = self.desktop
        d.wine("notepad")
        window = d.visible_window("Untitled - Notepad", 30)
        d.activate(window)
        return window

    def copy(self, hold=0.3):
        # Held across several 90 ms samples, as a hand does.
        d = self.desktop
        d.keydown("ctrl")
        time.sleep(0.05)
        d.keydown("c")
        time.sleep(hold)
        d.keyup("c")
        d.keyup("ctrl")


main = harness_main
