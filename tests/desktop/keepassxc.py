"""KeePassXC, the real password manager, with a database of one entry made by keepassxc-cli, its
own home and settings: no tray icon, no update check, no locking, and the clipboard cleared
after `clear_after` seconds. Its Ctrl+C copies the password, Ctrl+B the user name, Ctrl+Q quits;
every copy, the clearing and the quit's copy included, is marked secret."""
import os
import shutil
import subprocess
import tempfile

from harness import end_process, wait_for

DATABASE_PASSWORD = "vellumi-test"
SETTINGS = """[General]
ConfigVersion=2
UpdateCheckMessageShown=true
RememberLastDatabases=false
RememberLastKeyFiles=false
SingleInstance=false

[GUI]
CheckForUpdates=false
ShowTrayIcon=false
ShowExpiredEntriesOnDatabaseUnlock=false

[Security]
ClearClipboard=true
ClearClipboardTimeout={clear_after}
LockDatabaseIdle=false
LockDatabaseScreenLock=false

[Browser]
Enabled=false

[SSHAgent]
Enabled=false

[FdoSecrets]
Enabled=false
"""


class KeePassXC:
    TITLE = "secrets.kdbx - KeePassXC"
    PASSWORD = "hunter2-kp"
    USER = "alice-kp"

    def __init__(self, desktop, clear_after=60, wayland=False):
        self.desktop = desktop
        self.folder = tempfile.mkdtemp(prefix="vellumi-keepassxc-")
        home = os.path.join(self.folder, "home")
        os.mkdir(home)
        self.env = dict(desktop.wayland_env() if wayland else desktop.env, HOME=home,
                        XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        QT_QPA_PLATFORM="wayland" if wayland else "xcb")
        self.database = os.path.join(self.folder, "secrets.kdbx")
        self.cli(["db-create", "-q", "-p", self.database], 2 * [DATABASE_PASSWORD])
        self.cli(["add", "-q", "-u", self.USER, "-p", self.database, "Mail"],
                 [DATABASE_PASSWORD, self.PASSWORD])
        self.settings = os.path.join(self.folder, "keepassxc.ini")
        with open(self.settings, "w") as f:
            f.write(SETTINGS.format(clear_after=clear_after))
        self.process = None

    def cli(self, argv, answers):
        subprocess.run(["keepassxc-cli", *argv], input="\n".join(answers) + "\n", text=True,
                       env=self.env, check=True, capture_output=True, timeout=60)

    def start(self):
        """Opens the database, and unlocks it through KeePassXC's own D-Bus interface once its
        window is up (its --pw-stdin makes KeePassXC 2.7.10 crash as the window shows); its
        one entry is then selected, ready for Ctrl+C."""
        self.log = os.path.join(self.folder, "keepassxc.log")
        with open(self.log, "w") as log:
            self.process = self.desktop.spawn(
                ["keepassxc", "--config", self.settings, "--localconfig",
                 os.path.join(self.folder, "local.ini"), self.database], env=self.env,
                stdout=log, stderr=subprocess.STDOUT)

        said = [""]

        def unlocked():
            if self.process.poll() is not None:
                raise AssertionError(f"KeePassXC ended with {self.process.returncode}")
            call = subprocess.run(
                ["gdbus", "call", "--session", "--dest", "org.keepassxc.KeePassXC.MainWindow",
                 "--object-path", "/keepassxc", "--method",
                 "org.keepassxc.KeePassXC.MainWindow.openDatabase", self.database,
                 DATABASE_PASSWORD], env=self.env, capture_output=True, text=True, timeout=30)
            said[0] = call.stderr.strip()
            return call.returncode == 0
        try:
            wait_for(unlocked, 30, step=0.2, what="KeePassXC to open the database over D-Bus")
        except AssertionError as e:
            with open(self.log, errors="replace") as log:
                raise AssertionError(f"{e}; the last answer: {said[0]}; KeePassXC said: "
                                     f"{log.read()[-2000:]}") from e
        return self.process

    def close(self):
        if self.process is not None:
            end_process(self.process)
        shutil.rmtree(self.folder, ignore_errors=True)
