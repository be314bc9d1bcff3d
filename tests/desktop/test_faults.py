"""Faults the program survives, and what a page or another user cannot make it do."""
import itertools
import os
import signal
import stat
import subprocess
import tempfile
import time

from harness import (PANE_AREA, TITLE, Desktop, DesktopTest, WaitTimeout, end_process,
                     gl_mapped, holds, main, wait_for)
from dictserver import DictServer, WithDictionary
from test_lookup import LookupSession
from test_tray import tray_icon


def process_named(root, name):
    """A descendant of `root` whose command name is `name` (as the kernel keeps it: at most
    15 characters)."""
    found = subprocess.run(["pgrep", "-x", name[:15]], capture_output=True,
                           text=True).stdout.split()
    for pid in map(int, found):
        parent = pid
        while parent > 1:
            if parent == root:
                return pid
            try:
                with open(f"/proc/{parent}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (FileNotFoundError, ProcessLookupError):
                break  # it ended while being looked at: not a live descendant
    return None


def until_the_pane_changes(desktop, window, act):
    """Runs `act`, then waits until the pane shows something else than before it: the notice
    drawn, once a killed web process has been replaced."""
    pane = lambda: desktop.pixels(window, *PANE_AREA)
    before = pane()
    act()
    wait_for(lambda: pane() != before, 10, what="the notice in the pane")


class Faults(WithDictionary, DesktopTest):
    def lookup(self, word, expect=True, timeout=10):
        d = self.desktop
        d.activate(self.window)
        d.x("xdotool", "mousemove", "--window", self.window, "60", "20", "click", "1")
        d.x("xdotool", "key", "ctrl+a")
        d.type(word)
        d.press("Return")
        if expect:
            ok = self.server.wait(lambda: any(p == word and y == 315
                                              for (_, p, y) in self.server.reports), timeout)
            self.assertTrue(ok, f"{word!r} not shown: {self.server.terms()}")

    def test_1_a_killed_web_process_is_reported_and_the_next_lookup_loads(self):
        self.lookup("before-crash")
        web = process_named(self.program.pid, "WebKitWebProcess")
        self.assertTrue(web, "no web process")
        with open(f"/proc/{web}/stat") as f:
            parent = int(f.read().rsplit(")", 1)[1].split()[1])
        with open(f"/proc/{parent}/comm") as f:
            self.assertEqual(f.read().strip(), "bwrap", "the web process runs outside its sandbox")
        # The pane says so in the page it loads in place of the dead one.
        until_the_pane_changes(self.desktop, self.window, lambda: os.kill(web, signal.SIGKILL))
        self.desktop.screenshot("web-process-killed", self.window)
        self.assertIsNone(self.program.poll())
        self.lookup("after-crash")

    def test_2_a_service_that_hangs_or_is_down_leaves_the_window_working(self):
        self.server.hang = True
        self.lookup("hung", expect=False)
        self.assertTrue(self.server.wait(lambda: "hung" in self.server.terms(), 10))
        self.server.hang = False
        self.lookup("after-hang")  # a new lookup replaces the one that never came
        self.dictionary.__exit__(None, None, None)
        self.lookup("unreachable", expect=False)
        time.sleep(2)
        self.desktop.screenshot("service-down", self.window)
        self.assertIsNone(self.program.poll())
        type(self).dictionary = DictServer()
        type(self).server = self.dictionary.__enter__()
        self.lookup("service-back")

    def test_3_a_hostile_page_reads_no_file_opens_no_window_and_downloads_nothing(self):
        d = self.desktop
        before = set(d.client_list())
        self.lookup("hostile", expect=False)
        self.assertTrue(self.server.wait(lambda: any(p == "hostile"
                                                     for (_, p, _) in self.server.reports), 10))
        time.sleep(2.5)
        reports = {p: y for (_, p, y) in self.server.reports}
        self.assertEqual(reports["hostile"], 0, "window.open gave the page a window")
        self.assertNotIn("file-read", reports)
        self.assertEqual(set(d.client_list()), before, "a new top-level window appeared")
        left = [os.path.join(r, f) for r, _, fs in os.walk(d.home) for f in fs]
        self.assertFalse([f for f in left if "setup" in f], left)
        self.assertIsNone(self.program.poll())
        self.lookup("after-hostile")

    def test_4_the_window_manager_restarting_keeps_the_window_on_top(self):
        d = self.desktop
        d.window_manager.terminate()
        d.window_manager.wait(10)
        time.sleep(0.5)
        d.window_manager = d.spawn(["openbox", "--sm-disable"])
        wait_for(lambda: "_NET_WM_STATE_ABOVE" in d.x("xprop", "-id", self.window, "_NET_WM_STATE"),
                 10, what="the new window manager to keep the window on top")
        self.assertIsNone(self.program.poll())
        self.lookup("after-wm")


class Crashes(LookupSession):
    """The page engine crashing at any moment, whatever the window's state, changes nothing but
    the pane's content, and the next lookup of either kind loads at 315 px."""
    MOMENTS = ("loading", "loaded", "notice")
    STATES = ("active", "minimised", "other-application-active")

    def web_process(self):
        return process_named(self.program.pid, "WebKitWebProcess")

    def crash(self):
        """The web process killed; returns once the pane has a new one for the notice."""
        web = wait_for(self.web_process, 10, what="a web process")
        os.kill(web, signal.SIGKILL)
        wait_for(lambda: self.web_process() not in (None, web), 10,
                 what="a new web process for the notice")

    def client_size(self):
        g = self.desktop.geometry(self.window)
        return int(g["Width"]), int(g["Height"])

    def assert_fixed(self, what):
        holds(lambda: self.client_size() == (338, 313), 1.0,
              f"the window 338 x 313 ({what}; it is {self.client_size()})")

    def reach(self, moment, word):
        """A typed lookup of `word`, left at `moment`: still loading, loaded, or crashed once
        already and showing the notice."""
        self.server.delay = 30 if moment == "loading" else 0
        self.type_in_edit_box(word)
        self.desktop.press("Return")
        self.looked_up(word)
        if moment != "loading":
            self.shown_at_315(word)
        if moment == "notice":
            # Shown, not only started: killed before it has told the engine its PID, a web
            # process takes the whole program down with it (the engine's own abort).
            until_the_pane_changes(self.desktop, self.window, self.crash)

    def enter(self, state, next_word):
        d = self.desktop
        if state == "minimised":
            d.minimise_to_tray(self.window)
        elif state == "other-application-active":
            self.source(next_word)

    def next_lookup(self, state, word, typed):
        d = self.desktop
        if typed and state != "minimised":
            self.type_in_edit_box(word)
            d.press("Return")
        else:
            if state != "other-application-active":
                self.source(word)
            d.press("ctrl+c")
        self.shown_at_315(word)
        wait_for(lambda: d.shown(self.window), 10, what="the window in view")

    def test_the_window_process_maps_no_gl_through_lookups_and_a_crash(self):
        wait_for(self.web_process, 10, what="the engine's web process")
        self.assertEqual(gl_mapped(self.program.pid), [], "at start")
        self.reach("loaded", "gl-free")
        self.assertEqual(gl_mapped(self.program.pid), [], "after a lookup")
        self.crash()
        self.type_in_edit_box("gl-free-again")
        self.desktop.press("Return")
        self.shown_at_315("gl-free-again")
        self.assertEqual(gl_mapped(self.program.pid), [], "after a crash and the next lookup")

    def test_a_crash_at_any_moment_in_any_window_state_changes_nothing_but_the_pane(self):
        rows = list(itertools.product(self.MOMENTS, self.STATES))
        for number, (moment, state) in enumerate(rows):
            with self.subTest(moment=moment, state=state):
                before, after = f"{moment}-{state}", f"after-{moment}-{state}"
                typed = number % 2 == 0
                self.reach(moment, before)
                self.enter(state, after)
                self.crash()
                self.server.delay = 0
                self.assert_fixed(f"crashed while {moment}, {state}")
                if state != "minimised":
                    self.desktop.screenshot(f"crashed-{moment}-{state}", self.window)
                self.next_lookup(state, after, typed)
                self.assert_fixed(f"the next {'typed' if typed else 'copy'} lookup")
                if self.last_source is not None:
                    end_process(self.last_source)
                    self.last_source = None


class Endings(DesktopTest):
    start = False
    # A start ended in its first moment (fifty times over here) can end while one of the
    # engine's sandboxed processes is still authenticating to its D-Bus proxy, which goes with
    # the program: that process (pid 2 in its sandbox's namespace) says so and is ended with it.
    # Seen with WebKitGTK 2.50 (Debian 12) on two cores and 2.54 (Debian 13); the program
    # itself says nothing.
    expected_noise = (r"^\*\* \(process:\d+\): WARNING \*\*: [\d:.]+: Error writing credentials "
                      r"to socket: Error sending message: Broken pipe$")

    def test_signals_end_cleanly_remove_the_icon_and_free_the_lock(self):
        d = self.desktop
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            program = self.start_program()
            d.visible_window(TITLE, 30)
            wait_for(lambda: tray_icon(d), 10, what="the icon")
            program.send_signal(sig)
            self.assertEqual(self.wait_for_exit(program), 0, sig)
            wait_for(lambda: tray_icon(d) is None, 10, what=f"the icon to go on {sig!r}")
        self.start_program()
        d.visible_window(TITLE, 30)
        holds(lambda: not d.find_windows("確認"), 1, "no refusal box")

    def test_two_starts_at_the_same_instant_leave_exactly_one_running(self):
        d = self.desktop
        for attempt in range(50):
            pair = [self.start_program(), self.start_program()]
            box = d.visible_window("確認", 30)
            # Return again until the box, once it takes keys, is dismissed: the 2 s are how long
            # a press is given before the next, not a bound on the program.
            for _ in range(10):
                if not d.find_windows("確認"):
                    break
                try:
                    d.activate(box)
                except WaitTimeout:
                    continue  # dismissed meanwhile
                d.press("Return", 0.05)
                try:
                    wait_for(lambda: not d.find_windows("確認"), 2)
                    break
                except WaitTimeout:
                    continue
            wait_for(lambda: [p.poll() for p in pair].count(None) == 1, 20,
                     what="the refused start to end")
            codes = [p.poll() for p in pair]
            self.assertEqual(sorted(codes, key=str), [255, None], f"attempt {attempt}")
            running = next(p for p in pair if p.poll() is None)
            d.visible_window(TITLE, 30)
            running.terminate()
            self.assertEqual(self.wait_for_exit(running), 0)
            wait_for(lambda: not d.find_windows(TITLE), 10, what="the window to go")


class XServerGoing(DesktopTest):
    start = False

    def test_the_program_ends_without_a_core_and_the_next_start_succeeds(self):
        d = self.desktop
        program = self.start_program()
        d.visible_window(TITLE, 30)
        d.xvfb.kill()
        d.xvfb.wait(10)
        code = self.wait_for_exit(program)
        self.assertGreaterEqual(code, 0, "ended by a signal")
        replacement = Desktop()
        try:
            replacement.runtime, old = d.runtime, replacement.runtime
            replacement.env["XDG_RUNTIME_DIR"] = d.runtime
            again = self.watch(replacement.start_program())
            replacement.visible_window(TITLE, 30)
            holds(lambda: not replacement.find_windows("確認"), 1, "no refusal box")
            again.terminate()
            self.wait_for_exit(again)
        finally:
            replacement.runtime = old
            replacement.close()


class PrivateState(DesktopTest):
    start = False

    def run_once(self, env, lookup=None):
        d = self.desktop
        program = self.start_program(env=dict(d.env, **env))
        window = d.visible_window(TITLE, 30)
        if lookup:
            with DictServer() as server:
                d.activate(window)
                d.type(lookup)
                d.press("Return")
                self.assertTrue(server.wait(lambda: any(
                    p == lookup and y == 315 for (_, p, y) in server.reports), 15),
                    f"{lookup!r} not shown 315 px down")
        return program, window

    def test_nothing_is_written_under_home(self):
        home = tempfile.mkdtemp(prefix="vellumi-fresh-home-")
        program, window = self.run_once({"HOME": home}, lookup="leave-nothing")
        program.terminate()
        self.assertEqual(self.wait_for_exit(program), 0)
        left = [os.path.join(r, n) for r, ds, fs in os.walk(home) for n in ds + fs]
        self.assertEqual(left, [])
        os.rmdir(home)

    def test_without_a_usable_runtime_directory_the_program_still_starts(self):
        d = self.desktop
        unwritable = tempfile.mkdtemp(prefix="vellumi-ro-")
        os.chmod(unwritable, stat.S_IRUSR | stat.S_IXUSR)
        shared = tempfile.mkdtemp(prefix="vellumi-shared-")
        os.chmod(shared, 0o777)
        env_without = {k: v for k, v in d.env.items() if k != "XDG_RUNTIME_DIR"}
        for name, env in (("unset", None), ("unwritable", unwritable), ("shared", shared)):
            with self.subTest(name):
                saved = d.env
                d.env = dict(env_without, **({"XDG_RUNTIME_DIR": env} if env else {}))
                try:
                    program = self.start_program()
                    d.visible_window(TITLE, 30)
                    holds(lambda: not d.find_windows("確認"), 1, f"no refusal box ({name})")
                    program.terminate()
                    self.assertEqual(self.wait_for_exit(program), 0)
                    wait_for(lambda: not d.find_windows(TITLE), 10, what="the window to go")
                finally:
                    d.env = saved
        # A lock that another user planted as a link is never followed.
        os.chmod(unwritable, 0o700)
        target = os.path.join(tempfile.mkdtemp(prefix="vellumi-target-"), "victim")
        lock = os.path.join(d.runtime, "Vellumi%20v1.0.lock")
        if os.path.lexists(lock):
            os.remove(lock)
        os.symlink(target, lock)
        program = self.start_program()
        d.visible_window(TITLE, 30)
        self.assertFalse(os.path.exists(target))
        program.terminate()
        self.wait_for_exit(program)


if __name__ == "__main__":
    main()
