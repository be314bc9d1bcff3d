"""KeePassXC, a real password manager, beside Vellumi with 即時翻譯 ticked, in an X session, a
GNOME Wayland session (mutter) and a wlroots one (sway): its password and user-name copies, its
timed clearing of the clipboard and its quitting right after a copy make no request and leave
the window as it was; an unmarked copy of the same text is looked up, so each test shows what
the marker held back."""
import time

from harness import DesktopTest, holds, main, wait_for
from dictserver import WithDictionary
from keepassxc import KeePassXC
from test_lookup import CHECKBOX
from wayland import MutterDesktop, SwayDesktop

# The clipboard read beside the program no more often than this: each read is a transfer through
# the compositor's bridge, and a stream of them held KeePassXC's clearing back under mutter.
CLIPBOARD_STEP = 0.4


class PasswordManager(WithDictionary, DesktopTest):
    """The same copies in each kind of session; a subclass says which."""
    wayland = False       # a Wayland session: the unmarked copy is a Wayland client's
    native = False        # KeePassXC a native Wayland client, not an X one
    can_minimise = True

    @classmethod
    def prepare(cls):
        d = cls.desktop
        before = d.pixels(cls.window, CHECKBOX[0] - 8, CHECKBOX[1] - 8, 16, 16)
        d.click(cls.window, *CHECKBOX)
        wait_for(lambda: d.pixels(cls.window, CHECKBOX[0] - 8, CHECKBOX[1] - 8, 16, 16) != before,
                 10, what="即時翻譯 ticked")

    def setUp(self):
        super().setUp()
        d = self.desktop
        # Out of the way: the window stays in the tray through everything KeePassXC does, and
        # KeePassXC, mapping with no other window focused, gets the keyboard.
        if self.can_minimise:
            d.minimise_to_tray(self.window)
        self.window_as_it_was = lambda: d.shown(self.window) != self.can_minimise
        # What an earlier test copied (the compositor may hold it still) is not KeePassXC's.
        d.clear_clipboard()
        self.terms_before = self.server.terms()

    # Whether the unmarked copy is made while KeePassXC still runs.
    copy_beside_the_manager = True

    def keepassxc(self, **settings):
        manager = self.manager = KeePassXC(self.desktop, wayland=self.native, **settings)
        self.addCleanup(manager.close)
        process = manager.start()
        self.focus(process)
        return manager

    def focus(self, process):
        """Until KeePassXC's window has the keyboard."""
        d = self.desktop
        d.activate(d.visible_window(KeePassXC.TITLE, 30))

    def press(self, keys):
        """Keys for KeePassXC, whichever kind of client it is."""
        d = self.desktop
        (d.press if self.native else getattr(d, "press_x", d.press))(keys)

    def copy(self, keys, text):
        """`keys` pressed in KeePassXC until `text` is on the clipboard."""
        d = self.desktop
        for attempt in range(5):
            self.press(keys)
            try:
                return wait_for(lambda: d.clipboard_text() == text, 3 if attempt < 4 else 10,
                                step=CLIPBOARD_STEP, what=f"KeePassXC's copy of {text!r}")
            except AssertionError:
                if attempt == 4:
                    raise

    def nothing_happens(self, seconds=2.0):
        """No request since the test began and the window as it was, for `seconds` more."""
        holds(lambda: self.server.terms() == self.terms_before and self.window_as_it_was(),
              seconds, f"no request ({self.server.terms()[len(self.terms_before):]}), the window "
              "as it was")

    def unmarked_copy(self, text):
        """The same text copied by an application that does not mark it: looked up."""
        d = self.desktop
        if not self.copy_beside_the_manager:
            self.manager.close()
        before = self.server.terms().count(text)
        if self.wayland:
            d.wl_copy(text)
        else:
            d.entry("Source", entry_text=text)
            d.activate(d.visible_window("Source", 15))
            self.press("ctrl+c")
        self.assertTrue(self.server.wait(lambda: self.server.terms().count(text) > before, 10),
                        f"{text!r} not looked up: {self.server.terms()}")
        wait_for(lambda: d.shown(self.window), 10, what="the window in view")

    def test_password_and_user_name_copies_are_not_looked_up(self):
        self.keepassxc()
        self.copy("ctrl+c", KeePassXC.PASSWORD)
        self.nothing_happens()
        self.copy("ctrl+b", KeePassXC.USER)
        self.nothing_happens()
        self.unmarked_copy(KeePassXC.PASSWORD)

    def test_the_timed_clearing_is_not_looked_up(self):
        d = self.desktop
        self.keepassxc(clear_after=3)
        self.copy("ctrl+c", KeePassXC.PASSWORD)
        wait_for(lambda: d.clipboard_text() != KeePassXC.PASSWORD, 15, step=CLIPBOARD_STEP,
                 what="KeePassXC to clear the clipboard")
        self.nothing_happens()
        self.unmarked_copy(KeePassXC.PASSWORD)

    def test_quitting_right_after_a_copy_is_not_looked_up(self):
        manager = self.keepassxc()
        self.copy("ctrl+c", KeePassXC.PASSWORD)
        self.press("ctrl+q")
        wait_for(lambda: manager.process.poll() is not None, 15, what="KeePassXC to quit")
        self.nothing_happens(3.0)
        # Whether the quit's own copy reached the clipboard before KeePassXC was gone varies,
        # and the same text copied twice in a row is one copy: the word after it is another.
        self.unmarked_copy(KeePassXC.USER)


class PasswordManagerOnX11(PasswordManager):
    """X11: Ctrl+C is the trigger, and the marked clipboard is skipped."""


class PasswordManagerInGnome(PasswordManager):
    """mutter: KeePassXC's copies reach XWayland, and mutter takes the last one over."""
    wayland = native = True

    @classmethod
    def make_desktop(cls):
        return MutterDesktop()

    def focus(self, process):
        # It cannot ask mutter for the keyboard; it has it as it maps, with nothing else
        # focused. The copy's retries cover a key that comes before that.
        time.sleep(0.5)


class PasswordManagerInSway(PasswordManager):
    """sway: KeePassXC's copies are seen through data-control, whose reads end early once
    their source has gone. KeePassXC runs on XWayland here: wtype's keyboard comes and goes
    with each run, and Qt 5's Wayland client takes keys from the first one only."""
    wayland = True
    can_minimise = False  # sway has no minimised windows
    # KeePassXC, an X client here, reads a Wayland client's copy as it comes and takes the
    # clipboard back; sway 1.7's xwm then asks itself for the copy, again and again, until sway
    # runs out of file descriptors and XWayland dies with every X client (sway issue 8508).
    copy_beside_the_manager = False

    @classmethod
    def make_desktop(cls):
        return SwayDesktop()


del PasswordManager  # only its sessions run

if __name__ == "__main__":
    main()
