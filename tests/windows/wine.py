"""The Windows program under wine64, in the same private desktop the Linux tests use. One Wine
prefix is made per test file; every Wine process of it is ended with the desktop."""
import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "desktop"))
from harness import Desktop, wait_for  # noqa: E402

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


class WineTest(unittest.TestCase):
    """A test class with its own desktop and Wine prefix, and the program started once."""
    tray = False
    start = True

    @classmethod
    def setUpClass(cls):
        cls.prefix = shared_prefix()
        cls.desktop = WineDesktop(cls.prefix, tray=cls.tray)
        # Class cleanups run even when setUpClass fails: nothing is left running.
        cls.addClassCleanup(cls.desktop.close)
        cls.program = None
        cls.window = None
        if cls.start:
            cls.program = cls.desktop.wine(PROGRAM)
            cls.window = cls.desktop.main_window()
            if not cls.window:
                cls.desktop.screenshot(f"wine-no-window-{cls.__name__}")
            assert cls.window, "the main window did not appear"
            time.sleep(0.5)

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
        return self.desktop.geometry(self.window).get("Map State") == "IsViewable"

    def bring_back(self):
        """The window shown again, should an earlier test have left it in the tray."""
        if self.shown():
            return
        tray = wait_for(lambda: self.desktop.search("--name", "^Wine System Tray$"), 10)
        self.click(*TRAY_ICON, window=tray[0], repeat=2)
        wait_for(self.shown, 5)

    def notepad(self):
        """Wine's notepad, focused: another application to copy from."""
        d = self.desktop
        process = d.wine("notepad")
        window = d.visible_window("Untitled - Notepad", 30)
        self.assertTrue(window, "notepad did not appear")
        d.activate(window)
        time.sleep(0.5)
        self.addCleanup(lambda: (process.terminate(), process.wait()))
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


def main():
    unittest.main(verbosity=2)
