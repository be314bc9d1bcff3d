"""The real Orca in a desktop of the tests: a private speech-dispatcher whose one output module
appends each text it is given to a file, and Orca with a home of its own, its debug file the
record of what it said ("SPEECH OUTPUT:" lines). Orca is the judge of what a user hears."""
import ast
import os
import re

from harness import ARTIFACTS, WaitTimeout, package_release, wait_for

SPEECHD_CONF = """\
AddModule "file" "sd_generic" "file.conf"
DefaultModule file
LanguageDefaultModule "en" "file"
AudioOutputMethod "libao"
LogLevel 2
"""
# sd_generic runs the command for each text with $DATA replaced by it, quoted.
MODULE_CONF = """\
GenericExecuteSynth "printf '%s\\\\n' \\'$DATA\\' >> {spoken}"
AddVoice "en" "MALE1" "default"
GenericLanguage "en" "en" "utf-8"
"""
# Orca writes each text as a Python literal, then what it knows of the voice.
# Orca's debug file is written in blocks: what it said would show only once a block filled.
CUSTOMIZATIONS = """\
import orca.debug
if orca.debug.debugFile is not None:
    orca.debug.debugFile.reconfigure(line_buffering=True)
"""


# Where Orca 48 words a thing differently from Orca 43 (the releases between are unmeasured):
# a button's role, the window's name (48 ends it with no full stop), and an announcement,
# which 43 hears as a notification object and 48 as an announcement, with no full stop.
ORCA_43 = package_release("orca") <= 43  # 43 in Debian 12, 48 in Debian 13
BUTTON_ROLE = "push button" if ORCA_43 else "button"
FRAME_SPOKEN = "Vellumi v1.0 frame." if ORCA_43 else "Vellumi v1.0 frame"


def spoken_announcement(text):
    """What Orca says for an announcement of `text`."""
    return f"notification {text}." if ORCA_43 else text


LAUNCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "orca_private.py")
SPOKEN = re.compile(r"SPEECH OUTPUT: (?P<text>'(?:[^'\\\\]|\\\\.)*'|\"(?:[^\"\\\\]|\\\\.)*\")")


class Orca:
    """Orca started in `desktop` (whose environment must talk to the accessibility bus), ended
    with it."""

    started = 0

    def __init__(self, desktop):
        self.desktop = desktop
        base = os.path.join(desktop.home, "orca-run")
        conf = os.path.join(base, "speechd")
        os.makedirs(os.path.join(conf, "modules"), exist_ok=True)
        self.spoken = os.path.join(base, "spoken.txt")
        # Kept with the screenshots: what Orca did is what a failure is read from.
        os.makedirs(ARTIFACTS, exist_ok=True)
        Orca.started += 1
        self.debug = os.path.join(ARTIFACTS, f"orca-debug-{os.getpid()}-{Orca.started}.txt")
        socket = os.path.join(base, "speechd.sock")
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write(SPEECHD_CONF)
        with open(os.path.join(conf, "modules", "file.conf"), "w") as f:
            f.write(MODULE_CONF.format(spoken=self.spoken))
        prefs = os.path.join(desktop.home, ".local", "share", "orca")
        os.makedirs(prefs, exist_ok=True)
        with open(os.path.join(prefs, "orca-customizations.py"), "w") as f:
            f.write(CUSTOMIZATIONS)
        env = dict(desktop.env, SPEECHD_ADDRESS=f"unix_socket:{socket}")
        desktop.spawn(["speech-dispatcher", "-s", "-t", "0", "-C", conf, "-S", socket,
                       "-m", "/usr/lib/speech-dispatcher-modules"], env=env)
        wait_for(lambda: os.path.exists(socket), 15, what="speech-dispatcher's socket")
        # A screen reader is on, as the desktop's settings and the accessibility bus say.
        desktop.x("gsettings", "set", "org.gnome.desktop.a11y.applications",
                  "screen-reader-enabled", "true", check=True)
        desktop.x("gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                  "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set",
                  "org.a11y.Status", "ScreenReaderEnabled", "<true>", check=True)
        self.process = desktop.spawn(["/usr/bin/python3", LAUNCHER, self.debug], env=env)
        # Ready once its speech has reached the module: it greets the user.
        wait_for(lambda: self.said_since(0), 30, step=0.2, what="Orca to speak")
        self.mark()

    def said_since(self, start=None):
        """What Orca spoke since the mark (or `start`, an offset into its debug file)."""
        try:
            with open(self.debug, encoding="utf-8", errors="replace") as f:
                f.seek(self.start if start is None else start)
                text = f.read()
        except FileNotFoundError:
            return []
        return [ast.literal_eval(m.group("text")) for m in SPOKEN.finditer(text)]

    def said(self):
        """Everything Orca spoke since it started."""
        return self.said_since(0)

    def mark(self):
        """From here on, said_since() counts."""
        self.start = os.path.getsize(self.debug) if os.path.exists(self.debug) else 0

    def mark_at_key(self, key, timeout=15):
        """Waits until Orca has taken the press of `key` (an X keysym name) that came after the
        mark, and moves the mark there: what it says from then on it said for that key or
        later, not for keys pressed before it, whose echo may still be on its way."""
        pattern = re.compile(rb"^vvvvv PROCESS \w*KEY_PRESSED_EVENT: '%s' " % re.escape(key.encode()),
                             re.M)

        def taken():
            with open(self.debug, "rb") as f:
                f.seek(self.start)
                found = pattern.search(f.read())
            return found.start() if found else None
        try:
            offset = wait_for(lambda: taken() is not None and [taken()], timeout, step=0.1,
                              what=f"Orca to take the key {key}")[0]
        except WaitTimeout as timeout_error:
            raise WaitTimeout(f"{timeout_error}; Orca said {self.said_since()} (its log: "
                              f"{self.debug})") from None
        self.start += offset

    def hear(self, predicate, timeout=15, what="Orca to say it"):
        """Waits until what Orca said since the mark holds a line for which `predicate` is
        true; returns those lines."""
        try:
            return wait_for(lambda: [s for s in self.said_since() if predicate(s)], timeout,
                            step=0.2, what=what)
        except WaitTimeout as timeout_error:
            raise WaitTimeout(f"{timeout_error}; Orca said {self.said_since()} (its log: "
                              f"{self.debug})") from None

    def log_since_mark(self):
        with open(self.debug, encoding="utf-8", errors="replace") as f:
            f.seek(self.start)
            return f.read()
