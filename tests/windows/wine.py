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
        cls.program = None
        cls.window = None
        if cls.start:
            cls.program = cls.desktop.wine(PROGRAM)
            cls.window = cls.desktop.visible_window(TITLE, 30)
            assert cls.window, "the main window did not appear"
            time.sleep(0.5)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    @classmethod
    def click(cls, x, y, button=1, window=None, repeat=1):
        cls.desktop.click(window or cls.window, x, y, button, repeat)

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
