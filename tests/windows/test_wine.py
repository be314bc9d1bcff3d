"""The Windows program under wine64, driven as a person would: its window, Wine's own tray,
a refused second start, and lookups from Wine's notepad against the loopback dictionary."""
import os
import re
import shutil
import subprocess
import tempfile
import time

from wine import PROGRAM, TRAY_ICON, WineTest, main
from harness import ARTIFACTS, end_process, holds, selection_owner, wait_for
from dictserver import DictServer, WithDictionary


def build_helper(test, name):
    """`name`.c next to this file, built for Windows into a folder the test removes."""
    folder = tempfile.mkdtemp(prefix="vellumi-helper-")
    test.addCleanup(shutil.rmtree, folder, True)
    helper = os.path.join(folder, f"{name}.exe")
    subprocess.run(["x86_64-w64-mingw32-gcc-win32", "-O2", "-o", helper,
                    os.path.join(os.path.dirname(__file__), f"{name}.c")], check=True)
    return helper

EDIT = (100, 20)


def tray_colours(desktop, tray, left, width):
    """How many colours Wine's tray window shows in a strip of its icon row."""
    g = desktop.geometry(tray)
    x = int(g["Absolute upper-left X"]) + left
    y = int(g["Absolute upper-left Y"]) + TRAY_ICON[1] - 8
    shot = desktop.screenshot("wine-tray")
    count = subprocess.run(["convert", shot, "-crop", f"{width}x16+{x}+{y}", "-format", "%k",
                            "info:"], capture_output=True, text=True).stdout
    return int(count or 0)


class WindowUnderWine(WineTest):
    """Its window, and its icon in the tray window Wine shows when there is no other tray."""

    def tray_window(self):
        return wait_for(lambda: self.desktop.search("--name", "^Wine System Tray$"), 10,
                        what="Wine's tray window")[0]

    def test_tab_goes_from_the_edit_box_to_the_button_then_the_check_box(self):
        d = self.desktop
        with DictServer() as server:
            self.click(*EDIT)
            d.type("tab")
            d.press("Tab")
            d.press("space")  # the focused 查字典
            self.assertTrue(server.wait(lambda: server.terms() == ["tab"], 10), server.terms())
            d.press("Tab")
            d.press("space")  # 即時翻譯 ticked from the keyboard
            self.notepad()
            # The c of the word and the Ctrl of Ctrl+A often fall between the same two
            # samples: that is no Ctrl+C.
            d.type("ticked")
            d.press("ctrl+a", 0.2)
            d.screenshot("wine-tab-before-copy")
            self.copy()
            self.assertTrue(server.wait(lambda: server.terms() == ["tab", "ticked"], 10),
                            server.terms())

    def test_window_is_fixed_topmost_and_338_by_313_inside(self):
        d = self.desktop
        # Looked up again: Wine may have made a new X window for it since it was hidden.
        window = d.main_window(10)
        g = d.geometry(window)
        self.assertEqual((g["Width"], g["Height"]), ("338", "313"))
        props = d.x("xprop", "-id", window, "_NET_WM_STATE", "WM_NORMAL_HINTS",
                    "_NET_WM_ALLOWED_ACTIONS")
        self.assertIn("_NET_WM_STATE_ABOVE", props)
        self.assertIn("minimum size: 338 by 313", props)
        self.assertIn("maximum size: 338 by 313", props)
        self.assertNotIn("MAXIMIZE", props)
        self.assertIn("_NET_WM_ACTION_MINIMIZE", props)
        d.screenshot("wine-window")

    def test_icon_in_wines_tray_and_double_click_brings_the_window_back(self):
        d = self.desktop
        tray = self.tray_window()
        # The icon's colours, not an empty tray's flat background.
        self.assertGreater(tray_colours(d, tray, TRAY_ICON[0] - 8, 16), 3,
                           "no icon drawn in Wine's tray window")

        before = (d.geometry(self.window)["Absolute upper-left X"],
                  d.geometry(self.window)["Absolute upper-left Y"])
        self.assertIn(self.window, self.program_windows())
        d.minimise(self.window)
        # Single clicks of either button do nothing, and the program opens no menu. (Wine's
        # shell may show the icon's tooltip meanwhile: a window of its own process.)
        windows = self.program_windows()
        self.click(*TRAY_ICON, window=tray)
        self.click(*TRAY_ICON, button=3, window=tray)
        holds(lambda: not self.shown() and self.program_windows() == windows, 0.6,
              "the window in the tray and no window of the program's opened")
        self.click(*TRAY_ICON, window=tray, repeat=2)
        wait_for(self.shown, 10, what="a double-click to restore the window")
        g = d.geometry(self.window)
        self.assertEqual((g["Absolute upper-left X"], g["Absolute upper-left Y"]), before)

    def test_second_start_is_refused_with_the_box_and_status_255(self):
        d = self.desktop
        second = d.wine(PROGRAM)
        box = d.visible_window("確認", 30)
        # Above the running copy's always-on-top window, which sits at the same centre.
        self.assertIn("_NET_WM_STATE_ABOVE", d.x("xprop", "-id", box, "_NET_WM_STATE"))
        time.sleep(0.5)
        d.screenshot("wine-second-start")
        d.activate(box)
        d.press("Return")
        self.assertEqual(self.wait_for_exit(second, 30), 255)
        # The first copy is undisturbed.
        self.assertIsNone(self.program.poll())
        self.assertTrue(self.shown())


class StartUnderWine(WineTest):
    """The start as Wine's own window traces tell it, in the order its calls were made."""

    @classmethod
    def start_main_program(cls):
        cls.trace = os.path.join(ARTIFACTS, f"wine-start-{os.getpid()}.log")
        os.makedirs(ARTIFACTS, exist_ok=True)
        with open(cls.trace, "w") as log:
            cls.program = cls.desktop.wine(PROGRAM, env=dict(cls.desktop.env, WINEDEBUG="+win"),
                                           stderr=log)
        cls.window = cls.desktop.main_window()

    def test_the_window_is_shown_before_the_page_control_is_made(self):
        def lines():
            with open(self.trace, errors="replace") as f:
                return f.read().splitlines()

        # No lookup asks for it: the control comes by itself once the window is out.
        wait_for(lambda: any('L"Shell Embedding"' in line for line in lines()), 20,
                 what="the WebBrowser control's window")
        trace = lines()
        pane = next(line for line in trace if 'L"VellumiPagePane"' in line and "CreateWindowEx" in line)
        form = int(re.search(r"parent=([0-9A-F]+)", pane).group(1), 16)
        shown = next(i for i, line in enumerate(trace)
                     if re.search(rf"show_window hwnd=0x{form:x}, cmd=[1-9]", line))
        control = next(i for i, line in enumerate(trace) if 'L"Shell Embedding"' in line)
        self.assertLess(shown, control, "the control was made before the window was shown")


class ExitUnderWine(WineTest):
    def test_a_new_notification_area_gets_the_icon_once(self):
        d = self.desktop
        helper = build_helper(self, "taskbar_created")
        tray = wait_for(lambda: d.search("--name", "^Wine System Tray$"), 10, what="Wine's tray")
        self.assertEqual(d.wine(helper).wait(timeout=30), 0)
        time.sleep(1)
        self.assertIsNone(self.program.poll())
        # One icon where the first goes, and nothing but the background after it.
        self.assertGreater(tray_colours(d, tray[0], TRAY_ICON[0] - 8, 16), 3, "the icon is gone")
        self.assertEqual(tray_colours(d, tray[0], TRAY_ICON[0] + 10, 60), 1,
                         "the icon is there twice")

    def test_closing_the_window_ends_the_program_and_takes_the_icon_away(self):
        d = self.desktop
        wait_for(lambda: d.search("--name", "^Wine System Tray$"), 10, what="Wine's tray")
        d.activate(self.window)
        d.press("alt+F4")
        self.assertEqual(self.wait_for_exit(self.program), 0)
        # Wine's tray window goes once it holds no icon.
        wait_for(lambda: not d.search("--onlyvisible", "--name", "^Wine System Tray$"), 10,
                 what="Wine's tray window to go with the icon")


class LookupsUnderWine(WithDictionary, WineTest):
    """Lookups: a typed word, and Ctrl+C in another Wine application."""

    @classmethod
    def prepare(cls):
        cls.tick()

    def requested(self, query, count=1, timeout=10):
        """Waits for `count` requests whose raw query is `query`."""
        def raw():
            with self.server.lock:
                return [q for (_, q, _) in self.server.searches]
        ok = self.server.wait(lambda: raw().count(query) >= count, timeout)
        if not ok:
            self.desktop.screenshot("wine-not-requested-" + self._testMethodName)
        self.assertTrue(ok, f"{query!r} not requested {count}x: {raw()}")
        time.sleep(0.6)
        self.assertEqual(raw().count(query), count, f"requested more than {count}x: {raw()}")

    def clipboard(self, text):
        """Another X application owning the clipboard with `text`."""
        d = self.desktop
        before = selection_owner(d.display, "CLIPBOARD")
        owner = d.spawn(["xclip", "-quiet", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE)
        owner.stdin.write(text.encode())
        owner.stdin.close()
        wait_for(lambda: selection_owner(d.display, "CLIPBOARD") not in (0, before), 10,
                 what="xclip to own the clipboard")

    def test_a_copy_in_a_windows_format_that_marks_it_secret_is_not_looked_up(self):
        d = self.desktop
        helper = build_helper(self, "marked_copy")

        def copy_marked(text, *markers):
            source = d.wine(helper, text, *markers, stdout=subprocess.PIPE)
            d.activate(d.visible_window("Marked source", 30))
            self.copy()
            self.assertEqual(source.stdout.readline().strip(), b"copied")
            end_process(source)
            wait_for(lambda: not d.find_windows("Marked source"), 10, what="the helper to go")

        for marker in ("ExcludeClipboardContentFromMonitorProcessing", "Clipboard Viewer Ignore",
                       "CanIncludeInClipboardHistory=0", "CanUploadToCloudClipboard=0"):
            with self.subTest(marker=marker):
                before = len(self.server.searches)
                copy_marked("hunter2", marker)
                holds(lambda: len(self.server.searches) == before, 1.5, what="no lookup")
        # The same helper's copy that may be kept is looked up: the source works.
        copy_marked("kept", "CanIncludeInClipboardHistory=1")
        self.requested("p=kept")

    def test_a_typed_word_and_enter(self):
        d = self.desktop
        self.click(*EDIT)
        d.press("ctrl+a", 0.1)
        d.type("apple")
        d.press("Return", 0.3)
        self.requested("p=apple")

    def test_copy_in_notepad_is_looked_up_once_encoded(self):
        d = self.desktop
        self.notepad()
        d.type("R&D #1")
        d.press("ctrl+a", 0.2)
        self.copy(hold=0.5)
        self.requested("p=R%26D%20%231")
        d.screenshot("wine-copied")

    def test_chinese_from_the_clipboard_arrives_as_utf8(self):
        self.clipboard("蘋果")
        self.notepad()
        # Nothing selected: notepad leaves the clipboard to its owner.
        self.copy()
        self.requested("p=%E8%98%8B%E6%9E%9C")

    def test_a_copy_brings_the_minimised_window_back_without_taking_the_focus(self):
        d = self.desktop
        notepad = self.notepad()
        d.type("tray")
        d.press("ctrl+a", 0.2)
        d.minimise(self.window)
        d.activate(notepad)
        self.copy()
        self.requested("p=tray")
        wait_for(self.shown, 10, what="the window back from the tray")
        self.assertEqual(d.focused(), notepad)


if __name__ == "__main__":
    main()
