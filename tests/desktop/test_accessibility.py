"""What a screen reader meets, read through AT-SPI (pyatspi, under the system's Python) on the
desktop's own session bus, with the accessibility bus started on demand as in a real session:
the application named as its window is, the edit box named and described in the program's
language, no hidden control offered, and the page of a lookup in the pane."""
import json
import os
import re
import subprocess
import threading

from harness import (TITLE, Desktop, DesktopTest, end_process, holds, main, selection_owner,
                     wait_for)
from dictserver import WithDictionary
from screen_reader import BUTTON_ROLE, FRAME_SPOKEN, ORCA_43, Orca, spoken_announcement
from test_lookup import CHECKBOX

TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_tree.py")


def walk(node):
    yield node
    for child in node["children"]:
        yield from walk(child)


class AccessibleDesktop(Desktop):
    """A desktop whose programs talk to assistive technologies."""
    tree = TREE

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.env.pop("NO_AT_BRIDGE", None)

    def listen(self, *events):
        """A listener for those AT-SPI events, as a screen reader registers it; its events
        (as dictionaries) collect in the list it returns."""
        process = self.spawn(["/usr/bin/python3", self.tree, "--listen", *events],
                             stdout=subprocess.PIPE, text=True, bufsize=1)
        if process.stdout.readline().strip() != "ready":
            raise AssertionError("the AT-SPI listener did not start")
        heard = []
        threading.Thread(target=lambda: heard.extend(json.loads(line) for line in process.stdout),
                         daemon=True).start()
        return heard

    def accessible_tree(self):
        out = subprocess.run(self.as_user(["/usr/bin/python3", self.tree]), env=self.env,
                             capture_output=True, text=True, timeout=60, check=True).stdout
        return json.loads(out)


class ScreenReader(WithDictionary, DesktopTest):
    @classmethod
    def make_desktop(cls):
        return AccessibleDesktop(tray=cls.tray)

    def application(self):
        """The program as the accessibility bus lists it, once its window is there."""
        def found():
            for app in self.desktop.accessible_tree():
                if any(n["role"] == "frame" and n["name"] == TITLE for n in walk(app)):
                    return app
            return None
        return wait_for(found, 20, step=0.5, what="the program on the accessibility bus")

    def test_the_application_and_every_control_are_named_and_nothing_hidden_is_offered(self):
        app = self.application()
        self.assertEqual(app["name"], TITLE)
        nodes = list(walk(app))
        edit = [n for n in nodes if n["role"] == "text"]
        self.assertEqual(len(edit), 1, edit)
        self.assertEqual(edit[0]["name"], "要查的字詞")
        self.assertIn("Enter", edit[0]["description"])
        self.assertTrue(edit[0]["focused"], "the focus in the edit box at start")
        # AT-SPI's role name: "push button" up to at-spi2-core 2.46, "button" in 2.56.
        buttons = [n["name"] for n in nodes if n["role"] in ("push button", "button")]
        self.assertEqual(buttons, ["查字典"], "only the button a user can see and press")
        self.assertIn("即時翻譯", [n["name"] for n in nodes if n["role"] == "check box"])
        self.assertIn("『快速鍵：Ctrl + C』", [n["name"] for n in nodes if n["role"] == "label"])

    def test_a_typed_lookup_puts_its_page_in_the_pane_and_the_focus_back(self):
        d = self.desktop
        self.application()
        d.activate(self.window)
        d.click(self.window, 60, 20)
        d.x("xdotool", "key", "ctrl+a")
        d.type("apple")
        d.press("Return")
        self.assertTrue(self.server.wait(lambda: any(p == "apple" and y == 315
                                                     for (_, p, y) in self.server.reports), 15))

        def page():
            nodes = list(walk(self.application()))
            documents = [n for n in nodes if n["role"] == "document web"]
            edit = [n for n in nodes if n["role"] == "text" and n["name"] == "要查的字詞"]
            return documents and edit and edit[0]["focused"] and (documents, edit[0])
        documents, edit = wait_for(page, 15, step=0.5, what="the page in the pane, focus back")
        self.assertEqual(edit.get("text"), "apple")

    def test_a_copy_lookup_is_announced_and_the_focus_stays_where_the_user_works(self):
        d = self.desktop
        self.application()
        before = d.pixels(self.window, CHECKBOX[0] - 8, CHECKBOX[1] - 8, 16, 16)
        d.click(self.window, *CHECKBOX)
        wait_for(lambda: d.pixels(self.window, CHECKBOX[0] - 8, CHECKBOX[1] - 8, 16, 16) != before,
                 10, what="即時翻譯 ticked")
        heard = d.listen("object:announcement")
        owner = selection_owner(d.display, "PRIMARY")
        d.entry("Source", entry_text="pear")
        source = d.visible_window("Source", 15)
        d.activate(source)
        wait_for(lambda: selection_owner(d.display, "PRIMARY") not in (0, owner), 10,
                 what="the entry dialog to select its text")
        d.press("ctrl+c")
        announced = wait_for(lambda: [e for e in heard if "pear" in e["any_data"]], 15,
                             what="the lookup announced")
        self.assertEqual(announced[0]["any_data"], "查字典：pear，pear - 測試辭典")
        self.assertEqual(announced[0]["application"], TITLE)
        self.assertEqual(d.focused(), source, "the focus stays in the application copied from")
        # A typed lookup's page is told too, once, when it has come.
        for word in ("plum", "fig"):
            d.activate(self.window)
            d.click(self.window, 60, 20)
            d.x("xdotool", "key", "ctrl+a")
            d.type(word)
            d.press("Return")
            wait_for(lambda: [e for e in heard if word in e["any_data"]], 15,
                     what=f"{word}'s page announced")
            self.assertTrue(any(p == word for (_, p, _) in self.server.reports),
                            "announced before its page was shown")
        # By the third page, a second announcement of the others would have come.
        texts = [e["any_data"] for e in heard]
        self.assertEqual(texts, ["查字典：pear，pear - 測試辭典", "查字典：plum，plum - 測試辭典",
                                 "查字典：fig，fig - 測試辭典"], "each page once")
        self.assertEqual([e["type"] for e in heard], ["object:announcement"] * 3)


    def test_a_lookup_that_cuts_a_slow_page_short_is_told_and_the_slow_one_never(self):
        d = self.desktop
        self.application()
        heard = d.listen("object:announcement")

        def look_up(word):
            d.activate(self.window)
            d.click(self.window, 60, 20)
            d.x("xdotool", "key", "ctrl+a")
            d.type(word)
            d.press("Return")
        self.server.delay = 30
        look_up("slow")
        self.assertTrue(self.server.wait(lambda: "slow" in self.server.terms(), 10))
        self.server.delay = 0
        # The slow page's load, cut short by this one, ends only after this one has begun.
        look_up("quick")
        wait_for(lambda: [e for e in heard if "quick" in e["any_data"]], 15,
                 what="quick's page announced")
        self.assertEqual([e["any_data"] for e in heard], ["查字典：quick，quick - 測試辭典"])


class RealOrca(WithDictionary, DesktopTest):
    """The real Orca (Debian 12's 43.1, Debian 13's 48.1) and what it says as a user meets the
    program."""

    @classmethod
    def make_desktop(cls):
        desktop = AccessibleDesktop(tray=cls.tray)
        try:
            # Up before the program, as a screen reader user's is.
            cls.orca = Orca(desktop)
        except BaseException:
            desktop.close()
            raise
        return desktop

    def setUp(self):
        super().setUp()
        self.addCleanup(self.nothing_hidden_was_said)

    def nothing_hidden_was_said(self):
        said = self.orca.said()
        self.assertFalse([s for s in said if "Button1" in s], said)

    def focus_edit_box(self):
        d = self.desktop
        d.activate(self.window)
        d.click(self.window, 60, 20)
        d.x("xdotool", "key", "ctrl+a")

    def test_1_the_window_and_its_controls_are_named_at_start_and_in_the_tab_order(self):
        o = self.orca
        start = [FRAME_SPOKEN, "要查的字詞 text.", "輸入字詞後按 Enter 查字典."]
        o.hear(lambda s: s == start[-1], 30, what="the edit box's description at start")
        said = o.said()
        self.assertEqual([s for s in said if s in start], start, said)
        self.focus_edit_box()
        o.mark()
        self.desktop.press("Tab")
        # What the focusing keys made it say may still come before the Tab's own words.
        o.mark_at_key("Tab")
        o.hear(lambda s: s == f"查字典 {BUTTON_ROLE}.", what="Tab to reach 查字典")
        self.desktop.press("Tab")
        o.hear(lambda s: s.startswith("即時翻譯 check box"), what="Tab to reach 即時翻譯")
        said = [s for s in o.said_since() if s.strip() != "tab"]
        self.assertEqual(said, [f"查字典 {BUTTON_ROLE}.", "即時翻譯 check box not checked."])

    def test_2_a_typed_lookup_says_its_page_once_when_it_has_come(self):
        d, o = self.desktop, self.orca
        self.focus_edit_box()
        d.type("apple")
        o.mark()
        d.press("Return")
        heard = o.hear(lambda s: "查字典：" in s, what="the page's arrival")
        self.assertEqual(heard, [spoken_announcement("查字典：apple，apple - 測試辭典")])
        self.assertTrue(any(p == "apple" and y == 315 for (_, p, y) in self.server.reports))
        # Orca speaks in order: once the key after it is heard, a second telling would be too.
        d.press("Tab")
        o.hear(lambda s: s == f"查字典 {BUTTON_ROLE}.", what="Tab to reach 查字典")
        self.assertEqual([s for s in o.said_since() if "查字典：" in s], heard)
        self.assertEqual(self.server.terms().count("apple"), 1)

    def test_3_a_copy_lookup_is_said_with_its_word_and_title_while_the_focus_stays(self):
        d, o = self.desktop, self.orca
        before = d.pixels(self.window, CHECKBOX[0] - 8, CHECKBOX[1] - 8, 16, 16)
        d.click(self.window, *CHECKBOX)
        wait_for(lambda: d.pixels(self.window, CHECKBOX[0] - 8, CHECKBOX[1] - 8, 16, 16) != before,
                 5, what="即時翻譯 ticked")
        owner = selection_owner(d.display, "PRIMARY")
        d.entry("Source", entry_text="pear")
        source = d.visible_window("Source", 15)
        d.activate(source)
        wait_for(lambda: selection_owner(d.display, "PRIMARY") not in (0, owner), 10,
                 what="the entry dialog to select its text")
        o.hear(lambda s: s == "pear selected.", 30, what="Orca in the entry dialog's entry")
        o.mark()
        d.press("ctrl+c")
        heard = o.hear(lambda s: "查字典：" in s, what="the copy lookup said")
        self.assertEqual(heard, [spoken_announcement("查字典：pear，pear - 測試辭典")])
        self.assertEqual(d.focused(), source, "the keyboard stays in the entry dialog")
        d.type("z")
        o.hear(lambda s: s.strip() == "z", what="Orca to echo a key typed in the entry dialog")
        log = o.log_since_mark()
        moves = [line for line in log.splitlines() if "Changing locusOfFocus" in line]
        self.assertFalse([m for m in moves if "要查的字詞" in m or TITLE in m], moves)
        self.assertEqual([s for s in o.said_since() if "查字典：" in s], heard)

    def test_4_the_second_start_s_box_is_named_by_its_caption_in_the_running_application(self):
        d, o = self.desktop, self.orca
        o.mark()
        second = self.start_program()
        o.hear(lambda s: "程式重複起動" in s, 20, what="the box read out")
        said = o.said_since()
        self.assertIn("alert 確認.", said)
        # Read once: Orca 43 reads its label, later ones hear it announced.
        self.assertEqual([s.rstrip(".") for s in said if "程式重複起動" in s], ["程式重複起動"],
                         said)
        self.assertFalse([s for s in said if "Error" in s], said)
        log = o.log_since_mark()
        # Orca's account of the box: an alert named by the caption, of the running program.
        box_in_app = (r"\[alert \| 確認\] in \[application \| Vellumi v1\.0\]" if ORCA_43 else
                      r"app='Vellumi v1\.0 \(gtk [^)]*\)' name='確認' role='alert'")
        self.assertTrue(re.search(box_in_app, log), f"no {box_in_app!r} in Orca's log {o.debug}")
        box = d.visible_window("確認", 10)
        d.activate(box)
        d.press("Return")
        self.assertEqual(self.wait_for_exit(second), 255)
        end_process(second)


class BesideTheUsersOwnOrca(DesktopTest):
    """A developer who uses Orca runs the suite: their Orca, in a session of its own, keeps
    running and speaking, and the suite's Orca still speaks in the suite's session."""
    start = False

    def test_the_users_orca_runs_on_while_the_suites_speaks(self):
        own = Desktop(tray=False, window_manager=False)
        self.addCleanup(own.close)
        theirs = own.spawn(["orca", "--debug-file", os.path.join(own.home, "orca.txt")])
        wait_for(lambda: str(theirs.pid) in subprocess.run(
            ["pgrep", "-x", "orca"], capture_output=True, text=True).stdout.split(), 30,
            what="the user's Orca under its name")
        desktop = AccessibleDesktop(tray=False)
        self.addCleanup(desktop.close)
        ours = Orca(desktop)
        self.assertTrue(ours.said())
        holds(lambda: theirs.poll() is None, 1, "the user's Orca running")


if __name__ == "__main__":
    main()
