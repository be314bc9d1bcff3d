"""A Zhuyin typist's lookups: fcitx5 with chewing, in the program's edit box and in an entry dialog (ENTRY), with
real keys. The only sessions with an input method: every other one has none (harness's
QUIET_SESSION)."""
import os
import re
import subprocess
import time
import unittest

from harness import ENTRY, main, wait_for
from test_lookup import LookupSession

APPLE_KEYS = ["q", "u", "slash", "6", "e", "j", "i", "3"]
FRUIT_KEYS = ["g", "j", "o", "3", "e", "j", "i", "3"]
FCITX_PROFILE = """[Groups/0]
Name=Default
Default Layout=us
DefaultIM=chewing

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=chewing
Layout=

[GroupOrder]
0=Default
"""
FCITX_CONFIG = """[Hotkey/TriggerKeys]
0=Control+space

[Behavior]
ActiveByDefault=True
ShareInputState=All
"""


def zh_tw_locale():
    locales = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    return any(name.lower() in ("zh_tw.utf8", "zh_tw.utf-8") for name in locales)


class ZhuyinInput(LookupSession):
    """A Zhuyin typist's session: fcitx5 with chewing active by default (a home of its own),
    in the program's edit box and in the entry dialog. Every request is exact and single: an Enter the
    input method takes to commit is the one that looks the committed word up, and no request
    carries an empty term, Latin keys or Zhuyin symbols."""

    @classmethod
    def make_desktop(cls):
        if not zh_tw_locale() and os.geteuid() == 0:
            subprocess.run(["sed", "-i", "s/^# *zh_TW.UTF-8 UTF-8/zh_TW.UTF-8 UTF-8/",
                            "/etc/locale.gen"], check=True)
            subprocess.run(["locale-gen"], check=True, capture_output=True)
        if not zh_tw_locale():
            raise unittest.SkipTest("no zh_TW.UTF-8 locale (scripts/install-deps makes it)")
        d = super().make_desktop()
        config = os.path.join(d.home, ".config", "fcitx5")
        os.makedirs(config)
        with open(os.path.join(config, "profile"), "w") as f:
            f.write(FCITX_PROFILE)
        with open(os.path.join(config, "config"), "w") as f:
            f.write(FCITX_CONFIG)
        d.env.update(GTK_IM_MODULE="fcitx", XMODIFIERS="@im=fcitx", QT_IM_MODULE="fcitx")
        d.spawn(["fcitx5", "--disable=wayland,waylandim"], env=dict(d.env, LANG="zh_TW.UTF-8"))
        # Asked without a call to fcitx5 itself: a call before it owns its name would have the
        # bus start another fcitx5 (its service file), with no chewing, which takes the name.
        wait_for(lambda: "true" in d.x("dbus-send", "--session", "--print-reply",
                                       "--dest=org.freedesktop.DBus", "/",
                                       "org.freedesktop.DBus.NameHasOwner",
                                       "string:org.fcitx.Fcitx5"), 20,
                 what="fcitx5 on the session bus")
        return d

    def im_state(self):
        return self.desktop.x("fcitx5-remote").strip()

    def focused_program(self):
        """The program whose input context fcitx5 has focused now, from its own account."""
        info = self.desktop.x("dbus-send", "--session", "--print-reply",
                              "--dest=org.fcitx.Fcitx5", "/controller",
                              "org.fcitx.Fcitx.Controller1.DebugInfo")
        found = re.search(r"program:(\S+) .*focus:1", info)
        return found.group(1) if found else None

    def input_method(self, on, what):
        """Chewing on (or off) in the focused window, asked again until fcitx5 has it: the
        window's input context may reach fcitx5 a moment after the window has the focus."""
        want = "2" if on else "1"

        def switched():
            if self.im_state() != want:
                self.desktop.x("fcitx5-remote", "-o" if on else "-c")
            return self.im_state() == want
        wait_for(switched, 10, step=0.3, what=what)

    def edit_box_composing(self, on=True):
        """The window focused, a click into the edit box, chewing on (or off) there."""
        d = self.desktop
        d.activate(self.window)
        self.click(60, 20)
        wait_for(lambda: self.focused_program() == "vellumi", 10,
                 what="fcitx5 to have the edit box's input context focused")
        # The typist's own toggle first; fcitx5-remote makes sure of it.
        if self.im_state() != ("2" if on else "1"):
            d.x("xdotool", "key", "ctrl+space")
        self.input_method(on, f"chewing {'on' if on else 'off'} in the edit box")

    def keys(self, keys):
        self.desktop.x("xdotool", "key", "--delay", "60", *keys)

    def only(self, term, since):
        """Exactly one request since `since` (a count of terms), of `term`, once its page is
        shown and the watcher has had time for a second."""
        self.shown_at_315(term)
        after = self.server.terms()[since:] + self.quiet(0.6)
        self.assertEqual(after, [term])

    def tearDown(self):
        # The input method back on for the next test, the box left as the test made it.
        d = self.desktop
        if self.im_state() == "1" and d.focused() == self.window:
            d.x("xdotool", "key", "ctrl+space")
        super().tearDown()

    def test_1_a_composed_word_is_looked_up_by_the_enter_that_commits_it(self):
        self.edit_box_composing()
        self.desktop.x("xdotool", "key", "ctrl+a", "BackSpace")
        before = len(self.server.terms())
        self.keys(APPLE_KEYS)
        self.assertEqual(self.quiet(0.3), [], "nothing while composing")
        self.desktop.press("Return")
        self.only("蘋果", before)

    def test_2_after_backspace_over_the_last_word_the_next_is_looked_up_once(self):
        d = self.desktop
        self.edit_box_composing()
        d.x("xdotool", "key", "ctrl+a", "BackSpace")
        self.keys(APPLE_KEYS)
        d.press("Return")
        self.looked_up("蘋果")
        self.shown_at_315("蘋果")
        # The usual way to the next word: BackSpace over this one, then compose.
        before = len(self.server.terms())
        self.keys(["BackSpace", "BackSpace"])
        self.keys(FRUIT_KEYS)
        d.press("Return")
        self.only("水果", before)
        raw = [q for (_, q, p) in self.server.searches if p == "水果"]
        self.assertEqual(raw, ["p=%E6%B0%B4%E6%9E%9C"])
        self.assertNotIn("", self.server.terms(), "an empty term was looked up")

    def test_3_a_candidate_picked_by_its_number_is_the_word_looked_up(self):
        d = self.desktop
        self.edit_box_composing()
        d.x("xdotool", "key", "ctrl+a", "BackSpace")
        before = len(self.server.terms())
        self.keys(["q", "u", "slash", "6", "Down"])
        time.sleep(0.3)
        d.screenshot("zhuyin-candidates", self.window)
        self.keys(["2"])
        d.press("Return")
        self.assertTrue(self.server.wait(lambda: len(self.server.terms()) > before, 10))
        term = self.server.terms()[before]
        self.only(term, before)
        self.assertEqual(len(term), 1, term)
        self.assertTrue("\u4e00" <= term <= "\u9fff", f"{term!r} is no Chinese character")

    def test_4_with_the_input_method_off_a_latin_word_is_looked_up(self):
        d = self.desktop
        self.edit_box_composing(on=False)
        d.x("xdotool", "key", "ctrl+a")
        before = len(self.server.terms())
        d.type("apple")
        d.press("Return")
        self.only("apple", before)

    def test_5_a_word_composed_in_the_entry_dialog_and_copied_is_looked_up(self):
        d = self.desktop
        self.source("")
        # Keys typed before the dialog's input context reaches fcitx5 would go in as Latin.
        wait_for(lambda: self.focused_program() == ENTRY, 10,
                 what=f"fcitx5 to have {ENTRY}'s input context focused")
        self.input_method(True, "chewing on in the entry dialog")
        before = len(self.server.terms())
        self.keys(APPLE_KEYS)
        d.press("Return")  # the dialog's: commits, as the input method takes it
        d.x("xdotool", "key", "ctrl+a")
        d.press("ctrl+c")
        self.only("蘋果", before)



if __name__ == "__main__":
    main()
