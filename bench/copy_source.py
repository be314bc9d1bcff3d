#!/usr/bin/python3
"""A window whose Ctrl+C copies the word last read from stdin to the CLIPBOARD, and nothing else.

An editor's Ctrl+C needs a selection first, and selecting owns the PRIMARY selection, which a
program that also scans selections (GoldenDict) looks up on its own before the copy. This source
makes the copy the only change either program sees, so both are timed from the same key.
Runs on the system Python (python3-gi).
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

word = ""
window = Gtk.Window(title="Source")
window.set_default_size(240, 80)
label = Gtk.Label(label="(nothing to copy)")
window.add(label)
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)


def on_key(_widget, event):
    control = event.state & Gdk.ModifierType.CONTROL_MASK
    if control and Gdk.keyval_to_lower(event.keyval) == Gdk.KEY_c:
        clipboard.set_text(word, -1)
        return True
    return False


def on_line(channel, condition):
    global word
    if condition & GLib.IO_HUP:
        Gtk.main_quit()
        return False
    line = channel.readline()
    if not line:
        Gtk.main_quit()
        return False
    word = line.strip()
    label.set_text(word)
    return True


window.connect("key-press-event", on_key)
window.connect("destroy", Gtk.main_quit)
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                  GLib.IO_IN | GLib.IO_HUP, on_line)
window.show_all()
Gtk.main()
