"""Real notification areas: the Xfce 4.18 panel, holding only its systray plugin, which hosts
StatusNotifierItems and XEmbed icons alike; MATE's panel and Cinnamon, each killed and started
again while the window is hidden; GNOME Shell 43 with and without its AppIndicator extension.
The program's icon shows there once, the host's gesture brings the minimised window back, a
right-click opens nothing, and the icon goes when the program ends."""
import os
import re
import shutil
import subprocess

from harness import (ARTIFACTS, TITLE, Desktop, DesktopTest, end_process, holds, main,
                     package_release, pixel, wait_for)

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


class PanelDesktop(Desktop):
    """An X session whose notification area is a real desktop's, configured in a private home
    before it starts; its session bus, which starts the desktop's settings services on demand,
    carries that home too."""

    def start_bus(self):
        self.config = os.path.join(self.home, ".config")
        self.configure()
        private = dict(HOME=self.home, XDG_CONFIG_HOME=self.config, XDG_RUNTIME_DIR=self.runtime,
                       XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                       XDG_DATA_HOME=os.path.join(self.home, ".local", "share"))
        self.env.update(private)
        saved = dict(os.environ)
        os.environ.update(private)
        try:
            return super().start_bus()
        finally:
            os.environ.clear()
            os.environ.update(saved)

    def configure(self):
        """The desktop's settings, written before anything of it starts."""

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

    def item_of(self, program):
        """The program's entry in the watcher's list, once it is there: its connection's name
        and its object path."""
        def item():
            owner = self.x("dbus-send", "--session", "--print-reply",
                           "--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.GetNameOwner",
                           f"string:org.kde.StatusNotifierItem-{program.pid}-1")
            unique = re.search(r'string "(:[0-9.]+)"', owner)
            # GNOME's extension writes NAME@PATH, the others NAMEPATH.
            entry = unique and re.search(f'"({re.escape(unique.group(1))}@?/StatusNotifierItem)"',
                                         self.registered_items())
            return entry and entry.group(1)
        return wait_for(item, 10, what="the item registered with the panel")

    def picture(self, name, window="root", crop=None):
        """A window as it looks (the screen's part `crop`, width, height, left, top), in a file
        of that name (overwritten by the next of the same name)."""
        path = os.path.join(self.runtime, f"panel-{name}.png")
        self.x("import", "-window", window, path, check=True)
        if crop is not None:
            width, height, x, y = crop
            subprocess.run(["convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                            path], check=True)
        return path

    def drawn_apart(self, picture, other):
        """The box, in the pictures' coordinates, where two pictures differ, or None."""
        # The box is taken around what differs from the corner's colour: a border of "the same"
        # keeps that so where every pixel differs too.
        box = subprocess.run(["convert", picture, other, "-compose", "difference", "-composite",
                              "-threshold", "5%", "-bordercolor", "black", "-border", "1",
                              "-format", "%@", "info:"], check=True,
                             capture_output=True, text=True).stdout.strip()
        width, height, x, y = map(int, box.replace("x", "+").split("+"))
        return (width, height, x - 1, y - 1) if width > 1 else None

    def settled(self, take, same=None):
        """What take(name) gives (a picture, by default), once two taken half a second apart
        are the same (the tooltip that comes with the pointer, say, has come)."""
        same = same or (lambda a, b: self.drawn_apart(a, b) is None)
        last = [take("settled")]

        def steady():
            now = take("now")
            if same(now, last[0]):
                return last
            if isinstance(now, str):
                os.replace(now, last[0])
            else:
                last[0] = now
            return None
        return wait_for(steady, 10, step=0.5, what="the screen to settle")[0]


class XfceDesktop(PanelDesktop):
    """An X session whose notification area is xfce4-panel."""

    def configure(self):
        # xfconfd, which the panel reads its settings through, is started by the bus.
        channel = os.path.join(self.config, "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(channel)
        with open(os.path.join(channel, "xfce4-panel.xml"), "w") as f:
            f.write(PANEL)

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

    def panel_picture(self, name="now"):
        return self.picture(name, self.panel_window)


class MateDesktop(PanelDesktop):
    """An X session whose notification area is mate-panel's Notification Area applet: its
    watcher, its host and the XEmbed tray in one process."""
    APPLET = "NotificationAreaAppletFactory::NotificationArea"

    def __init__(self):
        super().__init__(tray=False)
        toplevel = "org.mate.panel.toplevel:/org/mate/panel/toplevels/bottom/"
        applet = "org.mate.panel.object:/org/mate/panel/objects/tray/"
        for schema, key, value in (("org.mate.panel", "toplevel-id-list", "['bottom']"),
                                   ("org.mate.panel", "object-id-list", "['tray']"),
                                   (toplevel, "orientation", "bottom"), (toplevel, "size", "32"),
                                   (applet, "object-type", "applet"),
                                   (applet, "applet-iid", self.APPLET),
                                   (applet, "toplevel-id", "bottom")):
            subprocess.run(["gsettings", "set", schema, key, value], env=self.env, check=True)

    def start_panel(self):
        self.panel = self.spawn(["mate-panel"])
        wait_for(lambda: self.bus_has("org.kde.StatusNotifierWatcher"), 20,
                 what="the Notification Area to own the StatusNotifierWatcher name")
        def panel():
            windows = self.search("--onlyvisible", "--class", "mate-panel")
            wide = [w for w in windows if int(self.geometry(w).get("Width", "0")) > 100]
            return wide and wide[0]
        self.panel_window = wait_for(panel, 20, what="the panel's window")

    def stop_panel(self):
        end_process(self.panel)

    def panel_picture(self, name="now"):
        return self.picture(name, self.panel_window)

    def panel_origin(self):
        g = self.geometry(self.panel_window)
        return int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"])


class CinnamonDesktop(PanelDesktop):
    """An X session whose window manager and panel are Cinnamon's, with only its two
    notification-area applets. Its StatusNotifierWatcher is xapp-sn-watcher, a process apart
    that the bus starts for a Cinnamon session and that outlives Cinnamon: it hands the items to
    the panel's xapp-status applet as XApp status icons."""
    # The bottom panel, drawn in Cinnamon's own stage rather than in a window of its own.
    PANEL = (1024, 40, 0, 728)

    def __init__(self):
        super().__init__(tray=False, window_manager=False)
        # No fades: a picture of the panel is the panel as it stays.
        for schema, key, value in (
                ("org.cinnamon", "enabled-applets", "['panel1:right:0:systray@cinnamon.org', "
                 "'panel1:right:1:xapp-status@cinnamon.org']"),
                ("org.cinnamon", "desktop-effects", "false"),
                ("org.cinnamon", "startup-animation", "false"),
                ("org.cinnamon.desktop.interface", "enable-animations", "false")):
            subprocess.run(["gsettings", "set", schema, key, value], env=self.env, check=True)

    def configure(self):
        # xapp-sn-watcher serves only the desktops its settings name; the bus starts it.
        self.env["XDG_CURRENT_DESKTOP"] = "X-Cinnamon"

    def start_panel(self):
        # Cinnamon 6 starts no session of a type it is not told.
        self.panel = self.spawn(["cinnamon", "--replace"],
                                env=dict(self.env, LIBGL_ALWAYS_SOFTWARE="1",
                                         XDG_SESSION_TYPE="x11"))
        self.window_manager = self.panel
        wait_for(lambda: "_NET_SUPPORTING_WM_CHECK" in self.x("xprop", "-root"), 60,
                 what="Cinnamon to manage the screen")
        wait_for(lambda: self.bus_has("org.x.StatusIconMonitor.cinnamon_0"), 60,
                 what="Cinnamon's xapp-status applet on the bus")
        wait_for(lambda: self.bus_has("org.kde.StatusNotifierWatcher"), 30,
                 what="xapp-sn-watcher to own the StatusNotifierWatcher name")
        # Running (2) once its start is over and the panel is drawn as it stays.
        wait_for(lambda: "(2,)" in self.x("gdbus", "call", "--session", "--dest", "org.Cinnamon",
                                          "--object-path", "/org/Cinnamon", "--method",
                                          "org.Cinnamon.GetRunState"), 60,
                 what="Cinnamon to say it runs")

    def stop_panel(self):
        end_process(self.panel)
        wait_for(lambda: not self.bus_has("org.x.StatusIconMonitor.cinnamon_0"), 10,
                 what="Cinnamon's applet to leave the bus")

    def panel_picture(self, name="now"):
        return self.picture(name, crop=self.PANEL)

    def panel_origin(self):
        return self.PANEL[2], self.PANEL[3]


class PanelThatComesAndGoes(DesktopTest):
    """A real panel that may be killed and started again: the icon shows once, a click on it
    restores, a panel gone while the window is hidden gives the window back, the panel come
    back takes the icon again, and exit takes it away."""
    start = False
    tray = False

    def icon_in_panel(self, empty):
        d = self.desktop
        wait_for(lambda: d.drawn_apart(d.panel_picture(), empty), 20,
                 what="the icon drawn in the panel")
        # Where it stays: a panel just started may still be laying its applets out.
        settled = d.settled(d.panel_picture)
        icon = d.drawn_apart(settled, empty)
        self.assertIsNotNone(icon, "the icon drawn, then gone")
        width, height, x, y = icon
        self.icon_picture = os.path.join(d.runtime, "panel-icon.png")
        subprocess.run(["convert", settled, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                        self.icon_picture], check=True)
        # One icon: as wide as one, and no XEmbed icon window of the program's besides.
        self.assertLessEqual(width, 40, f"more than one icon's width drawn: {icon}")
        left, top = d.panel_origin()
        self.icon_box = icon
        return left + x + width // 2, top + y + height // 2

    def icon_gone(self):
        """The icon no longer drawn where it was. The panel is not compared with the picture
        from before the program started: a panel started again lays its applets out anew."""
        d = self.desktop
        width, height, x, y = self.icon_box
        now = d.panel_picture()
        subprocess.run(["convert", now, "-crop", f"{width}x{height}+{x}+{y}", "+repage", now],
                       check=True)
        return d.drawn_apart(now, self.icon_picture) is not None

    def click_restores(self, window, icon):
        d = self.desktop
        d.minimise_to_tray(window)
        d.x("xdotool", "mousemove", str(icon[0]), str(icon[1]))
        d.x("xdotool", "click", "1")
        wait_for(lambda: d.shown(window), 10, what="a click on the icon to bring the window back")

    def test_the_icon_a_click_a_panel_gone_and_back_and_exit(self):
        d = self.desktop
        d.start_panel()
        # A file of its own: every later settled picture is written over the settled one.
        empty = shutil.copy(d.settled(d.panel_picture), os.path.join(d.runtime, "panel-empty.png"))
        program = self.start_program()
        window = d.visible_window(TITLE, 30)
        item = d.item_of(program)
        icon = self.icon_in_panel(empty)
        shown = [w for w in d.search("--onlyvisible", "--pid", str(program.pid))]
        self.assertEqual(shown, [window], "a window of the program's besides its main one")
        d.screenshot(f"{self.NAME}-panel-icon")
        self.click_restores(window, icon)
        d.minimise_to_tray(window)
        d.stop_panel()
        wait_for(lambda: d.shown(window), 10, what="the window back once the panel is gone")
        d.start_panel()
        icon = self.icon_in_panel(empty)
        self.click_restores(window, icon)
        d.x("wmctrl", "-i", "-c", hex(int(window)))
        self.assertEqual(self.wait_for_exit(program), 0)
        wait_for(self.icon_gone, 10, what="the icon to leave the panel")
        self.assertNotIn(item, d.registered_items())


class MatePanel(PanelThatComesAndGoes):
    NAME = "mate"

    @classmethod
    def make_desktop(cls):
        return MateDesktop()


class CinnamonPanel(PanelThatComesAndGoes):
    NAME = "cinnamon"

    @classmethod
    def make_desktop(cls):
        return CinnamonDesktop()


EXTENSION = "ubuntu-appindicators@ubuntu.com"
# GNOME Shell's top bar, right of its clock: where the extension puts the icons.
STATUS_AREA = (420, 28, 604, 0)


class GnomeDesktop(PanelDesktop):
    """An X session whose window manager and notification area are GNOME Shell's, with its
    AppIndicator extension or without; its settings are written before it starts, and a second
    bus stands in for the system's, which the shell will not start without."""

    def __init__(self, extension):
        self.extension = extension
        super().__init__(tray=False, window_manager=False)
        read, write = os.pipe()
        self.system_bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", f"--print-address={write}"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.env["DBUS_SYSTEM_BUS_ADDRESS"] = f.readline().strip()
        settings = [
            ("org.gnome.shell", "disable-user-extensions", "false"),
            ("org.gnome.shell", "enabled-extensions",
             f"['{EXTENSION}']" if extension else "@as []"),
            ("org.gnome.shell", "welcome-dialog-last-shown-version", "'99'"),
            ("org.gnome.desktop.notifications", "show-banners", "false"),
            ("org.gnome.desktop.interface", "enable-animations", "false"),
            ("org.gnome.desktop.interface", "clock-show-date", "false"),
        ]
        for schema, key, value in settings:
            subprocess.run(["gsettings", "set", schema, key, value], env=self.env, check=True)
        os.makedirs(ARTIFACTS, exist_ok=True)
        self.shell_log = os.path.join(ARTIFACTS, f"gnome-shell-{os.getpid()}.log")
        with open(self.shell_log, "w") as log:
            self.shell = self.spawn(["gnome-shell", "--x11", "--replace", "--sm-disable"],
                                    stdout=log, stderr=subprocess.STDOUT)
        self.window_manager = self.shell
        wait_for(lambda: "_NET_SUPPORTING_WM_CHECK" in self.x("xprop", "-root"), 60,
                 what="GNOME Shell to manage the screen")
        if extension:
            wait_for(lambda: self.bus_has("org.kde.StatusNotifierWatcher"), 60,
                     what="the extension's StatusNotifierWatcher")
        # The shell opens its overview once it has started; the desktop is under it.
        wait_for(lambda: "true" in self.shell_property("OverviewActive"), 60, step=0.2,
                 what="GNOME Shell to open its overview at start")
        self.shell_property_set("OverviewActive", "<false>")
        wait_for(lambda: "false" in self.shell_property("OverviewActive"), 30,
                 what="the overview to close")

    def shell_property(self, name):
        return self.x("gdbus", "call", "--session", "--dest", "org.gnome.Shell",
                      "--object-path", "/org/gnome/Shell", "--method",
                      "org.freedesktop.DBus.Properties.Get", "org.gnome.Shell", name)

    def shell_property_set(self, name, value):
        wait_for(lambda: self.x("gdbus", "call", "--session", "--dest", "org.gnome.Shell",
                                "--object-path", "/org/gnome/Shell", "--method",
                                "org.freedesktop.DBus.Properties.Set", "org.gnome.Shell", name,
                                value).strip() == "()", 30, step=0.5,
                 what=f"GNOME Shell to take {name} = {value}")

    def status_area(self, name="now"):
        return self.picture(name, crop=STATUS_AREA)

    def shell_said(self):
        with open(self.shell_log, errors="replace") as f:
            return f.read()

    def close(self):
        super().close()
        end_process(self.system_bus)


class XfcePanel(DesktopTest):
    start = False
    tray = False

    @classmethod
    def make_desktop(cls):
        d = XfceDesktop(tray=False)
        d.start_panel()
        return d

    def popups_of_a_right_click(self, x, y):
        """The menus a right-click at (x, y) opens, which Escape then closes."""
        d = self.desktop
        d.x("xdotool", "mousemove", str(x), str(y))
        # The pointer's tooltip comes and settles first.
        before = d.settled(lambda _: frozenset(d.viewable_windows()), same=lambda a, b: a == b)
        d.x("xdotool", "click", "3")
        opened = d.settled(lambda _: frozenset(d.viewable_windows() - before),
                           same=lambda a, b: a == b)
        menus = [w for w in opened if "_NET_WM_WINDOW_TYPE_POPUP_MENU" in
                 d.x("xprop", "-id", w, "_NET_WM_WINDOW_TYPE")]
        d.x("xdotool", "key", "Escape")
        wait_for(lambda: d.viewable_windows() <= before, 10, what="the menu to close")
        return menus

    def test_one_icon_shows_a_click_restores_and_exit_takes_it_away(self):
        d = self.desktop
        empty = d.settled(d.panel_picture)
        program = self.start_program()
        window = d.visible_window(TITLE, 30)
        item = d.item_of(program)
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
        # A right-click opens no menu of the item's (it is empty). The panel opens its own
        # menu for the plugin ("Status Tray Plugin", Properties, Move, Remove, Panel), as it
        # does for an item that names no menu at all; the window stays hidden.
        self.assertLessEqual(len(self.popups_of_a_right_click(left, top)), 1)
        self.assertFalse(d.shown(window))
        d.x("xdotool", "click", "1")
        wait_for(lambda: d.shown(window), 10, what="a click on the icon to bring the window back")
        wait_for(lambda: d.focused() == window, 10, what="the restored window to have the focus")
        program.terminate()
        self.assertEqual(self.wait_for_exit(program), 0)
        wait_for(lambda: d.drawn_apart(d.panel_picture(), empty) is None, 10,
                 what="the icon to leave the panel")
        self.assertNotIn(item, d.registered_items())


class GnomeShellWithTheExtension(DesktopTest):
    """GNOME Shell and its AppIndicator extension (43 and 46 in Debian 12, 48 and 59 in
    Debian 13), as the README asks GNOME users to set up."""
    start = False
    tray = False

    @classmethod
    def make_desktop(cls):
        return GnomeDesktop(extension=True)

    def icon_centre(self, icon):
        width, height, x, y = icon
        return STATUS_AREA[2] + x + width // 2, STATUS_AREA[3] + y + height // 2

    def below_the_bar(self, name):
        # Where a menu of the icon's would open: under the right of the bar, beside the window.
        return self.desktop.picture(name, crop=(324, 400, 700, 32))

    def test_the_icon_shows_a_double_click_restores_no_menu_opens_and_exit_takes_it_away(self):
        d = self.desktop
        empty = d.settled(d.status_area)
        said = len(d.shell_said())
        program = self.start_program()
        window = d.visible_window(TITLE, 30)
        name = d.item_of(program)
        icon = wait_for(lambda: d.drawn_apart(d.status_area(), empty), 10,
                        what="the icon drawn in the top bar")
        self.assertLessEqual(icon[:2], (40, 40), f"more than one icon drawn: {icon}")
        for picture, kept in ((empty, "gnome-top-bar-before"), (d.status_area(), "gnome-top-bar")):
            subprocess.run(["cp", picture, os.path.join(ARTIFACTS, kept + ".png")], check=True)
        # The extension drops an item it cannot show within about two seconds.
        holds(lambda: name in d.registered_items(), 5, "the item registered")
        x, y = self.icon_centre(icon)
        d.x("xdotool", "mousemove", str(x), str(y))
        d.minimise_to_tray(window)
        if package_release("gnome-shell-extension-appindicator") < 59:  # 46 in Debian 12
            # Extension 46 takes the very first click's press and release for a double-click;
            # later ones count clicks from the first.
            d.x("xdotool", "click", "1")
            wait_for(lambda: d.shown(window), 5, what="the first click to bring the window back")
            d.minimise_to_tray(window)
        # A double-click restores, and a click or a right-click does nothing.
        below = self.below_the_bar("below")
        d.x("xdotool", "click", "1")
        d.x("xdotool", "click", "3")
        holds(lambda: not d.shown(window), 1.0, "the window in the notification area")
        self.assertIsNone(d.drawn_apart(self.below_the_bar("below-now"), below),
                          "a right-click opened something under the icon")
        d.screenshot("gnome-right-click")
        d.x("xdotool", "key", "Escape")
        d.x("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
        wait_for(lambda: d.shown(window), 5, what="a double-click to bring the window back")
        d.x("wmctrl", "-i", "-c", hex(int(window)))
        self.assertEqual(self.wait_for_exit(program), 0)
        wait_for(lambda: d.drawn_apart(d.status_area(), empty) is None, 10,
                 what="the icon to leave the top bar")
        self.assertNotIn(name, d.registered_items())
        about_the_item = [line for line in d.shell_said()[said:].splitlines()
                          if name in line or "JS ERROR" in line or "dbusmenu" in line.lower()]
        self.assertEqual(about_the_item, [], "GNOME Shell complained")


class GnomeShellAlone(DesktopTest):
    """GNOME Shell without the extension: no notification area of either kind."""
    start = False
    tray = False

    @classmethod
    def make_desktop(cls):
        return GnomeDesktop(extension=False)

    def test_the_program_says_it_has_no_icon_and_ends(self):
        d = self.desktop
        program = self.start_program()
        box = d.visible_window(TITLE, 30)
        g = d.geometry(box)
        self.assertLess(int(g["Height"]), 313, "the main window came instead")
        # Drawn, as a person sees it: the box's light face where the shell's blue was.
        centre = (int(g["Absolute upper-left X"]) + int(g["Width"]) // 2,
                  int(g["Absolute upper-left Y"]) + int(g["Height"]) // 2)
        wait_for(lambda: int(pixel(d.screenshot("gnome-no-notification-area"), *centre)[1:3],
                             16) > 0xC0, 10, what="the box drawn on the screen")
        self.assertIsNone(program.poll(), "the program must wait for the box")
        d.activate(box)
        d.press("Return", 0.05)
        self.assertEqual(self.wait_for_exit(program), 0)


del PanelThatComesAndGoes  # only its panels run

if __name__ == "__main__":
    main()

