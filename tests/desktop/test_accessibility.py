"""What a screen reader meets, read through AT-SPI (pyatspi, under the system's Python) on the
desktop's own session bus, with the accessibility bus started on demand as in a real session:
the application named as its window is, the edit box named and described in the program's
language, no hidden control offered, and the page of a lookup in the pane."""
import json
import os
import subprocess

from harness import TITLE, Desktop, DesktopTest, main, wait_for
from dictserver import WithDictionary

TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_tree.py")


def walk(node):
    yield node
    for child in node["children"]:
        yield from walk(child)


class AccessibleDesktop(Desktop):
    """A desktop whose programs talk to assistive technologies."""

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.env.pop("NO_AT_BRIDGE", None)

    def accessible_tree(self):
        out = subprocess.run(["/usr/bin/python3", TREE], env=self.env, capture_output=True,
                             text=True, timeout=60, check=True).stdout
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


if __name__ == "__main__":
    main()
