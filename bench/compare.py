#!/usr/bin/env python3
"""Vellumi side by side with a peer a user might pick instead (GoldenDict with a website
dictionary on the same loopback server): start-up, lookup latency, memory of all processes,
wake-ups and idle CPU, in one private X session with a window manager and a tray. Prints a table
and writes JSON. A benchmark: it asserts nothing about time.

Run through bench/run, which builds Vellumi for the loopback dictionary and runs this inside a
network namespace that has only loopback (the peer's default set-up reaches for the internet).
"""
import argparse
import collections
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


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None


def tree(pid):
    """The process and all its descendants. Any thread may have started a child, so every
    thread's children are followed, not only the main one's."""
    pids = [pid]
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return pids
    for task in tasks:
        for child in (read(f"/proc/{pid}/task/{task}/children") or "").split():
            pids += tree(int(child))
    return pids


def memory_mb(root):
    """PSS, USS (the private pages, Private_Clean + Private_Dirty: what ending the program gives
    back) and RSS, summed over all its processes, with each process's share."""
    totals = collections.Counter()
    per_process = []
    for pid in tree(root):
        text = read(f"/proc/{pid}/smaps_rollup")
        if text is None:
            continue
        fields = {}
        for line in text.splitlines()[1:]:  # the first line names the range, not a figure
            name, _, value = line.partition(":")
            fields[name] = int(value.split()[0])
        kb = {"pss": fields["Pss"], "uss": fields["Private_Clean"] + fields["Private_Dirty"],
              "rss": fields["Rss"]}
        totals.update(kb)
        per_process.append({"pid": pid, "name": (read(f"/proc/{pid}/comm") or "?").strip(),
                            **{f"{k}_mb": round(v / 1024, 1) for k, v in kb.items()}})
    return {**{f"{k}_mb": round(totals[k] / 1024, 1) for k in ("pss", "uss", "rss")},
            "processes": len(per_process), "per_process": per_process}


def growth(before, after):
    return {k: round(after[k] - before[k], 1) for k in ("pss_mb", "uss_mb", "rss_mb", "processes")}


def threads(root):
    """For each thread of each process of the program: its process's and its own name, its
    voluntary context switches (each a sleep it was woken from) and its CPU ticks."""
    found = {}
    for pid in tree(root):
        process = (read(f"/proc/{pid}/comm") or "?").strip()
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            status = read(f"/proc/{pid}/task/{tid}/status")
            stat = read(f"/proc/{pid}/task/{tid}/stat")
            if not status or not stat:
                continue  # ended while being read
            name = re.search(r"^Name:\s*(.*)$", status, re.M).group(1)
            switches = int(re.search(r"^voluntary_ctxt_switches:\s*(\d+)", status, re.M).group(1))
            fields = stat.rsplit(")", 1)[1].split()
            found[(pid, tid)] = (f"{process}/{name}", switches, int(fields[11]) + int(fields[12]))
    return found


def quiet(root, seconds):
    """Wake-ups per second and CPU % over `seconds` in which nothing is asked of the program,
    and the threads that woke most. A thread that ends inside the interval is not counted."""
    before = threads(root)
    time.sleep(seconds)
    woke, ticks = collections.Counter(), 0
    for key, (name, switches, cpu) in threads(root).items():
        _, switches_before, cpu_before = before.get(key, (name, 0, 0))
        woke[name] += switches - switches_before
        ticks += cpu - cpu_before
    return {"wakeups_per_s": round(sum(woke.values()) / seconds, 1),
            "cpu_percent": round(ticks / TICK / seconds * 100, 3), "seconds": seconds,
            "top_wakers": [{"thread": name, "per_s": round(count / seconds, 1)}
                           for name, count in woke.most_common(8) if count > 0]}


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
    # The program is busy for a few seconds after a page: that is measured apart.
    figures["quiet_after_lookup"] = quiet(process.pid, args.settle)
    figures["memory_after_lookups"] = memory_mb(process.pid)
    figures["memory_growth"] = growth(figures["memory_after_first_lookup"],
                                      figures["memory_after_lookups"])
    figures["lookups"] = args.lookups
    figures["quiet_shown"] = quiet(process.pid, args.idle)
    desktop.minimise(window)
    time.sleep(5.0)
    figures["quiet_minimised"] = quiet(process.pid, args.idle)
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
        if a is None or b is None:
            return "-"
        return f"{a / b:.2f}" if b else ("1.00" if a == b else "inf")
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
    lookups = v["lookups"] + 1
    for key, label in (("memory_after_first_lookup", "after 1 lookup"),
                       ("memory_after_lookups", f"after {lookups} lookups"),
                       ("memory_growth", f"growth, lookups 2 to {lookups}")):
        for unit in ("pss_mb", "uss_mb", "rss_mb"):
            entries.append((f"{unit[:3].upper()} all processes, {label}", f"{v[key][unit]:.0f} MB",
                            f"{p[key][unit]:.0f} MB", ratio(v[key][unit], p[key][unit])))
    entries.append(("processes, after all lookups", str(v["memory_after_lookups"]["processes"]),
                    str(p["memory_after_lookups"]["processes"]),
                    ratio(v["memory_after_lookups"]["processes"],
                          p["memory_after_lookups"]["processes"])))
    settle = f"the {v['quiet_after_lookup']['seconds']:.0f} s after"
    for key, label in (("quiet_after_lookup", f"{settle} a typed lookup"),
                       ("quiet_shown", "window shown"), ("quiet_minimised", "minimised (tray)")):
        entries.append((f"wake-ups/s, {label}", f"{v[key]['wakeups_per_s']:.1f}",
                        f"{p[key]['wakeups_per_s']:.1f}",
                        ratio(v[key]["wakeups_per_s"], p[key]["wakeups_per_s"])))
        entries.append((f"idle CPU, {label}", f"{v[key]['cpu_percent']:.2f} %",
                        f"{p[key]['cpu_percent']:.2f} %",
                        ratio(v[key]["cpu_percent"], p[key]["cpu_percent"])))
    width = max(len(e[0]) for e in entries)
    lines.append(f"{'figure':{width}s}  {'Vellumi':>18s}  {'GoldenDict':>12s}  {'ratio':>6s}")
    for name, a, b, r in entries:
        lines.append(f"{name:{width}s}  {a:>18s}  {b:>12s}  {r:>6s}")
    for key, label in (("quiet_after_lookup", "after a typed lookup"),
                       ("quiet_shown", "window shown"), ("quiet_minimised", "minimised")):
        for name, figures in (("Vellumi", v), ("GoldenDict", p)):
            top = ", ".join(f"{t['thread']} {t['per_s']:.1f}" for t in figures[key]["top_wakers"])
            lines.append(f"top waking threads/s, {name}, {label}: {top or '-'}")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--copies", type=int, default=50)
    parser.add_argument("--lookups", type=int, default=199)
    parser.add_argument("--idle", type=float, default=60)
    parser.add_argument("--settle", type=float, default=10)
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
