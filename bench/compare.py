#!/usr/bin/env python3
"""Vellumi side by side with a peer a user might pick instead (GoldenDict with a website
dictionary on the same loopback server): start-up, lookup latency, memory of all processes and
idle CPU, in one private X session with a window manager and a tray. Prints a table and writes
JSON. A benchmark: it asserts nothing about time.

Run through bench/run, which builds Vellumi for the loopback dictionary and runs this inside a
network namespace that has only loopback (the peer's default set-up reaches for the internet).
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))
sys.path.insert(0, HERE)

from harness import Desktop, wait_for  # noqa: E402
from dictserver import PREFIX, DictServer  # noqa: E402
from lookup_latency import percentile  # noqa: E402
import lookup_latency  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def tree(pid):
    pids = [pid]
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            for child in f.read().split():
                pids += tree(int(child))
    except OSError:
        pass
    return pids


def memory_mb(root):
    pss = rss = 0
    for pid in tree(root):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith("Rss:"):
                        rss += int(line.split()[1])
        except OSError:
            pass
    return {"pss_mb": round(pss / 1024, 1), "rss_mb": round(rss / 1024, 1),
            "processes": len(tree(root))}


def cpu_seconds(root):
    total = 0
    for pid in tree(root):
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total / TICK


def idle_percent(root, seconds):
    before = cpu_seconds(root)
    time.sleep(seconds)
    return round((cpu_seconds(root) - before) / seconds * 100, 3)


def stats(values):
    if not values:
        return None
    return {"median_ms": round(statistics.median(values) * 1000, 1),
            "p95_ms": round(percentile(values, 0.95) * 1000, 1),
            "max_ms": round(max(values) * 1000, 1), "n": len(values)}


class App:
    def __init__(self, name, argv, title, env=None):
        self.name, self.argv, self.title, self.env = name, argv, title, env or {}

    def start(self, desktop):
        env = dict(desktop.env, **self.env)
        started = time.monotonic()
        process = subprocess.Popen(self.argv, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        desktop.processes.append(process)
        window = None
        while time.monotonic() - started < 30 and not window:
            window = (desktop.find_windows(self.title) or [None])[-1]
        mapped = time.monotonic() - started
        wait_for(lambda: desktop.focused() == window, 10, 0.005)
        focused = time.monotonic() - started
        return process, window, mapped, focused

    def stop(self, process):
        process.terminate()
        try:
            process.wait(15)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def typed_lookups(desktop, server, window, words, focus_keys=()):
    """Type each word and press Enter: Enter to request, and to the page's first report."""
    to_request, to_page = [], []
    page_reports = True
    for word in words:
        desktop.activate(window)
        for key in focus_keys:
            desktop.x("xdotool", "key", key)
        desktop.x("xdotool", "key", "ctrl+a")
        desktop.type(word)
        time.sleep(0.1)
        pressed = time.monotonic()  # before the key: the figure errs on the long side
        desktop.keydown("Return")
        time.sleep(0.05)
        desktop.keyup("Return")
        if not server.wait(lambda: word in server.terms(), 5):
            continue
        # An engine whose page cannot report (its requests filtered) is not waited for again.
        if page_reports:
            page_reports = server.wait(lambda: any(p == word for (_, p, _) in server.reports), 5)
        with server.lock:
            request = next(t for (t, _, p) in server.searches if p == word)
            page = next((t for (t, p, _) in server.reports if p == word), None)
        to_request.append(request - pressed)
        if page is not None:
            to_page.append(page - pressed)
    return to_request, to_page


def measure(app, desktop, server, args, copies_program=None):
    figures = {"app": app.name}
    starts = []
    for _ in range(args.starts):
        process, window, mapped, focused = app.start(desktop)
        starts.append((mapped, focused))
        time.sleep(1.0)
        app.stop(process)
        time.sleep(0.5)
    figures["start_to_mapped"] = stats([m for m, _ in starts])
    figures["start_to_keys"] = stats([f for _, f in starts])

    process, window, _, _ = app.start(desktop)
    time.sleep(2.0)
    focus = ("ctrl+l",) if app.name == "goldendict" else ()
    typed_lookups(desktop, server, window, [f"{app.name}-first"], focus)
    time.sleep(2.0)
    figures["memory_after_first_lookup"] = memory_mb(process.pid)
    to_request, to_page = typed_lookups(
        desktop, server, window, [f"{app.name}{i:03d}" for i in range(args.lookups)], focus)
    figures["typed_enter_to_request"] = stats(to_request)
    figures["typed_enter_to_page"] = stats(to_page)
    time.sleep(2.0)
    figures["memory_after_lookups"] = memory_mb(process.pid)
    figures["lookups"] = args.lookups
    figures["idle_cpu_percent_shown"] = idle_percent(process.pid, args.idle)
    desktop.minimise(window)
    time.sleep(1.0)
    figures["idle_cpu_percent_minimised"] = idle_percent(process.pid, args.idle)
    app.stop(process)
    return figures


def goldendict_home(desktop):
    """A fresh HOME whose GoldenDict knows one website dictionary: the loopback one."""
    home = os.path.join(desktop.home, "goldendict-home")
    os.makedirs(home, exist_ok=True)
    env = dict(desktop.env, HOME=home)
    first = subprocess.Popen(["goldendict"], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    config = os.path.join(home, ".config", "goldendict", "config")
    wait_for(lambda: os.path.exists(config) and desktop.find_windows("GoldenDict"), 30)
    time.sleep(1.0)
    first.terminate()
    first.wait(15)
    with open(config) as f:
        text = f.read()
    website = (f'<websites>\n  <website id="0000000000000000000000000000beef" name="Loopback" '
               f'icon="" url="{PREFIX}%GDWORD%" enabled="1" inside_iframe="1"/>\n </websites>')
    text = re.sub(r"<websites>.*?</websites>|<websites/>", website, text, flags=re.S)
    # Its other online sources (Wikipedia) would only fail in the namespace: off.
    text = re.sub(r"(<mediawikis>.*?</mediawikis>)",
                  lambda m: m.group(1).replace('enabled="1"', 'enabled="0"'), text, flags=re.S)
    with open(config, "w") as f:
        f.write(text)
    return home


def table(rows):
    def cell(figure, key="median_ms"):
        return "-" if figure is None else f"{figure[key]:.0f} ms"

    lines = []
    v, p = rows
    def ratio(a, b):
        return f"{a / b:.2f}" if a and b else "-"
    entries = [
        ("exec -> window mapped (median)", cell(v["start_to_mapped"]), cell(p["start_to_mapped"]),
         ratio(v["start_to_mapped"]["median_ms"], p["start_to_mapped"]["median_ms"])),
        ("exec -> keys accepted (median)", cell(v["start_to_keys"]), cell(p["start_to_keys"]),
         ratio(v["start_to_keys"]["median_ms"], p["start_to_keys"]["median_ms"])),
        ("Ctrl+C -> request (median / p95)",
         f"{cell(v['copy_to_request'])} / {cell(v['copy_to_request'], 'p95_ms')}", "-", "-"),
        ("Ctrl+C -> page at 315 px (median)", cell(v["copy_to_page"]), "-", "-"),
        ("request -> page at 315 px (median)", cell(v["request_to_page"]), "-", "-"),
        ("Enter -> request (median)", cell(v["typed_enter_to_request"]),
         cell(p["typed_enter_to_request"]),
         ratio((v["typed_enter_to_request"] or {}).get("median_ms"),
               (p["typed_enter_to_request"] or {}).get("median_ms"))),
        ("Enter -> page loaded (median)", cell(v["typed_enter_to_page"]),
         cell(p["typed_enter_to_page"]),
         ratio((v["typed_enter_to_page"] or {}).get("median_ms"),
               (p["typed_enter_to_page"] or {}).get("median_ms"))),
    ]
    for key, label in (("memory_after_first_lookup", "after 1 lookup"),
                       ("memory_after_lookups", f"after {v['lookups'] + 1} lookups")):
        for unit in ("pss_mb", "rss_mb"):
            entries.append((f"{unit[:3].upper()} all processes, {label}", f"{v[key][unit]:.0f} MB",
                            f"{p[key][unit]:.0f} MB", ratio(v[key][unit], p[key][unit])))
    for key, label in (("idle_cpu_percent_shown", "idle CPU, window shown"),
                       ("idle_cpu_percent_minimised", "idle CPU, minimised (tray)")):
        entries.append((label, f"{v[key]:.2f} %", f"{p[key]:.2f} %", ratio(v[key], p[key])))
    width = max(len(e[0]) for e in entries)
    lines.append(f"{'figure':{width}s}  {'Vellumi':>18s}  {'GoldenDict':>12s}  {'ratio':>6s}")
    for name, a, b, r in entries:
        lines.append(f"{name:{width}s}  {a:>18s}  {b:>12s}  {r:>6s}")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--copies", type=int, default=50)
    parser.add_argument("--lookups", type=int, default=199)
    parser.add_argument("--idle", type=float, default=60)
    parser.add_argument("--json", default="bench-results.json")
    args = parser.parse_args()

    copies = lookup_latency.measure(os.path.abspath(args.program), args.copies)
    desktop = Desktop()
    try:
        with DictServer() as server:
            vellumi = App("vellumi", [os.path.abspath(args.program)], "Vellumi v1.0")
            v = measure(vellumi, desktop, server, args)
            v["copy_to_request"] = copies["key_to_request"]
            v["copy_to_page"] = copies["key_to_page_at_315"]
            v["request_to_page"] = copies["request_to_page_at_315"]
            if shutil.which("goldendict"):
                peer = App("goldendict", ["goldendict"], "GoldenDict",
                           {"HOME": goldendict_home(desktop)})
                p = measure(peer, desktop, server, args)
            else:
                p = None
    finally:
        desktop.close()
    results = {"vellumi": v, "peer": p, "when": time.strftime("%Y-%m-%dT%H:%M:%S")}
    with open(args.json, "w") as f:
        json.dump(results, f, indent=2)
    if p:
        print(table((v, p)))
    else:
        print(json.dumps(v, indent=2))
    print(f"\nfigures written to {args.json}")


if __name__ == "__main__":
    main()
