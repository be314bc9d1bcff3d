"""The notification-area icon in a real XEmbed tray (trayer) under openbox."""
import re
import time

from harness import TITLE, DesktopTest, holds, main, wait_for


def tray_icon(desktop):
    """The program's icon window embedded in trayer's panel, or None."""
    for panel in desktop.search("--name", "^panel$"):
        tree = desktop.x("xwininfo", "-tree", "-id", panel)
        match = re.search(r'(0x[0-9a-f]+) "Vellumi v1.0": \("vellumi"', tree)
        if match:
            return str(int(match.group(1), 16))
    return None


class TrayPresence(DesktopTest):
    def icon(self):
        return wait_for(lambda: tray_icon(self.desktop), 10, what="the icon in the notification area")

    def icon_centre(self):
        g = self.desktop.geometry(self.icon())
        return (int(g["Absolute upper-left X"]) + int(g["Width"]) // 2,
                int(g["Absolute upper-left Y"]) + int(g["Height"]) // 2)

    def minimise(self):
        d = self.desktop
        d.minimise_to_tray(self.window)

    def mouse(self, *actions):
        x, y = self.icon_centre()
        self.desktop.x("xdotool", "mousemove", str(x), str(y))
        time.sleep(0.2)
        self.desktop.x("xdotool", *actions)

    def test_icon_is_embedded_with_its_tooltip(self):
        d = self.desktop
        self.icon()
        # Windows there before the pointer came (the tray's own panel among them) are no tooltip.
        before = d.viewable_windows()
        self.addCleanup(self.pointer_away, before)
        self.mouse("sleep", "0.1")

        # The tooltip window shows the hint near the icon.
        def tooltip():
            return [w for w in d.viewable_windows() - before
                    if int(d.geometry(w).get("Height", "0")) < 60
                    and int(d.geometry(w).get("Absolute upper-left Y", "0")) > 600]
        wait_for(tooltip, 10, what="the icon's tooltip")
        d.screenshot("tray-tooltip")

    def pointer_away(self, before):
        """The pointer off the icon, and its tooltip gone, for the next test."""
        d = self.desktop
        d.x("xdotool", "mousemove", "10", "10")
        wait_for(lambda: d.viewable_windows() <= before, 10, what="the tooltip to go")

    def test_minimise_hides_and_a_double_click_brings_it_back_in_place(self):
        d = self.desktop
        start = d.geometry(self.window)["Absolute upper-left X"]
        d.x("xdotool", "windowmove", self.window, "120", "90")
        wait_for(lambda: d.geometry(self.window)["Absolute upper-left X"] != start, 10,
                 what="the window to move")
        before = d.geometry(self.window)
        self.minimise()
        d.screenshot("minimised-to-tray")
        # Single clicks, presses and releases of any button do nothing.
        for button in ("1", "2"):
            self.mouse("click", button)
            holds(lambda: not d.shown(self.window), 0.5, "the window in the tray")
        self.mouse("click", "--repeat", "2", "--delay", "80", "1")
        wait_for(lambda: d.shown(self.window), 10, what="a double-click to restore the window")
        wait_for(lambda: d.focused() == self.window, 10, what="the restored window to have the focus")
        after = d.geometry(self.window)
        self.assertEqual((after["Absolute upper-left X"], after["Absolute upper-left Y"]),
                         (before["Absolute upper-left X"], before["Absolute upper-left Y"]))
        self.assertIn(int(self.window), [int(w, 16) for w in d.client_list()])

    def test_right_button_double_click_restores_too_and_opens_no_menu(self):
        d = self.desktop
        self.minimise()
        before = d.viewable_windows()
        self.mouse("click", "3")
        holds(lambda: not d.viewable_windows() - before, 0.8, "nothing opened by a right-click")
        self.mouse("click", "--repeat", "2", "--delay", "80", "3")
        wait_for(lambda: d.shown(self.window), 10, what="a right double-click to restore the window")

    def test_a_tray_that_goes_and_comes_back_gets_the_icon_again(self):
        d = self.desktop
        self.icon()
        d.tray.terminate()
        d.tray.wait(10)
        wait_for(lambda: tray_icon(d) is None, 10, what="the icon to go with the tray")
        holds(lambda: self.program.poll() is None, 0.5, "the program running without a tray")
        d.tray = d.start_tray()
        wait_for(lambda: tray_icon(d), 10, what="the icon back in the new tray")
        d.screenshot("tray-back", self.window)

    def test_exit_removes_the_icon(self):
        d = self.desktop
        self.icon()
        d.x("wmctrl", "-i", "-c", hex(int(self.window)))
        self.assertEqual(self.wait_for_exit(self.program), 0)
        wait_for(lambda: tray_icon(d) is None, 10, what="the icon to go at exit")


class NoNotificationArea(DesktopTest):
    tray = False
    start = False

    def test_start_fails_with_the_box_and_status_zero_never_showing_the_window(self):
        d = self.desktop
        program = self.start_program()
        main_seen = False
        box = None
        end = time.monotonic() + 20
        while time.monotonic() < end and not box:
            # The box is captioned with the application title too; the main window is the
            # one 338 px wide.
            for window in d.search("--onlyvisible", "--name", f"^{TITLE}$"):
                if d.geometry(window).get("Width") == "338":
                    main_seen = True
                else:
                    box = window
            time.sleep(0.05)
        self.assertTrue(box, "no error box")
        d.screenshot("no-tray-box")
        self.assertFalse(main_seen, "the main window was shown")
        d.activate(box)
        d.press("Return", 0.05)
        self.assertEqual(self.wait_for_exit(program), 0)


if __name__ == "__main__":
    main()
