"""The main window as a person meets it, the one-copy rule, and the ways out."""

from harness import TITLE, DesktopTest, holds, main, wait_for
from dictserver import DictServer


class MainWindow(DesktopTest):
    def test_window_is_fixed_centred_on_top_and_focused_in_the_edit_box(self):
        d = self.desktop
        geometry = d.geometry(self.window)
        self.assertEqual((geometry["Width"], geometry["Height"]), ("338", "313"))
        x, y = int(geometry["Absolute upper-left X"]), int(geometry["Absolute upper-left Y"])
        self.assertLessEqual(abs(x + 338 / 2 - 1024 / 2), 2)
        # Centred on the screen; the title bar above the client area may shift it down.
        self.assertLessEqual(abs(y + 313 / 2 - 768 / 2), 20)
        hints = d.x("xprop", "-id", self.window, "WM_NORMAL_HINTS", "_NET_WM_STATE",
                    "_NET_WM_ALLOWED_ACTIONS", "WM_NAME", "_NET_WM_ICON")
        self.assertIn("minimum size: 338 by 313", hints)
        self.assertIn("maximum size: 338 by 313", hints)
        self.assertIn("_NET_WM_STATE_ABOVE", hints)
        self.assertIn("_NET_WM_ACTION_MINIMIZE", hints)
        self.assertIn("_NET_WM_ACTION_CLOSE", hints)
        self.assertNotIn("MAXIMIZE", hints)
        self.assertNotIn("_NET_WM_ACTION_RESIZE", hints)
        self.assertIn(f'"{TITLE}"', hints)
        self.assertIn("Icon (32 x 32)", d.x("xprop", "-id", self.window, "_NET_WM_ICON")[:200])
        self.assertEqual(d.focused(), self.window)
        d.screenshot("main-window", self.window)

    def test_typed_word_goes_to_the_edit_box(self):
        d = self.desktop
        with DictServer() as server:
            d.activate(self.window)
            # Whatever an earlier test left in the box is selected with the focus, and typing
            # replaces it.
            d.x("xdotool", "key", "ctrl+a")
            d.type("focus")
            d.press("Return")
            self.assertTrue(server.wait(lambda: "focus" in server.terms(), 10), server.terms())

    def test_tab_goes_from_the_edit_box_to_the_button_then_the_check_box(self):
        d = self.desktop

        def area(left, top, width, height):
            return lambda: d.pixels(self.window, left, top, width, height)

        # 查字典 and 即時翻譯, each with the margin its focus ring is drawn in.
        button, check_box = area(270, 6, 63, 29), area(6, 38, 93, 21)

        def tab_to(control):
            before = control()
            d.press("Tab", 0.05)
            wait_for(lambda: control() != before, 10, what="the focus ring on the next control")

        with DictServer() as server:
            d.activate(self.window)
            d.x("xdotool", "mousemove", "--window", self.window, "60", "20", "click", "1")
            d.x("xdotool", "key", "ctrl+a")
            d.type("tabbed")
            plain = button()
            tab_to(button)
            d.press("space", 0.05)  # the button has the focus: a lookup
            self.assertTrue(server.wait(lambda: "tabbed" in server.terms(), 10), server.terms())
            d.x("xdotool", "mousemove", "--window", self.window, "60", "20", "click", "1")
            # The click took the focus back to the edit box, and the button's ring away.
            wait_for(lambda: button() == plain, 10, what="查字典 drawn without the focus")
            tab_to(button)
            tab_to(check_box)
            unticked = check_box()
            d.press("space", 0.05)  # the check box has it: instant translation goes on
            wait_for(lambda: check_box() != unticked, 10, what="即時翻譯 ticked")
            self.addCleanup(self.untick, check_box)
            d.screenshot("tab-order", self.window)
            d.entry("Source", entry_text="by-tab")
            d.activate(d.visible_window("Source", 15))
            d.press("ctrl+c")
            self.assertTrue(server.wait(lambda: "by-tab" in server.terms(), 10), server.terms())
            self.assertEqual(server.terms().count("tabbed"), 1, server.terms())

    def untick(self, check_box):
        """Leaves the window as the next test expects it: 即時翻譯 off, the focus in the edit
        box."""
        d = self.desktop
        d.activate(self.window)
        ticked = check_box()
        d.x("xdotool", "mousemove", "--window", self.window, "20", "48", "click", "1")
        wait_for(lambda: check_box() != ticked, 10, what="即時翻譯 unticked")
        focused = check_box()
        d.x("xdotool", "mousemove", "--window", self.window, "60", "20", "click", "1")
        wait_for(lambda: check_box() != focused, 10, what="the focus back in the edit box")

    def test_stays_above_an_application_the_user_works_in(self):
        d = self.desktop
        d.entry("Other", "other")
        window = d.visible_window("Other", 15)
        d.activate(window)
        d.x("xdotool", "windowmove", window, "300", "200")
        stacking = d.x("xprop", "-root", "_NET_CLIENT_LIST_STACKING").partition("#")[2]
        order = [int(w.strip(), 16) for w in stacking.split(",") if w.strip()]
        self.assertGreater(order.index(int(self.window)), order.index(int(window)))
        d.screenshot("above-other-application", self.window)


class SecondStart(DesktopTest):
    def test_second_start_shows_the_box_and_exits_255_leaving_the_first(self):
        d = self.desktop
        second = self.start_program()
        box = d.visible_window("確認", 30)
        d.screenshot("second-start")
        self.assertIsNone(second.poll(), "the second copy must wait for the box")
        # The error icon and a single OK button; the text as the program says it.
        d.activate(box)
        d.press("Return", 0.05)
        self.assertEqual(self.wait_for_exit(second), 255)
        self.assertIsNone(self.program.poll())
        self.assertEqual(d.visible_window(TITLE), self.window)
        self.assertIn(self.window, [str(int(w, 16)) for w in d.client_list()])


class Closing(DesktopTest):
    start = False

    def closes_with(self, close):
        d = self.desktop
        program = self.start_program()
        window = d.visible_window(TITLE, 30)
        close(window)
        self.assertEqual(self.wait_for_exit(program, what="the program to end on the close"), 0)
        # The lock goes with the process: a new start runs at once.
        self.start_program()
        d.visible_window(TITLE, 30)
        holds(lambda: not d.find_windows("確認"), 1, "no refusal box")

    def test_close_box_through_the_window_manager(self):
        self.closes_with(lambda w: self.desktop.x("wmctrl", "-i", "-c", hex(int(w))))

    def test_alt_f4(self):
        def alt_f4(window):
            self.desktop.activate(window)
            self.desktop.press("alt+F4", 0.1)
        self.closes_with(alt_f4)

    def test_window_menu_close(self):
        def menu_close(window):
            d = self.desktop
            d.activate(window)
            before = d.viewable_windows()
            d.press("alt+space", 0.1)  # openbox's window menu
            wait_for(lambda: d.viewable_windows() - before, 10, what="openbox's window menu")
            d.screenshot("window-menu")
            d.press("c", 0.05)  # its "Close" entry
        self.closes_with(menu_close)

    def test_termination_signal_ends_cleanly(self):
        d = self.desktop
        program = self.start_program()
        d.visible_window(TITLE, 30)
        program.terminate()
        self.assertEqual(self.wait_for_exit(program), 0)


if __name__ == "__main__":
    main()
