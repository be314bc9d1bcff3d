#!/usr/bin/env python3
"""Copy latency in Wayland sessions: a copy made in a native Wayland application (the GTK copy
source of the tests, with GDK_BACKEND=wayland, copying on a real Ctrl+C) to the request
reaching the loopback dictionary, in a headless GNOME session (mutter: the copy reaches the
program through XWayland) and a headless sway (wlroots: through data-control).

Timed from the moment the source has put the copy on the clipboard, on its own clock. Needs a build whose
search prefix is the loopback one (scripts/test makes build-test/):
    bench/wayland_copy_latency.py [--program build-test/vellumi] [--copies 30]
Prints median, p95 and max for each session; asserts nothing about time.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))

from harness import TITLE, build_marked_copy, end_process, wait_for  # noqa: E402
from dictserver import DictServer, loopback_port  # noqa: E402
from lookup_latency import summary  # noqa: E402
from wayland import MutterDesktop, SwayDesktop  # noqa: E402


def measure(make_desktop, program, helper, copies):
    desktop = make_desktop()
    try:
        with DictServer(loopback_port(program)) as server:
            desktop.start_program(program)
            window = desktop.visible_window(TITLE, 30)
            before = desktop.pixels(window, 12, 40, 16, 16)
            desktop.click(window, 20, 48)  # 即時翻譯
            wait_for(lambda: desktop.pixels(window, 12, 40, 16, 16) != before, 10,
                     what="即時翻譯 ticked")
            times = []
            for n in range(copies):
                word = f"wl{n}"
                source = desktop.spawn([helper, word], env=desktop.wayland_env(),
                                       stdout=subprocess.PIPE)
                copied = desktop.copy_in(source)
                if not server.wait(lambda: word in server.terms(), 10):
                    raise SystemExit(f"{word} was not looked up: {server.terms()[-5:]}")
                with server.lock:
                    asked = [t for (t, _, p) in server.searches if p == word][0]
                times.append(asked - copied)
                end_process(source)
            return summary(times)
    finally:
        desktop.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(HERE, "..", "build-test", "vellumi"))
    parser.add_argument("--copies", type=int, default=30)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="vellumi-bench-")
    try:
        helper = os.path.join(folder, "marked_copy")
        build_marked_copy(helper)
        results = {}
        for name, make in (("GNOME (mutter, through XWayland)", MutterDesktop),
                           ("sway (wlroots, data-control)", SwayDesktop)):
            results[name] = measure(make, os.path.abspath(args.program), helper, args.copies)
            r = results[name]
            print(f"{name}: copy -> request median {r['median_ms']} ms, p95 {r['p95_ms']} ms, "
                  f"max {r['max_ms']} ms over {r['n']} copies", flush=True)
        print(json.dumps(results))
    finally:
        shutil.rmtree(folder, True)


if __name__ == "__main__":
    main()
