#!/usr/bin/env python3
"""Lookup latency: real Ctrl+C presses in another application (zenity) to the request reaching
the loopback dictionary, and to its page reporting the 315 px scroll. Timed from the moment the
C goes down, with Ctrl already held: the keys are XTEST events on a connection kept open, so no
process start lies between the clock and the key.

Needs a build whose search prefix is the loopback one (scripts/test makes build-test/):
    bench/lookup_latency.py [--program build-test/vellumi] [--copies 50]
Prints median, p95 and max; asserts nothing about time.
"""
import argparse
import ctypes
import json
import os
import random
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))

from harness import TITLE, Desktop  # noqa: E402
from dictserver import DictServer, loopback_port  # noqa: E402


class Keys:
    """Real key events (XTEST, as xdotool sends them) from a connection kept open."""

    def __init__(self, display):
        self.xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.xlib.XStringToKeysym.restype = ctypes.c_ulong
        self.xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.xlib.XFlush.argtypes = [ctypes.c_void_p]
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.connection = self.xlib.XOpenDisplay(display.encode())

    def send(self, name, down):
        code = self.xlib.XKeysymToKeycode(self.connection, self.xlib.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.connection, code, 1 if down else 0, 0)
        self.xlib.XFlush(self.connection)

    def close(self):
        self.xlib.XCloseDisplay(self.connection)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def summary(values):
    return {"median_ms": round(statistics.median(values) * 1000, 1),
            "p95_ms": round(percentile(values, 0.95) * 1000, 1),
            "max_ms": round(max(values) * 1000, 1), "n": len(values)}


def measure(program, copies):
    desktop = Desktop()
    try:
        with DictServer(loopback_port(program)) as server:
            vellumi = desktop.start_program(program)
            window = desktop.visible_window(TITLE, 30)
            time.sleep(1.0)
            desktop.x("xdotool", "mousemove", "--window", window, "20", "48", "click", "1")
            desktop.spawn(["zenity", "--entry", "--title=Source", "--text=copy", "--entry-text=w"])
            source = desktop.visible_window("Source", 15)
            keys = Keys(desktop.display)
            to_request, to_page, missed = [], [], 0
            for i in range(copies):
                word = f"word{i:03d}"
                desktop.activate(source)
                desktop.x("xdotool", "key", "ctrl+a")
                desktop.type(word)
                desktop.x("xdotool", "key", "ctrl+a")
                # Let the Ctrl of ctrl+a be released and the latch clear; the random part puts
                # the key at any point of the 90 ms tick, as a person's would be.
                time.sleep(0.3 + random.uniform(0, 0.09))
                keys.send("Control_L", True)
                time.sleep(0.012)  # xdotool's own pause between two keys
                pressed = time.monotonic()  # just before the C: the figure errs on the long side
                keys.send("c", True)
                time.sleep(0.05)
                keys.send("c", False)
                keys.send("Control_L", False)
                got = server.wait(lambda: word in server.terms(), 5)
                shown = server.wait(lambda: any(p == word and y == 315
                                                for (_, p, y) in server.reports), 5)
                if not (got and shown):
                    missed += 1
                    continue
                with server.lock:
                    request = next(t for (t, _, p) in server.searches if p == word)
                    page = next(t for (t, p, y) in server.reports if p == word and y == 315)
                to_request.append(request - pressed)
                to_page.append(page - pressed)
            keys.close()
            vellumi.terminate()
            vellumi.wait(10)
            return {"key_to_request": summary(to_request), "key_to_page_at_315": summary(to_page),
                    "request_to_page_at_315": summary([b - a for a, b in zip(to_request, to_page)]),
                    "missed": missed, "copies": copies}
    finally:
        desktop.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(HERE, "..", "build-test", "vellumi"))
    parser.add_argument("--copies", type=int, default=50)
    parser.add_argument("--json")
    args = parser.parse_args()
    figures = measure(os.path.abspath(args.program), args.copies)
    for name in ("key_to_request", "key_to_page_at_315", "request_to_page_at_315"):
        f = figures[name]
        print(f"{name:24s} median {f['median_ms']:7.1f} ms  p95 {f['p95_ms']:7.1f} ms  "
              f"max {f['max_ms']:7.1f} ms  (n={f['n']})")
    print(f"missed copies: {figures['missed']} of {figures['copies']}")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(figures, f, indent=2)


if __name__ == "__main__":
    main()
