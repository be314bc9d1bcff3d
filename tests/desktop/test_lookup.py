"""Lookups as a person makes them: Ctrl+C in a real GTK application, a typed word with Enter or
the button, against the loopback dictionary, which reports the scroll position its page shows."""
import os
import shutil
import signal
import subprocess
import tempfile
import time

from harness import (DesktopTest, build_marked_copy, end_process, holds, main, said,
                     selection_owner, wait_for)
from dictserver import WithDictionary

CHECKBOX = (20, 48)   # inside 即時翻譯, client coordinates
BUTTON = (300, 20)    # inside 查字典
PANE = (160, 180)


class LookupSession(WithDictionary, DesktopTest):
    """The program with instant translation on, the loopback dictionary, and helpers."""

    @classmethod
    def prepare(cls):
        cls.toggle_instant_translation()  # on

    @classmethod
    def toggle_instant_translation(cls):
        """A click on 即時翻譯, seen to take: its box is drawn anew."""
        d = cls.desktop
        before = d.pixels(cls.window, CHECKBOX[0] - 8, CHECKBOX[1] - 8, 16, 16)
        cls.click(*CHECKBOX)
        wait_for(lambda: d.pixels(cls.window, CHECKBOX[0] - 8, CHECKBOX[1] - 8, 16, 16) != before,
                 10, step=0.1, what="即時翻譯 to change")

    @classmethod
    def click(cls, x, y, button=1, window=None):
        cls.desktop.click(window or cls.window, x, y, button)

    def source(self, text):
        """An entry dialog holding `text`, selected and focused, ready for Ctrl+C; the one
        before it, if any, gone first, so that the keys cannot reach it."""
        d = self.desktop
        if getattr(self, "last_source", None) is not None:
            end_process(self.last_source)
            wait_for(lambda: not d.find_windows("Source"), 10, what="the last entry dialog to go")
        before = selection_owner(d.display, "PRIMARY")
        self.last_source = d.entry("Source", "Copy from here", text)
        window = d.visible_window("Source", 15)
        d.activate(window)
        if text:
            # The entry selects its text when it takes the focus, and so owns PRIMARY.
            wait_for(lambda: selection_owner(d.display, "PRIMARY") not in (0, before), 10,
                     what=f"the entry dialog to select {text!r}")
        return window

    def own_clipboard(self, data, *args, wait=True):
        """Another application owning the clipboard with `data` until the test ends; by
        default once the X server says it owns it."""
        d = self.desktop
        before = selection_owner(d.display, "CLIPBOARD")
        owner = d.spawn(["xclip", "-quiet", "-selection", "clipboard", *args],
                        stdin=subprocess.PIPE)
        owner.stdin.write(data)
        owner.stdin.close()
        if wait:
            wait_for(lambda: selection_owner(d.display, "CLIPBOARD") not in (0, before), 10,
                     what="xclip to own the clipboard")
        return owner

    def setUp(self):
        super().setUp()
        self.last_source = None

    def type_in_edit_box(self, word):
        """The window focused, a click into the edit box, its text replaced by `word`."""
        d = self.desktop
        d.activate(self.window)
        self.click(60, 20)
        d.x("xdotool", "key", "ctrl+a")
        d.type(word)

    def looked_up(self, term, count=1, timeout=10):
        ok = self.server.wait(lambda: self.server.terms().count(term) >= count, timeout)
        self.assertTrue(ok, f"{term!r} not looked up {count}x: {self.server.terms()}")

    def shown_at_315(self, term, timeout=10, since=0.0):
        """Its page reported 315 px down (after `since`, a time.monotonic(), where the same
        term was shown before in the class)."""
        ok = self.server.wait(lambda: any(p == term and y == 315 and t >= since
                                          for (t, p, y) in self.server.reports), timeout)
        reports = [(p, y) for (t, p, y) in self.server.reports if p == term and t >= since]
        self.assertTrue(ok, f"{term!r} page not shown 315 px down: {reports}")

    def quiet(self, seconds=1.2):
        """The terms looked up in the next `seconds`: for a lookup that must not come, an
        absence, waited for on time as holds() does."""
        before = len(self.server.terms())
        time.sleep(seconds)
        return self.server.terms()[before:]



class Lookups(LookupSession):
    def test_01_copy_of_chinese_text_is_looked_up_and_shown_315_px_down(self):
        d = self.desktop
        source = self.source("蘋果")
        d.press("ctrl+c")
        self.looked_up("蘋果")
        self.shown_at_315("蘋果")
        self.assertEqual(d.focused(), source, "the copy must not take the focus")
        time.sleep(0.3)
        d.screenshot("lookup-chinese", self.window)
        # The edit box holds the word: Enter, seen from anywhere, looks it up again.
        d.press("Return")
        self.looked_up("蘋果", 2)

    def test_02_special_characters_reach_the_service_whole(self):
        d = self.desktop
        self.source("R&D #1")
        d.press("ctrl+c")
        self.looked_up("R&D #1")
        raw = [q for (_, q, p) in self.server.searches if p == "R&D #1"][0]
        self.assertEqual(raw, "p=R%26D%20%231")

    def test_03_a_fast_tap_is_not_lost(self):
        d = self.desktop
        self.source("tapped")
        d.x("xdotool", "key", "ctrl+c")
        self.looked_up("tapped")

    def test_04_held_for_a_second_looks_up_once(self):
        d = self.desktop
        self.source("held")
        d.keydown("ctrl", "c")
        time.sleep(1.0)
        d.keyup("c", "ctrl")
        self.looked_up("held")
        self.quiet(0.8)
        self.assertEqual(self.server.terms().count("held"), 1)

    def test_05_c_twice_with_ctrl_held_looks_up_once_then_again_after_release(self):
        d = self.desktop
        self.source("latched")
        d.keydown("ctrl")
        for _ in range(2):
            d.keydown("c")
            time.sleep(0.15)
            d.keyup("c")
            time.sleep(0.3)
        d.keyup("ctrl")
        self.looked_up("latched")
        time.sleep(0.5)
        self.assertEqual(self.server.terms().count("latched"), 1)
        d.press("ctrl+c")
        self.looked_up("latched", 2)

    def test_06_a_copy_that_lands_late_is_still_the_word_looked_up(self):
        d = self.desktop
        self.source("")  # nothing selected: its Ctrl+C copies nothing
        self.own_clipboard(b"stale")
        d.press("ctrl+c", 0.05)
        time.sleep(0.15)  # the copying application is this late
        self.own_clipboard(b"late word", wait=False)
        self.looked_up("late word")
        self.assertNotIn("stale", self.server.terms())

    def test_07_a_copy_brings_the_minimised_window_back_without_the_focus(self):
        d = self.desktop
        d.minimise_to_tray(self.window)
        source = self.source("restored")
        d.press("ctrl+c")
        self.looked_up("restored")
        wait_for(lambda: d.shown(self.window), 10, what="the window back from the tray")
        # Shown without the focus, and the focus does not follow later either.
        holds(lambda: d.focused() == source, 0.5, "the focus in the application copied from")
        d.screenshot("restored-by-copy", self.window)

    def test_08_unticked_ctrl_c_does_nothing_and_enter_still_looks_up(self):
        d = self.desktop
        self.toggle_instant_translation()  # off
        self.addCleanup(self.toggle_instant_translation)  # on again, however the test ends
        self.source("ignored")
        d.press("ctrl+c")
        self.assertNotIn("ignored", self.quiet(1.5))
        self.type_in_edit_box("typed")
        d.press("Return")
        self.looked_up("typed")
        self.shown_at_315("typed")

    def test_09_the_button_looks_up_and_the_focus_comes_back_to_the_edit_box(self):
        d = self.desktop
        self.type_in_edit_box("quirks")
        self.click(*PANE)  # the focus leaves the edit box for the page
        self.click(*BUTTON)
        self.looked_up("quirks")
        self.shown_at_315("quirks")  # a page without a doctype scrolls through its body
        time.sleep(0.3)
        # Focused again, the edit box selects its text, so the next word replaces it.
        d.type("next")
        d.press("Return")
        self.looked_up("next")

    def test_10_a_page_that_finishes_while_the_user_types_keeps_what_was_typed(self):
        d = self.desktop
        self.type_in_edit_box("first")
        self.server.delay = 1.0  # the answer comes while the user goes on typing
        self.addCleanup(setattr, self.server, "delay", 0.0)
        d.press("Return")
        self.looked_up("first")
        d.type(" more")
        self.shown_at_315("first")
        d.type(" typed")
        d.press("Return")
        self.looked_up("first more typed")

    def test_11_a_word_typed_while_the_window_lags_behind_is_looked_up_whole(self):
        # The window's input waits in its queue while the watcher already sees the Enter, as
        # when a busy machine leaves the program behind a fast typist.
        d = self.desktop
        self.type_in_edit_box("")
        before = len(self.server.terms())
        os.kill(self.program.pid, signal.SIGSTOP)
        try:
            d.type("orange")
            d.press("Return")
        finally:
            os.kill(self.program.pid, signal.SIGCONT)
        self.looked_up("orange")
        self.quiet(1.0)  # a second lookup, of what the box held later, would come in this
        self.assertEqual(self.server.terms()[before:], ["orange"])


class SecretCopies(LookupSession):
    """A copy a password manager marks secret is not looked up, nor shown, nor does it bring
    the window back; the same program's unmarked copy is, so the source is seen to work."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.folder = tempfile.mkdtemp(prefix="vellumi-helper-")
        cls.helper = os.path.join(cls.folder, "marked_copy")
        build_marked_copy(cls.helper)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, True)
        super().tearDownClass()

    def copy_marked(self, text, *markers):
        """Ctrl+C in a window of the helper, seen to take the clipboard."""
        d = self.desktop
        if self.last_source is not None:
            end_process(self.last_source)
            wait_for(lambda: not d.find_windows("Marked source"), 10,
                     what="the last helper to go")
        self.last_source = d.spawn([self.helper, text, *markers], stdout=subprocess.PIPE)
        d.activate(d.visible_window("Marked source", 15))
        d.press("ctrl+c")
        said(self.last_source, "copied")

    def test_marked_secret_nothing_happens_and_unmarked_is_looked_up(self):
        d = self.desktop
        self.copy_marked("plain-copy")
        self.looked_up("plain-copy")
        for marker in ("x-kde-passwordManagerHint=secret",
                       "ExcludeClipboardContentFromMonitorProcessing="):
            with self.subTest(marker=marker):
                self.copy_marked("hunter2", marker)
                self.assertEqual(self.quiet(1.5), [])
        # Enter looks up what the edit box holds: still the last word, not the secret.
        d.press("Return")
        self.looked_up("plain-copy", 2)
        d.minimise(self.window)
        self.copy_marked("hunter2", "x-kde-passwordManagerHint=secret")
        self.assertEqual(self.quiet(1.5), [])
        self.assertFalse(d.shown(self.window), "a secret copy brought the window back")
        # A marker that says the copy may be kept does not stop it.
        self.copy_marked("kept-copy", "x-kde-passwordManagerHint=public")
        self.looked_up("kept-copy")
        wait_for(lambda: d.shown(self.window), 10, what="the window back from the tray")
        self.assertNotIn("hunter2", self.server.terms())


class ClipboardFaults(LookupSession):
    """Clipboards that hold no text, hold a great deal, or whose owner never answers: the lookup
    ends with a clear outcome, bounded, and the next one works."""

    def xclip(self, data, *args):
        owner = self.own_clipboard(data, *args)
        # A stopped owner ignores SIGTERM: SIGKILL at once.
        self.addCleanup(lambda: (owner.kill(), owner.wait()))
        return owner

    def copy_nothing(self):
        """Ctrl+C in an application with nothing selected: the clipboard stays as it was."""
        self.source("")
        self.desktop.press("ctrl+c", 0.05)

    def next_lookup_works(self, word):
        d = self.desktop
        self.source(word)
        d.press("ctrl+c")
        self.looked_up(word)

    def test_1_a_picture_only_clipboard_searches_for_the_empty_text(self):
        self.xclip(b"\x89PNG\r\n\x1a\n", "-t", "image/png")
        before = self.server.terms().count("")
        self.copy_nothing()
        self.looked_up("", before + 1)
        self.next_lookup_works("after-picture")

    def test_2_an_owner_that_never_answers_or_vanishes_is_given_up_on(self):
        for vanishes in (False, True):
            owner = self.xclip(b"frozen")
            owner.send_signal(19)  # SIGSTOP: it keeps the clipboard and answers nothing
            before = self.server.terms().count("")
            self.copy_nothing()
            if vanishes:
                time.sleep(0.5)  # asked, and gone before it answers
                owner.kill()
            # The program gives up within a second; the toolkit's own wait would be 30 s. Ten
            # tells the two apart however loaded the machine is.
            self.looked_up("", before + 1, timeout=10)
            owner.kill()
            self.next_lookup_works(f"after-frozen-{vanishes}")

    def test_3_a_megabyte_of_text_is_taken_in_parts_and_the_program_goes_on(self):
        d = self.desktop
        self.xclip(b"x" * (1 << 20))
        self.copy_nothing()
        time.sleep(3)
        self.assertIsNone(self.program.poll())
        d.screenshot("megabyte-copied", self.window)
        self.next_lookup_works("after-megabyte")

    def test_4_text_copied_in_the_program_itself_is_looked_up(self):
        d = self.desktop
        self.type_in_edit_box("page")
        d.press("Return")
        self.shown_at_315("page")
        # The page's text, selected and copied in the pane itself.
        before = len(self.server.terms())
        self.click(*PANE)
        d.x("xdotool", "key", "ctrl+a")
        time.sleep(0.5)
        d.screenshot("page-selected-in-pane", self.window)
        d.press("ctrl+c")
        self.assertTrue(self.server.wait(lambda: len(self.server.terms()) > before, 10))
        term = self.server.terms()[-1]
        self.assertIn("px — page", term)


# The standard Zhuyin layout's keys: ㄆㄧㄥˊㄍㄨㄛˇ (蘋果) and ㄕㄨㄟˇㄍㄨㄛˇ (水果).


if __name__ == "__main__":
    main()
