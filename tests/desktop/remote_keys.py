"""Real key events into a headless mutter, through its RemoteDesktop API: the keys reach
whichever client has the focus, Wayland or X, as a keyboard's would.

Reads lines "KEYSYM 1" (down) or "KEYSYM 0" (up) on stdin and answers each with "ok"; says
"ready" once the session runs. Run with the system python, which has gi."""
import sys

from gi.repository import Gio, GLib

SERVICE = "org.gnome.Mutter.RemoteDesktop"


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    session = bus.call_sync(SERVICE, "/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession",
                            None, GLib.VariantType("(o)"), 0, -1).unpack()[0]
    bus.call_sync(SERVICE, session, SERVICE + ".Session", "Start", None, None, 0, -1)
    print("ready", flush=True)
    for line in sys.stdin:
        keysym, down = line.split()
        bus.call_sync(SERVICE, session, SERVICE + ".Session", "NotifyKeyboardKeysym",
                      GLib.Variant("(ub)", (int(keysym, 0), down == "1")), None, 0, -1)
        print("ok", flush=True)


if __name__ == "__main__":
    main()
