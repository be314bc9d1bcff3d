"""Copies in a GNOME Wayland session (a headless mutter): no X client sees the keys pressed in
a native Wayland application, so with 即時翻譯 ticked the copy itself is what is looked up,
once, as a Ctrl+C would be, and so is the same word copied again; a copy marked secret is not,
nor is the compositor taking a copy over when its application quits."""
import os
import shutil
import subprocess
import tempfile
import time

from harness import DesktopTest, build_marked_copy, end_process, gl_mapped, main, wait_for
from dictserver import WithDictionary
from wayland import KWinDesktop, MutterDesktop, SwayDesktop

CHECKBOX = (20, 48)


class Copies(WithDictionary, DesktopTest):
    """The same copies in each kind of session; a subclass says which."""

    @classmethod
    def prepare(cls):
        d = cls.desktop
        before = d.pixels(cls.window, CHECKBOX[0] - 8, CHECKBOX[1] - 8, 16, 16)
        d.click(cls.window, *CHECKBOX)
        wait_for(lambda: d.pixels(cls.window, CHECKBOX[0] - 8, CHECKBOX[1] - 8, 16, 16) != before,
                 10, what="即時翻譯 ticked")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.folder = tempfile.mkdtemp(prefix="vellumi-helper-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        cls.helper = os.path.join(cls.folder, "marked_copy")
        build_marked_copy(cls.helper)

    def terms_after(self, action, settle=1.5):
        """The lookups `action` makes, once nothing more comes for `settle` seconds."""
        before = len(self.server.terms())
        action()
        time.sleep(settle)
        return self.server.terms()[before:]

    def looked_up_once(self, term):
        self.assertTrue(self.server.wait(lambda: term in self.server.terms(), 10),
                        f"{term!r} not looked up: {self.server.terms()}")
        time.sleep(1.0)
        self.assertEqual(self.server.terms().count(term), 1, self.server.terms())

    def test_a_copy_in_a_wayland_application_is_looked_up_once_exactly(self):
        d = self.desktop
        for word in ("蘋果", "R&D #1"):
            with self.subTest(word=word):
                d.wl_copy(word)
                self.looked_up_once(word)
        raw = [q for (_, q, p) in self.server.searches if p == "R&D #1"]
        self.assertEqual(raw, ["p=R%26D%20%231"])
        d.screenshot("wayland-copied")

    def test_the_window_process_maps_no_gl(self):
        self.desktop.wl_copy("no-gl")
        self.looked_up_once("no-gl")
        self.assertEqual(gl_mapped(self.program.pid), [])

    def test_the_copying_application_quitting_is_no_copy_and_the_same_copied_again_is(self):
        d = self.desktop
        source = d.wl_copy("quitting")
        self.looked_up_once("quitting")
        # mutter's clipboard manager takes the same text over.
        self.assertEqual(self.terms_after(lambda: end_process(source)), [])
        # The user copies the same word again, in another application: a lookup again.
        before = self.server.terms().count("quitting")
        again = d.wl_copy("quitting")
        self.assertTrue(self.server.wait(
            lambda: self.server.terms().count("quitting") == before + 1, 10),
            f"the second copy not looked up: {self.server.terms()}")
        self.assertEqual(self.terms_after(lambda: None, 1.0), [])
        self.assertEqual(self.terms_after(lambda: end_process(again)), [])

    def test_a_copy_marked_secret_is_not_looked_up_even_when_taken_over(self):
        d = self.desktop
        source = d.spawn([self.helper, "hunter2", "x-kde-passwordManagerHint=secret"],
                         env=d.marked_source_env(), stdout=subprocess.PIPE)
        def copy():
            d.copy_in(source)
            if d.clipboard_readable:
                wait_for(lambda: d.clipboard_text() == "hunter2", 10,
                         what="the secret copy on the clipboard")
        self.assertEqual(self.terms_after(copy), [])
        # Taken over, the copy has lost its mark, but it is still the same copy.
        self.assertEqual(self.terms_after(lambda: end_process(source)), [])
        d.wl_copy("after-secret")
        self.looked_up_once("after-secret")

    def test_a_copy_while_minimised_brings_the_window_back_without_the_focus(self):
        d = self.desktop
        d.minimise(self.window)
        d.wl_copy("from-tray")
        self.looked_up_once("from-tray")
        wait_for(lambda: d.shown(self.window), 10, what="the window back from the tray")
        self.assertNotEqual(d.focused(), self.window)

    def test_ctrl_c_in_an_x_application_is_one_lookup(self):
        d = self.desktop
        d.entry("Source", entry_text="x-client")
        d.activate(d.visible_window("Source", 15))
        d.press_x("ctrl+a")
        d.press_x("ctrl+c")
        self.looked_up_once("x-client")


class CopiesInGnome(Copies):
    """mutter: copies reach XWayland as owner changes."""

    @classmethod
    def make_desktop(cls):
        return MutterDesktop()


class CopiesInSway(Copies):
    """sway: a Wayland application's copy never reaches XWayland; data-control sees it."""

    @classmethod
    def make_desktop(cls):
        return SwayDesktop()

    def test_a_copy_while_minimised_brings_the_window_back_without_the_focus(self):
        self.skipTest("sway has no minimised windows")


class CopiesInKde(Copies):
    """KWin: a Wayland application's copy reaches XWayland only while an X window is active;
    data-control sees every copy."""

    @classmethod
    def make_desktop(cls):
        return KWinDesktop()


del Copies  # only its sessions run

if __name__ == "__main__":
    main()
