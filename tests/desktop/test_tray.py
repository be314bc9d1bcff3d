"""The notification-area icon in a real XEmbed tray (trayer) under openbox."""
import re
import time

from harness import TITLE, Desktop, DesktopTest, main, wait_for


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
        icon = wait_for(lambda: tray_icon(self.desktop), 10)
        self.assertTrue(icon, "no icon in the notification area")
        return icon

    def icon_centre(self):
        g = self.desktop.geometry(self.icon())
        return (int(g["Absolute upper-left X"]) + int(g["Width"]) // 2,
                int(g["Absolute upper-left Y"]) + int(g["Height"]) // 2)

    def minimise(self):
        d = self.desktop
        self.assertTrue(d.minimise(self.window))
        self.assertNotIn(int(self.window), [int(w, 16) for w in d.client_list()])

    def mouse(self, *actions):
        x, y = self.icon_centre()
        self.desktop.x("xdotool", "mousemove", str(x), str(y))
        time.sleep(0.2)
        self.desktop.x("xdotool", *actions)

    def test_1_icon_is_embedded_with_its_tooltip(self):
        d = self.desktop
        self.icon()
        self.mouse("sleep", "0.1")
        time.sleep(1.5)
        path = d.screenshot("tray-tooltip")
        # The tooltip window shows the hint near the icon.
        tooltip = [w for w in d.viewable_windows() if "Vellumi v1.0" not in d.name_of(w)
                   and int(d.geometry(w).get("Height", "0")) < 60
                   and int(d.geometry(w).get("Absolute upper-left Y", "0")) > 600]
        self.assertTrue(tooltip, f"no tooltip window; see {path}")

    def test_2_minimise_hides_and_a_double_click_brings_it_back_in_place(self):
        d = self.desktop
        start = d.geometry(self.window)["Absolute upper-left X"]
        d.x("xdotool", "windowmove", self.window, "120", "90")
        wait_for(lambda: d.geometry(self.window)["Absolute upper-left X"] != start, 5)
        time.sleep(0.3)
        before = d.geometry(self.window)
        self.assertNotEqual(before["Absolute upper-left X"], start)
        self.minimise()
        d.screenshot("minimised-to-tray")
        # Single clicks, presses and releases of any button do nothing.
        for button in ("1", "2"):
            self.mouse("click", button)
            time.sleep(0.5)
            self.assertEqual(d.geometry(self.window).get("Map State"), "IsUnMapped")
        self.mouse("click", "--repeat", "2", "--delay", "80", "1")
        self.assertTrue(wait_for(lambda: d.geometry(self.window).get("Map State") == "IsViewable", 5))
        time.sleep(0.5)
        after = d.geometry(self.window)
        self.assertEqual((after["Absolute upper-left X"], after["Absolute upper-left Y"]),
                         (before["Absolute upper-left X"], before["Absolute upper-left Y"]))
        self.assertEqual(d.focused(), self.window)
        self.assertIn(int(self.window), [int(w, 16) for w in d.client_list()])

    def test_3_right_button_double_click_restores_too_and_opens_no_menu(self):
        d = self.desktop
        self.minimise()
        before = d.viewable_windows()
        self.mouse("click", "3")
        time.sleep(0.8)
        self.assertEqual(d.viewable_windows() - before, set(), "a right-click opened something")
        self.mouse("click", "--repeat", "2", "--delay", "80", "3")
        self.assertTrue(wait_for(lambda: d.geometry(self.window).get("Map State") == "IsViewable", 5))

    def test_4_a_tray_that_goes_and_comes_back_gets_the_icon_again(self):
        d = self.desktop
        d.tray.terminate()
        d.tray.wait(5)
        self.assertTrue(wait_for(lambda: tray_icon(d) is None, 5))
        time.sleep(0.5)
        self.assertIsNone(self.program.poll())
        d.tray = d.start_tray()
        self.assertTrue(wait_for(lambda: tray_icon(d), 10), "the icon did not come back")
        d.screenshot("tray-back")

    def test_5_exit_removes_the_icon(self):
        d = self.desktop
        self.icon()
        d.x("wmctrl", "-i", "-c", hex(int(self.window)))
        self.assertEqual(self.program.wait(10), 0)
        self.assertTrue(wait_for(lambda: tray_icon(d) is None, 5))


class NoNotificationArea(DesktopTest):
    tray = False
    start = False

    def test_start_fails_with_the_box_and_status_zero_never_showing_the_window(self):
        d = self.desktop
        program = d.start_program()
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
        time.sleep(0.3)
        d.screenshot("no-tray-box")
        self.assertFalse(main_seen, "the main window was shown")
        d.activate(box)
        d.press("Return", 0.05)
        self.assertEqual(program.wait(10), 0)


if __name__ == "__main__":
    main()
