"""What a screen reader meets, read through AT-SPI (pyatspi, under the system's Python) on the
desktop's own session bus, with the accessibility bus started on demand as in a real session:
the application named as its window is, the edit box named and described in the program's
language, no hidden control offered, and the page of a lookup in the pane."""
import json
import os
import subprocess
import threading

from harness import TITLE, Desktop, DesktopTest, main, selection_owner, wait_for
from dictserver import WithDictionary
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
        buttons = [n["name"] for n in nodes if n["role"] == "push button"]
        self.assertEqual(buttons, ["查字典"], "only the button a user can see and press")
        self.assertIn("即時翻譯", [n["name"] for n in nodes if n["role"] == "check box"])
        self.assertIn("『快速鍵：Ctrl + C』", [n["name"] for n in nodes if n["role"] == "label"])

    def test_a_typed_lookup_puts_its_page_in_the_pane_and_the_focus_back(self):
        d = self.desktop
        self.application()
        d.activate(self.window)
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
                 5, what="即時翻譯 ticked")
        heard = d.listen("object:announcement")
        owner = selection_owner(d.display, "PRIMARY")
        d.spawn(["zenity", "--entry", "--title=Source", "--text=s", "--entry-text=pear"])
        source = d.visible_window("Source", 15)
        d.activate(source)
        wait_for(lambda: selection_owner(d.display, "PRIMARY") not in (0, owner), 10,
                 what="zenity to select its text")
        d.press("ctrl+c")
        announced = wait_for(lambda: [e for e in heard if "pear" in e["any_data"]], 15,
                             what="the lookup announced")
        self.assertIn("查字典", announced[0]["any_data"])
        self.assertEqual(announced[0]["application"], TITLE)
        self.assertEqual(d.focused(), source, "the focus stays in the application copied from")
        # A typed lookup is read where the focus is, in the window: no announcement for it.
        d.activate(self.window)
        d.press("Return")
        self.assertTrue(self.server.wait(lambda: self.server.terms().count("pear") == 2, 10))
        wait_for(lambda: len([e for e in self.server.reports if e[1] == "pear"]) >= 2, 10,
                 what="the typed lookup's page")
        self.assertEqual(len([e for e in heard if "pear" in e["any_data"]]), 1, heard)


if __name__ == "__main__":
    main()
