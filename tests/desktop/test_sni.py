"""The notification-area icon as a StatusNotifierItem, with sni_watcher.py as the D-Bus host on
the desktop's session bus."""
import json
import os
import signal
import subprocess
import threading
import time

from dictserver import WithDictionary
from harness import TITLE, Desktop, DesktopTest, end_process, holds, main, wait_for
from test_tray import tray_icon

WATCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sni_watcher.py")
ITEM_NAME = "org.kde.StatusNotifierItem-{}-1"


def registered_item(watcher, program):
    """The program's item, once the watcher lists it: registered by its object path, the
    watcher names it by the program's connection."""
    def item():
        owner = watcher.owner(ITEM_NAME.format(program.pid))
        return owner != "-" and owner + "/StatusNotifierItem" in watcher.items() and (
            owner + "/StatusNotifierItem")
    return wait_for(item, 10, what=f"the item of {program.pid} registered with the watcher")


class Watcher:
    """sni_watcher.py running on the desktop's bus (under the system's Python, which has GLib's
    bindings); its lines are collected as they come."""

    def __init__(self, desktop):
        self.process = desktop.spawn(["/usr/bin/python3", WATCHER], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, bufsize=1)
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()
        wait_for(lambda: "ready" in self.seen(), 10, what="the watcher to own its name")

    def read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def seen(self):
        with self.lock:
            return list(self.lines)

    def items(self):
        """What is registered now."""
        items = []
        for line in self.seen():
            event, _, item = line.partition(" ")
            if event == "registered":
                items.append(item)
            elif event == "unregistered" and item in items:
                items.remove(item)
        return items

    def ask(self, command):
        """The answer to one command, or the error it got."""
        start = len(self.seen())
        word = command.split()[0]
        self.process.stdin.write(command + "\n")
        answer = wait_for(lambda: [line for line in self.seen()[start:]
                                   if line.split()[0] in (word, "called", "error")], 10,
                          what=f"the watcher's answer to {command!r}")[0]
        if answer.startswith("error"):
            raise AssertionError(f"{command}: {answer}")
        return answer.split(" ", 1)[1]

    def properties(self, item):
        return json.loads(self.ask(f"properties {item}"))

    def owner(self, name):
        return self.ask(f"owner {name}").split()[1]


def desktop_with_watcher(cls):
    desktop = Desktop(tray=cls.tray)
    try:
        cls.watcher = Watcher(desktop)
    except BaseException:
        desktop.close()
        raise
    return desktop


class NotifierItem(DesktopTest):
    """A D-Bus host and no XEmbed tray (waybar, GNOME's extension): the program starts, its
    icon an item."""
    tray = False

    @classmethod
    def make_desktop(cls):
        return desktop_with_watcher(cls)

    def setUp(self):
        # A test that restarted the watcher ended its new one; the next meets a fresh one, and
        # a program started after it, so that one that never came back to a new watcher fails
        # that test alone.
        if self.watcher.process.poll() is not None:
            type(self).watcher = Watcher(self.desktop)
            if self.program is not None:
                end_process(self.program)
        super().setUp()

    def item(self, watcher=None):
        return registered_item(watcher or self.watcher, self.program)

    def test_the_item_carries_the_hint_every_size_of_the_icon_and_an_empty_menu(self):
        item = self.item()
        properties = self.watcher.properties(item)
        self.assertEqual(properties["Title"], TITLE)
        self.assertEqual(properties["ToolTip"][2], TITLE)
        self.assertEqual((properties["Category"], properties["Status"]),
                         ("ApplicationStatus", "Active"))
        self.assertTrue(properties["Id"])
        self.assertEqual(properties["WindowId"], 0)
        self.assertIs(properties["ItemIsMenu"], False)
        # The menu GNOME Shell's extension needs of every item is named to GNOME Shell alone
        # (desktop.panels); other hosts open even an empty one. It is empty: revision, then
        # the root, its id, no properties, no children.
        self.assertNotIn("Menu", properties)
        self.assertEqual(json.loads(self.watcher.ask(f"menu {item} /MenuBar")), [1, [0, {}, []]])
        pixmaps = properties["IconPixmap"]
        self.assertEqual([(w, h) for w, h, _ in pixmaps], [(32, 32), (16, 16)])
        for width, height, data in pixmaps:
            argb = bytes.fromhex(data)
            self.assertEqual(len(argb), width * height * 4)
            # Alpha first: the icon's mask makes it 0 or 255, where its red is 48 in places.
            self.assertEqual(set(argb[0::4]), {0, 255}, f"alpha of the {width} px image")

    def test_activate_restores_the_minimised_window_in_place_and_nothing_else_does(self):
        d = self.desktop
        item = self.item()
        start = d.geometry(self.window)["Absolute upper-left X"]
        d.x("xdotool", "windowmove", self.window, "120", "90")
        wait_for(lambda: d.geometry(self.window)["Absolute upper-left X"] != start, 10,
                 what="the window to move")
        before = d.geometry(self.window)
        d.minimise_to_tray(self.window)
        for method in ("SecondaryActivate", "ContextMenu", "Scroll", "ProvideXdgActivationToken"):
            self.assertEqual(self.watcher.ask(f"call {item} {method}"), method)
        holds(lambda: not d.shown(self.window), 0.8, "the window in the notification area")
        self.assertEqual(d.windows_of(self.program), [], "a window (a menu?) opened")
        self.assertEqual(self.watcher.ask(f"call {item} Activate"), "Activate")
        wait_for(lambda: d.shown(self.window), 10, what="Activate to restore the window")
        wait_for(lambda: d.focused() == self.window, 10, what="the restored window to have the focus")
        after = d.geometry(self.window)
        self.assertEqual((after["Absolute upper-left X"], after["Absolute upper-left Y"]),
                         (before["Absolute upper-left X"], before["Absolute upper-left Y"]))
        self.assertIn(int(self.window), [int(w, 16) for w in self.desktop.client_list()])

    def test_a_watcher_that_restarts_gets_the_item_again(self):
        self.item()
        self.watcher.process.terminate()
        self.watcher.process.wait(10)
        holds(lambda: self.program.poll() is None, 0.5, "the program running without a watcher")
        watcher = Watcher(self.desktop)
        item = self.item(watcher)
        self.assertEqual(watcher.properties(item)["Title"], TITLE)

    def hidden_behind_the_item_with_the_focus_elsewhere(self):
        """The window hidden in the notification area while another application has the
        keyboard, as when a user minimised it and went back to work."""
        d = self.desktop
        item = self.item()
        d.entry("Other", "other")
        other = d.visible_window("Other", 20)
        d.minimise_to_tray(self.window)
        d.activate(other)
        return item, other

    def comes_back_without_the_focus(self, other, what):
        d = self.desktop
        wait_for(lambda: d.shown(self.window), 10, what=what)
        holds(lambda: d.focused() == other, 0.5, "the focus in the other application")
        # Nothing shows the icon now: a minimise leaves an ordinary minimised window.
        d.minimise(self.window)
        holds(lambda: int(self.window) in [int(w, 16) for w in d.client_list()], 1.0,
              "the minimised window in the window list")

    def test_a_host_that_drops_the_item_gives_the_hidden_window_back(self):
        item, other = self.hidden_behind_the_item_with_the_focus_elsewhere()
        self.assertEqual(self.watcher.ask(f"drop {item}"), item)
        self.comes_back_without_the_focus(other, "the window back once its icon was dropped")

    def test_a_host_that_goes_while_its_watcher_stays_gives_the_hidden_window_back(self):
        _, other = self.hidden_behind_the_item_with_the_focus_elsewhere()
        self.assertEqual(self.watcher.ask("unhost"), "released")
        self.comes_back_without_the_focus(other, "the window back once the host went")
        # The next test meets a watcher with its host.
        self.watcher.process.terminate()
        self.watcher.process.wait(5)

    def test_a_watcher_that_goes_gives_the_hidden_window_back_and_one_that_comes_takes_it(self):
        d = self.desktop
        _, other = self.hidden_behind_the_item_with_the_focus_elsewhere()
        self.watcher.process.terminate()
        self.watcher.process.wait(10)
        self.comes_back_without_the_focus(other, "the window back once the watcher went")
        d.x("xdotool", "windowactivate", self.window)
        wait_for(lambda: d.shown(self.window), 10, what="the window restored by the user")
        watcher = Watcher(self.desktop)
        self.item(watcher)
        d.minimise_to_tray(self.window)
        watcher.process.terminate()
        watcher.process.wait(10)
        wait_for(lambda: d.shown(self.window), 10, what="the window back once the watcher went")

    def test_exit_takes_the_item_away(self):
        item = self.item()
        self.desktop.x("wmctrl", "-i", "-c", hex(int(self.window)))
        self.assertEqual(self.wait_for_exit(self.program), 0)
        wait_for(lambda: item not in self.watcher.items(), 10, what="the item to go at exit")
        self.assertEqual(self.watcher.owner(ITEM_NAME.format(self.program.pid)), "-")


class ABusDaemonThatStopsAnswering(WithDictionary, DesktopTest):
    """A host asks for the item's menu and its watcher's listing while the session's bus daemon
    stops answering for a while (stopped, as a stalled or swapped-out daemon is): the window
    asks the daemon nothing then, and goes on answering keys and lookups."""
    tray = False
    # How long the daemon stays stopped, and the host's questions that reach the program just
    # before: a window that asked the daemon for each (a wait of 0.5 s each) would answer
    # nothing for longer than the whole stop.
    STOPPED = 2.0
    MENU_QUESTIONS = 6
    LISTINGS = 3

    @classmethod
    def make_desktop(cls):
        return desktop_with_watcher(cls)

    def type_and_enter(self, word):
        d = self.desktop
        d.x("xdotool", "key", "ctrl+a")
        d.type(word)
        d.press("Return")

    def test_the_window_answers_keys_and_a_lookup_while_the_daemon_is_stopped(self):
        d = self.desktop
        item = registered_item(self.watcher, self.program)
        d.activate(self.window)
        d.click(self.window, 60, 20)  # into the edit box
        # Listings the item asks for, kept unanswered by the watcher until the program is
        # stopped; then the menu questions and the listings' answers reach it, and the daemon
        # stops before the program, continued, reads them.
        self.assertEqual(self.watcher.ask("hold"), "on")
        self.assertEqual(self.watcher.ask(f"stir {item} {self.LISTINGS}"), str(self.LISTINGS))
        daemon = d.bus.pid
        os.kill(self.program.pid, signal.SIGSTOP)
        stopped = []
        try:
            self.assertEqual(self.watcher.ask(f"flood {item} {self.MENU_QUESTIONS}"),
                             str(self.MENU_QUESTIONS))
            os.kill(daemon, signal.SIGSTOP)
            stopped.append(daemon)
            start = time.monotonic()
            os.kill(self.program.pid, signal.SIGCONT)
            self.type_and_enter("paused")
            left = self.STOPPED - (time.monotonic() - start)
            looked_up = self.server.wait(lambda: "paused" in self.server.terms(), max(left, 0))
            self.assertTrue(looked_up, f"no lookup within {self.STOPPED} s of the daemon's stop, "
                            f"while it stayed stopped: {self.server.terms()}")
        finally:
            os.kill(self.program.pid, signal.SIGCONT)
            for pid in stopped:
                os.kill(pid, signal.SIGCONT)
        # The daemon back, the item is still listed and answers: the window goes to the
        # notification area, and the host's activation brings it back.
        self.assertEqual(self.watcher.properties(item)["Title"], TITLE)
        d.minimise_to_tray(self.window)
        self.assertEqual(self.watcher.ask(f"call {item} Activate"), "Activate")
        wait_for(lambda: d.shown(self.window), 10, what="Activate to restore the window")


class WatcherBesideAnXEmbedTray(DesktopTest):
    """Both notification areas, as KDE Plasma (with its XEmbed proxy) and GNOME's extension
    have them."""
    start = False

    @classmethod
    def make_desktop(cls):
        return desktop_with_watcher(cls)

    def test_the_item_is_used_and_nothing_docks_in_the_tray(self):
        d = self.desktop
        program = self.start_program()
        d.visible_window(TITLE, 30)
        registered_item(self.watcher, program)
        holds(lambda: tray_icon(d) is None, 1.0, "no icon in the XEmbed tray")

    def test_an_item_the_host_drops_moves_to_the_xembed_tray(self):
        d = self.desktop
        program = self.start_program()
        window = d.visible_window(TITLE, 30)
        item = registered_item(self.watcher, program)
        d.minimise_to_tray(window)
        self.assertEqual(self.watcher.ask(f"drop {item}"), item)
        wait_for(lambda: tray_icon(d), 10, what="the icon in the XEmbed tray")
        # The window may have come back meanwhile; hidden again, it waits behind the new icon.
        if d.shown(window):
            d.minimise_to_tray(window)
        icon = tray_icon(d)
        g = d.geometry(icon)
        d.x("xdotool", "mousemove", str(int(g["Absolute upper-left X"]) + 4),
            str(int(g["Absolute upper-left Y"]) + 4), "click", "--repeat", "2", "--delay", "80", "1")
        wait_for(lambda: d.shown(window), 10, what="a double-click on the moved icon to restore")

    def test_without_a_session_bus_the_xembed_tray_takes_the_icon(self):
        d = self.desktop
        env = dict(d.env)
        del env["DBUS_SESSION_BUS_ADDRESS"]
        program = self.start_program(env=env)
        d.visible_window(TITLE, 30)
        wait_for(lambda: tray_icon(d), 10, what="the icon in the XEmbed tray")
        self.assertEqual(self.watcher.owner(ITEM_NAME.format(program.pid)), "-")


if __name__ == "__main__":
    main()
