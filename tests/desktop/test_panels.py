"""Real notification areas: the Xfce 4.18 panel, holding only its systray plugin, which hosts
StatusNotifierItems and XEmbed icons alike. The program's icon shows there once, a click on it
brings the minimised window back, and it goes when the program ends."""
import os
import subprocess

from harness import TITLE, Desktop, DesktopTest, main, wait_for

PANEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=512;y=752"/>
      <property name="length" type="uint" value="20"/>
      <property name="size" type="uint" value="32"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


class XfceDesktop(Desktop):
    """An X session whose notification area is xfce4-panel, configured before it starts."""

    def start_bus(self):
        # xfconfd, which the panel reads its settings through, is started by the bus: the bus
        # must carry the private configuration's place.
        self.config = os.path.join(self.home, ".config")
        channel = os.path.join(self.config, "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(channel)
        with open(os.path.join(channel, "xfce4-panel.xml"), "w") as f:
            f.write(PANEL)
        saved = dict(os.environ)
        os.environ.update(HOME=self.home, XDG_CONFIG_HOME=self.config,
                          XDG_RUNTIME_DIR=self.runtime, XDG_CACHE_HOME=self.runtime)
        try:
            return super().start_bus()
        finally:
            os.environ.clear()
            os.environ.update(saved)

    def start_panel(self):
        self.panel = self.spawn(["xfce4-panel", "--disable-wm-check"],
                                env=dict(self.env, XDG_CONFIG_HOME=self.config))
        wait_for(lambda: self.bus_has("org.kde.StatusNotifierWatcher"), 20,
                 what="the panel's systray to own the StatusNotifierWatcher name")
        wait_for(self.tray_manager, 20, what="the panel's systray to own _NET_SYSTEM_TRAY_S0")
        def panel():
            windows = self.search("--onlyvisible", "--class", "xfce4-panel")
            wide = [w for w in windows if int(self.geometry(w).get("Width", "0")) > 100]
            return wide and wide[0]
        self.panel_window = wait_for(panel, 20, what="the panel's window")

    def bus_has(self, name):
        names = self.x("dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                       "/", "org.freedesktop.DBus.ListNames")
        return f'"{name}"' in names

    def registered_items(self):
        return self.x("dbus-send", "--session", "--print-reply",
                      "--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                      "org.freedesktop.DBus.Properties.Get",
                      "string:org.kde.StatusNotifierWatcher",
                      "string:RegisteredStatusNotifierItems")

    def panel_picture(self, name="now"):
        """The panel as it looks, in a file of that name (overwritten by the next of the
        same name)."""
        path = os.path.join(self.runtime, f"panel-{name}.png")
        self.x("import", "-window", self.panel_window, path, check=True)
        return path

    def drawn_apart(self, picture, other):
        """The box, in the panel's coordinates, where two pictures of it differ, or None."""
        box = subprocess.run(["convert", picture, other, "-compose", "difference", "-composite",
                              "-threshold", "5%", "-format", "%@", "info:"], check=True,
                             capture_output=True, text=True).stdout.strip()
        width, height, x, y = map(int, box.replace("x", "+").split("+"))
        return (width, height, x, y) if width > 1 else None


class XfcePanel(DesktopTest):
    start = False
    tray = False

    @classmethod
    def make_desktop(cls):
        d = XfceDesktop(tray=False)
        d.start_panel()
        return d

    def settled_panel(self):
        """The panel's picture once two taken half a second apart are the same."""
        d = self.desktop

        def same():
            now = d.panel_picture()
            if d.drawn_apart(now, settled[0]) is None:
                return settled[0]
            os.replace(now, settled[0])
            return None
        settled = [d.panel_picture("settled")]
        return wait_for(same, 10, step=0.5, what="the panel to be drawn")

    def test_one_icon_shows_a_click_restores_and_exit_takes_it_away(self):
        d = self.desktop
        empty = self.settled_panel()
        program = self.start_program()
        window = d.visible_window(TITLE, 30)
        wait_for(lambda: f"StatusNotifierItem-{program.pid}-" in d.registered_items(), 10,
                 what="the item registered with the panel")
        icon = wait_for(lambda: d.drawn_apart(d.panel_picture(), empty), 10,
                        what="the icon drawn in the panel")
        width, height, x, y = icon
        # One icon: as wide as one, and no XEmbed icon window of the program's besides.
        self.assertLessEqual(width, 40, f"more than one icon's width drawn: {icon}")
        shown = [w for w in d.search("--onlyvisible", "--pid", str(program.pid))]
        self.assertEqual(shown, [window], "a window of the program's besides its main one")
        d.screenshot("xfce-panel-icon", window)
        d.minimise_to_tray(window)
        panel = d.geometry(d.panel_window)
        left = int(panel["Absolute upper-left X"]) + x + width // 2
        top = int(panel["Absolute upper-left Y"]) + y + height // 2
        d.x("xdotool", "mousemove", str(left), str(top), "click", "1")
        wait_for(lambda: d.shown(window), 10, what="a click on the icon to bring the window back")
        wait_for(lambda: d.focused() == window, 10, what="the restored window to have the focus")
        program.terminate()
        self.assertEqual(self.wait_for_exit(program), 0)
        wait_for(lambda: d.drawn_apart(d.panel_picture(), empty) is None, 10,
                 what="the icon to leave the panel")
        self.assertNotIn("StatusNotifierItem", d.registered_items())


if __name__ == "__main__":
    main()
