"""Runs a command against servers of its own: an Xvfb (DISPLAY) and, with `wayland`, a
headless sway too (WAYLAND_DISPLAY, a path), then ends them.

    private_server.py x11|wayland COMMAND [ARG...]

The exit status is the command's. sway refuses to run as root: it then runs as nobody, and the
command (as root) reaches its socket all the same."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

NOBODY = 65534


def wait_for(check, seconds, what):
    deadline = time.monotonic() + seconds
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise SystemExit(f"private_server: no {what} after {seconds} s")
        time.sleep(0.02)


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "640x480x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=[write],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        raise SystemExit("private_server: Xvfb did not start")
    return xvfb, f":{number}"


def start_sway(folder):
    os.chmod(folder, 0o700)
    config = os.path.join(folder, "config")
    with open(config, "w") as f:
        f.write("xwayland disable\n")
    run_as = []
    if os.geteuid() == 0:
        os.chown(folder, NOBODY, NOBODY)
        run_as = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]
    sway = subprocess.Popen(
        run_as + ["sway", "-c", config],
        env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder,
             "XDG_RUNTIME_DIR": folder, "WLR_BACKENDS": "headless",
             "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"},
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The socket's lock is made before the socket; the socket, once listening.
    socket = wait_for(lambda: [os.path.join(folder, name) for name in os.listdir(folder)
                               if name.startswith("wayland-") and not name.endswith(".lock")],
                      30, "sway socket")[0]
    return sway, socket


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("x11", "wayland"):
        raise SystemExit(__doc__)
    servers = []
    folder = tempfile.mkdtemp(prefix="vellumi-server-")
    env = dict(os.environ)
    env.pop("WAYLAND_DISPLAY", None)
    try:
        xvfb, env["DISPLAY"] = start_xvfb()
        servers.append(xvfb)
        if sys.argv[1] == "wayland":
            sway, env["WAYLAND_DISPLAY"] = start_sway(folder)
            servers.append(sway)
        return subprocess.run(sys.argv[2:], env=env).returncode
    finally:
        for server in reversed(servers):
            server.terminate()
            try:
                server.wait(10)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
        shutil.rmtree(folder, True)


if __name__ == "__main__":
    sys.exit(main())
