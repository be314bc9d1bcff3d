"""The program as a normal user meets it: not root, in a session of their own (HOME, runtime
directory and bus theirs), with PipeWire as the sound server as GNOME and KDE have it. Lookups of
both kinds, a second start, a page's sound and the exit leave HOME and the runtime directory as
they were. Where the system refuses the engine's sandbox, or the engine's web process dies at
every start, the program keeps running and the pane says why."""
import os
import shutil
import signal
import tempfile
import time

from harness import PROGRAM, TITLE, NormalUser, end_process, holds, main, wait_for
from test_accessibility import TREE, AccessibleDesktop, walk
from test_faults import process_named
from test_lookup import LookupSession
from test_sound import SPEAKER, SoundDesktop, raw_peak

HERE = os.path.dirname(os.path.abspath(__file__))


class UserSession(SoundDesktop, AccessibleDesktop):
    """A normal user's X session, whose sound server is PipeWire (pipewire, wireplumber and
    pipewire-pulse, started directly as there is no systemd user session) with a null sink as
    its only output. The program and the scripts the user runs are copied where the user can
    read them, whatever the checkout's permissions."""
    sink = "vellumi-null"

    def __init__(self, **kwargs):
        self.tools = tempfile.mkdtemp(prefix="vellumi-tools-")
        os.chmod(self.tools, 0o755)
        for script in (TREE, os.path.join(HERE, "no_user_namespaces.py")):
            shutil.copy(script, self.tools)
        self.tree = os.path.join(self.tools, "atspi_tree.py")
        self.program = shutil.copy(PROGRAM, os.path.join(self.tools, "vellumi"))
        try:
            self.start_session(**kwargs)
        except BaseException:
            self.close()
            raise

    def start_session(self, **kwargs):
        super().__init__(user=NormalUser(), **kwargs)
        # A HOME lived in: the folders the engine would write into where they exist.
        for folder in (".cache", ".config", ".local/share", ".local/state"):
            path = os.path.join(self.home, folder)
            os.makedirs(path, exist_ok=True)
            self.user.own(path)
            self.user.own(os.path.dirname(path))
        # What every session of theirs has before the program starts, shared by its programs:
        # the accessibility bus, and dconf's change notice (made by any GSettings reader).
        self.accessible_tree()
        self.x(*self.as_user(["gsettings", "get", "org.gnome.desktop.interface", "font-name"]),
               check=True)

    def start_sound_server(self):
        # The sound servers keep their state in a place of their own: what the test watches
        # is what the program writes.
        self.sound_state = tempfile.mkdtemp(prefix="vellumi-sound-")
        self.user.own(self.sound_state)
        env = dict(self.env, HOME=self.sound_state, XDG_STATE_HOME=self.sound_state,
                   XDG_CONFIG_HOME=self.sound_state)
        self.spawn(["pipewire"], env=env)
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, "pipewire-0")), 20,
                 what="pipewire's socket")
        self.spawn(["wireplumber"], env=env)
        self.spawn(["pipewire-pulse"], env=env)
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, "pulse", "native"))
                 and self.pactl("info"), 20, what="pipewire-pulse to answer")
        self.pactl("load-module", "module-null-sink", f"sink_name={self.sink}")
        self.pactl("set-default-sink", self.sink)
        wait_for(lambda: (self.pactl("get-default-sink") or "").strip() == self.sink, 20,
                 what="the null sink as the default")

    def close(self):
        super().close()
        shutil.rmtree(self.sound_state, ignore_errors=True)
        shutil.rmtree(self.tools, ignore_errors=True)


def listing(root, times_of_folders=True):
    """Every entry under `root`: its kind, and for a file its size and time; with
    `times_of_folders`, a folder's time too (it changes when an entry comes and goes)."""
    entries = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            is_folder = os.path.isdir(path)
            entries[os.path.relpath(path, root)] = (
                "folder" if is_folder else "file", 0 if is_folder else info.st_size,
                info.st_mtime_ns if times_of_folders or not is_folder else 0)
    return entries


# Entries of the runtime directory that every program of the session touches (GSettings'
# change notice): only whether they are there counts.
SHARED = {"dconf/user"}


def differences(before, after):
    return {"added": sorted(set(after) - set(before)), "gone": sorted(set(before) - set(after)),
            "changed": sorted(k for k in before if k in after and before[k] != after[k])}


class InUserSession(LookupSession):
    """The program run by the session's user, as its copy; `wrapper` and `program_env` say
    how it is started."""
    wrapper = ()
    program_env = {}

    @classmethod
    def make_desktop(cls):
        return UserSession(tray=cls.tray)

    @classmethod
    def start_main_program(cls):
        d = cls.desktop
        wrapper = [p.format(tools=d.tools) for p in cls.wrapper]
        cls.started_at = time.monotonic()
        cls.program = d.start_program(d.program, wrapper=wrapper,
                                      env=dict(d.env, **cls.program_env))
        cls.window = d.visible_window(TITLE, 30)
        cls.prepare()

    def pane_text(self):
        """What the pane says, as a screen reader reads it: the text of the label under the
        page pane's place (the form's labels are the hint and this one)."""
        for app in self.desktop.accessible_tree():
            for node in walk(app):
                if node["role"] == "label" and "Pages cannot be shown" in node["name"]:
                    return node["name"]
        return None

    def edit_box_text(self):
        for app in self.desktop.accessible_tree():
            for node in walk(app):
                if node["role"] == "text" and node["name"] == "要查的字詞":
                    return node.get("text")
        return None

    def close_window(self):
        self.desktop.x("wmctrl", "-i", "-c", hex(int(self.window)))
        return self.wait_for_exit(self.program, what="the program to end on the close")


class NormalUserStoresNothing(InUserSession):
    start = False

    def snapshot(self):
        d = self.desktop
        runtime = listing(d.runtime, times_of_folders=False)
        return listing(d.home), {k: (v[0] if k in SHARED else v) for k, v in runtime.items()}

    def assert_as_before(self, before):
        home, runtime = self.snapshot()
        self.assertEqual(differences(before[0], home), differences(home, home), "HOME changed")
        self.assertEqual(differences(before[1], runtime), differences(runtime, runtime),
                         "the runtime directory changed")

    def launch(self):
        self.start_main_program()
        self.watch(self.program)
        self.addCleanup(end_process, self.program)

    def test_1_lookups_a_second_start_and_a_page_with_sound_leave_nothing(self):
        d = self.desktop
        before = self.snapshot()
        self.launch()
        self.type_in_edit_box("typed")
        d.press("Return")
        self.shown_at_315("typed")
        self.source("copied")
        d.press("ctrl+c")
        self.looked_up("copied")
        self.shown_at_315("copied")
        # The second start is refused, and the first runs on.
        second = self.start_program(program=d.program)
        box = d.visible_window("確認", 30)
        d.activate(box)
        d.press("Return", 0.05)
        self.assertEqual(self.wait_for_exit(second), 255)
        self.assertIsNone(self.program.poll())
        # A page's sound played to its end (GStreamer, and its registry, in the web process).
        self.play_the_page_sound()
        self.assertEqual(self.close_window(), 0)
        self.assert_as_before(before)

    def play_the_page_sound(self):
        d = self.desktop
        # The class's dictionary keeps what earlier tests' pages reported: only this page's
        # reports count.
        since = time.monotonic()

        def reported(what):
            return self.server.wait(lambda: any(
                p == what and t >= since for (t, p, _) in self.server.reports), 15)
        self.type_in_edit_box("pronounce")
        d.press("Return")
        self.shown_at_315("pronounce", since=since)
        self.assertTrue(reported("autoplay-refused"))
        d.click(self.window, *SPEAKER)
        self.assertTrue(reported("ended"), "the sound did not play")

    def test_3_the_page_sound_reaches_pipewire(self):
        d = self.desktop
        self.launch()
        recorder = d.record(os.path.join(d.sound_state, "heard.raw"))
        self.play_the_page_sound()
        wait_for(lambda: raw_peak(recorder.recording) > 0.1, 10,
                 what="the page's sound in the sink's monitor")
        end_process(recorder)

    def test_2_after_a_crash_of_the_engine_a_termination_signal_leaves_nothing(self):
        before = self.snapshot()
        self.launch()
        self.type_in_edit_box("before-crash")
        self.desktop.press("Return")
        self.shown_at_315("before-crash")
        web = process_named(self.program.pid, "WebKitWebProcess")
        os.kill(web, signal.SIGKILL)
        wait_for(lambda: process_named(self.program.pid, "WebKitWebProcess") not in (None, web),
                 10, what="a new web process for the notice")
        self.program.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_for_exit(self.program), 0)
        self.assert_as_before(before)


class RefusedSandbox(InUserSession):
    """Unprivileged user namespaces refused, as by Ubuntu's AppArmor rule or a hardened kernel:
    the program runs in a user namespace whose limit of nested namespaces is 0."""
    wrapper = ("/usr/bin/python3", "{tools}/no_user_namespaces.py")

    def test_the_program_runs_on_says_why_and_looks_up_copies_into_its_edit_box(self):
        d = self.desktop
        text = wait_for(self.pane_text, 20, step=0.5, what="the pane's explanation")
        for words in ("系統不允許網頁引擎的沙箱", "refuses the page engine's sandbox",
                      "allow unprivileged user namespaces"):
            self.assertIn(words, text)
        self.type_in_edit_box("typed")
        d.press("Return")
        holds(lambda: self.program.poll() is None, max(0.0, self.started_at + 10 - time.monotonic()),
              "the program running 10 s after its start")
        self.assertEqual(self.server.terms(), [], "a page was asked for without an engine")
        self.source("copied")
        d.press("ctrl+c")
        wait_for(lambda: self.edit_box_text() == "copied", 10, step=0.3,
                 what="the copy in the edit box")
        d.screenshot("sandbox-refused", self.window)
        self.assertIsNone(self.program.poll())
        self.assertNotIn("ERROR", d.new_output(self.program))
        self.assertEqual(self.close_window(), 0)


class EngineDiesAtEveryStart(InUserSession):
    """A broken GL driver: the web process aborts as it starts, every time."""
    program_env = {"LIBGL_DRIVERS_PATH": "/nonexistent/vellumi-no-gl-drivers"}
    ABORT = "Could not create surfaceless EGL display"

    def test_two_launches_then_the_pane_says_why_and_no_more(self):
        d = self.desktop
        printed = []

        def explained():
            printed.append(d.new_output(self.program))
            return self.pane_text()
        text = wait_for(explained, 20, step=0.5, what="the pane's explanation")
        self.assertIn("twice in a row", text)
        self.assertIn("網頁引擎連續兩次", text)
        # A lookup starts no new web process either.
        self.type_in_edit_box("typed")
        d.press("Return")
        holds(lambda: self.program.poll() is None, 2, "the program running")
        printed.append(d.new_output(self.program))
        self.assertEqual("".join(printed).count(self.ABORT), 2, "web processes launched")
        self.assertIsNone(process_named(self.program.pid, "WebKitWebProcess"))
        d.screenshot("engine-dies-at-every-start", self.window)
        self.assertEqual(self.close_window(), 0)


if __name__ == "__main__":
    main()
