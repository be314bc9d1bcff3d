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
import ctypes
import hashlib
import itertools
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))
sys.path.insert(0, HERE)

from harness import QUIET_SESSION, Desktop, wait_for  # noqa: E402
from dictserver import DictServer, loopback_port, search_prefix  # noqa: E402
from lookup_latency import percentile  # noqa: E402
import lookup_latency  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
# The copy source needs GTK's introspection bindings, which only the system Python has.
SYSTEM_PYTHON = "/usr/bin/python3"
# The letters typed from exec on, each followed by Enter; see typed_start.
LETTERS = "abcdefghijklmnopqrstuvwxyz0123456789"
# How long a person looks at a new window before typing into it; see looked_starts.
LOOK_SECONDS = 0.6
# How long after the window maps a person who started the program copies a word in the
# application they went back to; see copied_starts.
COPY_START_SECONDS = 0.5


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


# Mappings always shown per process, whatever their size: where the memory went before.
NAMED_MAPPINGS = ("libLLVM", "libwebkit2gtk", "libjavascriptcoregtk", "libflite", "[heap]",
                  "[anon]")


def mapping_group(name):
    """What a mapping counts under: its file's name (a library), or the kernel's name for it."""
    if not name:
        return "[anon]"
    if name.startswith("/memfd:"):
        return "memfd:" + name[len("/memfd:"):].split(" ")[0]
    if name.startswith("["):
        return "[stack]" if name.startswith("[stack") else name
    base = os.path.basename(name.replace(" (deleted)", ""))
    # The speech synthesiser comes as a dozen voices and lexicons: one figure for them all.
    return "libflite*" if base.startswith("libflite") else base


def mappings_kb(pid):
    """PSS, USS and anonymous memory (kB) per mapping group of one process, from
    /proc/PID/smaps."""
    text = read(f"/proc/{pid}/smaps")
    groups = collections.defaultdict(collections.Counter)
    if text is None:
        return groups
    current = None
    for line in text.splitlines():
        head = line.split(None, 5)
        if head and "-" in head[0] and ":" not in head[0]:
            current = groups[mapping_group(head[5].strip() if len(head) > 5 else "")]
            continue
        key, _, value = line.partition(":")
        if current is None:
            continue
        if key in ("Pss", "Private_Clean", "Private_Dirty"):
            current["pss" if key == "Pss" else "uss"] += int(value.split()[0])
        if key == "Anonymous":
            current["anon"] += int(value.split()[0])
    return groups


def largest_mappings(groups, count=8):
    """The largest mapping groups by PSS, and the named ones, in MB."""
    ranked = sorted(groups.items(), key=lambda item: -item[1]["pss"])
    chosen = [name for name, _ in ranked[:count]]
    chosen += [name for name in groups if name not in chosen and
               any(name.startswith(n) for n in NAMED_MAPPINGS)]
    return [{"mapping": name, "pss_mb": round(groups[name]["pss"] / 1024, 1),
             "uss_mb": round(groups[name]["uss"] / 1024, 1),
             "anon_mb": round(groups[name]["anon"] / 1024, 1)} for name in chosen]


# The figures of each process, from its smaps_rollup. Anonymous memory (heaps, stacks, the
# JIT's code, relocated data) and private dirty pages come first: with no swap, reclaim cannot
# take them, whereas the clean file pages counted in PSS, USS and RSS are dropped and read back
# at moments no one controls (DAMON's pageout runs on this machine and CI's).
MEMORY_FIGURES = ("anon", "dirty", "pss", "uss", "rss")
MEMORY_LABELS = {"anon": "Anonymous", "dirty": "Private_Dirty", "pss": "PSS", "uss": "USS",
                 "rss": "RSS"}


def rollup_kb(pid):
    text = read(f"/proc/{pid}/smaps_rollup")
    if text is None:
        return None
    fields = {}
    for line in text.splitlines()[1:]:  # the first line names the range, not a figure
        name, _, value = line.partition(":")
        fields[name] = int(value.split()[0])
    # USS: the private pages, clean and dirty: what ending the process gives back.
    return {"anon": fields["Anonymous"], "dirty": fields["Private_Dirty"], "pss": fields["Pss"],
            "uss": fields["Private_Clean"] + fields["Private_Dirty"], "rss": fields["Rss"]}


def memory_sample(root):
    """One look at every process of the program: {pid: (name, figures in kB)}."""
    sample = {}
    for pid in tree(root):
        kb = rollup_kb(pid)
        if kb is not None:
            sample[pid] = ((read(f"/proc/{pid}/comm") or "?").strip(), kb)
    return sample


def spread(values_kb):
    """Median and spread (largest less smallest) of samples, in MB."""
    return {"median_mb": round(statistics.median(values_kb) / 1024, 1),
            "spread_mb": round((max(values_kb) - min(values_kb)) / 1024, 1)}


def memory_mb(root, samples=5, gap=0.4):
    """Each memory figure summed over all the program's processes, and each process's own,
    looked at `samples` times `gap` seconds apart around the mark: the median and the spread of
    each; with each process's largest mappings, from the last look."""
    looks = []
    for i in range(samples):
        if i:
            time.sleep(gap)
        looks.append(memory_sample(root))
    figures = {k: spread([sum(kb[k] for _, kb in look.values()) for look in looks])
               for k in MEMORY_FIGURES}
    per_process = []
    for pid, (name, _) in looks[-1].items():
        seen = [look[pid][1] for look in looks if pid in look]
        per_process.append({"pid": pid, "name": name,
                            **{k: spread([kb[k] for kb in seen]) for k in MEMORY_FIGURES},
                            "mappings": largest_mappings(mappings_kb(pid))})
    return {**figures, "samples": samples, "processes": len(per_process),
            "per_process": per_process}


def growth(before, after):
    changes = {k: round(after[k]["median_mb"] - before[k]["median_mb"], 1)
               for k in MEMORY_FIGURES}
    return {**changes, "processes": after["processes"] - before["processes"]}


def threads(root):
    """For each thread of each process of the program: its process's and its own name, its
    voluntary context switches (each a sleep it was woken from) and its time on a CPU in ns
    (schedstat's, where the kernel keeps it; else its ticks, a hundredth of a second each,
    too coarse for a 10 s window)."""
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
            schedstat = read(f"/proc/{pid}/task/{tid}/schedstat")
            if schedstat:
                cpu_ns = int(schedstat.split()[0])
            else:
                fields = stat.rsplit(")", 1)[1].split()
                cpu_ns = (int(fields[11]) + int(fields[12])) * 10**9 // TICK
            found[(pid, tid)] = (f"{process}/{name}", switches, cpu_ns)
    return found


def quiet(root, seconds, slices=1):
    """Wake-ups per second and CPU % over `seconds` in which nothing is asked of the program,
    and the threads that woke most; with `slices`, the wake-ups of each slice too, to see how
    long a busy spell lasts. A thread that ends inside the interval is not counted."""
    samples = [threads(root)]
    for _ in range(slices):
        time.sleep(seconds / slices)
        samples.append(threads(root))

    def between(before, after):
        woke, cpu_ns = collections.Counter(), collections.Counter()
        for key, (name, switches, cpu) in after.items():
            _, switches_before, cpu_before = before.get(key, (name, 0, 0))
            woke[name] += switches - switches_before
            cpu_ns[name] += cpu - cpu_before
        return woke, cpu_ns

    woke, cpu_ns = between(samples[0], samples[-1])
    total_ns = sum(cpu_ns.values())
    figures = {"wakeups_per_s": round(sum(woke.values()) / seconds, 1),
               "cpu_percent": round(total_ns / 1e9 / seconds * 100, 3),
               "cpu_ms": round(total_ns / 1e6, 1), "seconds": seconds,
               "woke": dict(woke), "cpu_ns": dict(cpu_ns),
               "top_wakers": waker_rows(woke, cpu_ns, seconds)}
    if slices > 1:
        figures["wakeups_per_s_by_slice"] = [
            round(sum(between(a, b)[0].values()) / (seconds / slices), 1)
            for a, b in zip(samples, samples[1:])]
    return figures


def waker_rows(woke, cpu_ns, seconds):
    """The threads that woke most, each with its wake-ups a second and its CPU time."""
    return [{"thread": name, "per_s": round(count / seconds, 1),
             "cpu_ms": round(cpu_ns.get(name, 0) / 1e6, 1)}
            for name, count in woke.most_common(8) if count > 0]


def quiet_after_pages(root, seconds, next_page, windows):
    """The quiet spell after a page, `windows` times: the first after the page just shown,
    each other after one more page from `next_page()`. One window swings with what either
    program happens to do in those seconds; the median of several says what a page costs.
    Wake-ups and CPU are the windows' medians (with their range), the threads and slices
    the windows' together."""
    spells = [quiet(root, seconds, round(seconds))]
    for _ in range(windows - 1):
        if next_page():
            spells.append(quiet(root, seconds, round(seconds)))
    woke, cpu_ns = collections.Counter(), collections.Counter()
    for spell in spells:
        woke.update(spell["woke"])
        cpu_ns.update(spell["cpu_ns"])
    total = seconds * len(spells)
    slices = zip(*(s.get("wakeups_per_s_by_slice", []) for s in spells))
    return {"wakeups_per_s": statistics.median(s["wakeups_per_s"] for s in spells),
            "wakeups_range": [min(s["wakeups_per_s"] for s in spells),
                              max(s["wakeups_per_s"] for s in spells)],
            "cpu_percent": round(statistics.median(s["cpu_percent"] for s in spells), 3),
            "cpu_ms_each": [s["cpu_ms"] for s in spells], "seconds": seconds,
            "windows": len(spells),
            "top_wakers": waker_rows(woke, cpu_ns, total),
            "wakeups_per_s_by_slice": [statistics.median(each) for each in slices]}


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int)]


class Pixels:
    """The screen's pixels read straight from the X server: fast enough to watch a box every few
    milliseconds, which import cannot."""
    ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    # A window that goes away between two looks must not end the benchmark, as Xlib's default
    # handler would. One for the process, as Xlib's handler is, kept for as long as it lives.
    IGNORE = ERROR_HANDLER(lambda *_: 0)

    def __init__(self, display):
        self.x = x = ctypes.cdll.LoadLibrary("libX11.so.6")
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        x.XSetErrorHandler.argtypes = [self.ERROR_HANDLER]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XSetErrorHandler(self.IGNORE)
        self.connection = x.XOpenDisplay(display.encode())
        self.root = x.XDefaultRootWindow(self.connection)

    def rows(self, box):
        """The rows of the screen's rectangle (x, y, width, height), as bytes, or None."""
        left, top, width, height = box
        image = self.x.XGetImage(self.connection, self.root, left, top, width, height,
                                 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        try:
            stride = image.contents.bytes_per_line
            data = ctypes.string_at(image.contents.data, stride * height)
            return [data[y * stride:y * stride + width * 4] for y in range(height)]
        finally:
            self.x.XDestroyImage(image)

    def digest(self, box):
        rows = self.rows(box)
        return rows and hashlib.blake2b(b"".join(rows), digest_size=16).digest()

    def close(self):
        self.x.XCloseDisplay(self.connection)


class Watch(threading.Thread):
    """The look of a rectangle of the screen every few milliseconds, from now until stopped:
    the screen, not a window, so that it sees the window's first drawing however soon."""

    def __init__(self, pixels, box):
        super().__init__(daemon=True)
        self.pixels, self.box, self.looks, self.done = pixels, box, [], threading.Event()
        self.start()

    def run(self):
        while not self.done.is_set():
            self.looks.append((time.monotonic(), self.pixels.digest(self.box)))
            time.sleep(0.004)

    def stop(self):
        self.done.set()
        self.join()
        return self.looks


def changed_box(before, after):
    """The rectangle, as (x, y, width, height), holding every pixel that differs in the topmost
    band of changed rows: where the edit box is in both programs, above a page that may still
    settle."""
    ys = [y for y, (a, b) in enumerate(zip(before, after)) if a != b]
    if not ys:
        return None
    band = [ys[0]]
    for y in ys[1:]:
        if y > band[-1] + 2:
            break
        band.append(y)
    xs = [x // 4 for y in band for x in range(0, len(before[y]), 4)
          if before[y][x:x + 4] != after[y][x:x + 4]]
    return min(xs), band[0], max(xs) + 1 - min(xs), band[-1] + 1 - band[0]


def stats(values):
    if not values:
        return None
    return {"median_ms": round(statistics.median(values) * 1000, 1),
            "p95_ms": round(percentile(values, 0.95) * 1000, 1),
            "max_ms": round(max(values) * 1000, 1), "n": len(values)}


class App:
    def __init__(self, name, argv, title, env=None):
        self.name, self.argv, self.title, self.env = name, argv, title, env or {}

    def start(self, desktop, env=None, while_starting=None, focus=True):
        """Starts it and returns (process, window, exec time, mapped time, focused time or None
        when not waited for); `while_starting()` is called at exec."""
        started = time.monotonic()
        process = subprocess.Popen(self.argv, env=dict(desktop.env, **(env or self.env)),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        desktop.processes.append(process)
        if while_starting:
            while_starting()
        window = None
        while time.monotonic() - started < 30 and not window:
            window = (desktop.find_windows(self.title) or [None])[-1]
        mapped = time.monotonic()
        if not focus:
            return process, window, started, mapped, None
        wait_for(lambda: desktop.focused() == window, 10, 0.005)
        return process, window, started, mapped, time.monotonic()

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
        keys = lookup_latency.Keys(desktop.display)
        pressed = time.monotonic()  # just before the key event: no process start between
        keys.send("Return", True)
        time.sleep(0.05)
        keys.send("Return", False)
        keys.close()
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


def edit_box(app, desktop, pixels):
    """Where on the screen typing shows: what changes when letters are typed into the settled
    window. Both programs put their window at the same place each time."""
    process, window, *_ = app.start(desktop)
    time.sleep(3.0)
    geometry = desktop.geometry(window)
    left, top = int(geometry["Absolute upper-left X"]), int(geometry["Absolute upper-left Y"])
    whole = (left, top, int(geometry["Width"]), int(geometry["Height"]))
    before = pixels.rows(whole)
    desktop.type("xyz")
    time.sleep(1.0)
    after = pixels.rows(whole)
    app.stop(process)
    x, y, width, height = changed_box(before, after)
    return left + x, top + y, width, height


def empty_looks(app, desktop, pixels, box, seconds=3.0):
    """Every look the box has from exec until `seconds` after the focus, nothing typed: the
    screen before the window, the window before it draws, the caret on and off."""
    watch = Watch(pixels, box)
    try:
        process, *_ = app.start(desktop)
        time.sleep(seconds)
    finally:
        looks = {look for _, look in watch.stop()}
    app.stop(process)
    return looks


def typed_start(app, desktop, server, pixels, box, empty):
    """exec to the window on screen, to the first typed key shown in its edit box, to the first
    lookup's request and to the first page. From exec on, a letter and Enter are typed in turn,
    the letter changing each time, and the box's place on the screen is watched: keys are
    accepted from the moment it stops looking as it does with nothing typed, for good. Keys sent
    before the window can take them are lost, and after that every key reaches the box in
    order, so the first request's first letter is the first key kept."""
    sent, since, done = [], time.monotonic(), threading.Event()

    def first_request():
        return next(((t, p) for (t, _, p) in server.searches if t > since and p), None)

    def first_report():
        return next((t for (t, _, _) in server.reports if t > since), None)

    def typist():
        for i in itertools.count():
            for key in (LETTERS[i % len(LETTERS)], "Return"):
                if done.is_set() or first_request():
                    return
                sent.append((time.monotonic(), key))
                desktop.x("xdotool", "key", key)
                time.sleep(0.02)

    thread = threading.Thread(target=typist, daemon=True)
    watch = Watch(pixels, box)
    try:
        # Not waited for the focus: typed keys may open a box of the program's own that has it.
        process, _, started, mapped, _ = app.start(desktop, while_starting=thread.start,
                                                   focus=False)
        server.wait(first_request, 30)
        time.sleep(0.3)  # a while longer, so that a look that only passes by is not taken
    finally:
        done.set()
        if thread.is_alive():
            thread.join()
        looks = watch.stop()
    # Keys still queued may start later lookups that replace the first page: the first page
    # to report is taken, whichever it is.
    server.wait(first_report, 10)
    with server.lock:
        request, term = first_request() or (None, None)
        page = first_report()
    app.stop(process)
    shown = None
    for at, look in looks:
        shown = None if look in empty else shown or at
    drawn = next((at for at, look in looks if look != looks[0][1]), None)
    figures = {"mapped": mapped - started, "drawn": drawn and drawn - started,
               "keys": shown and shown - started, "page": page and page - started}
    if term:
        # A letter comes back every 2 * len(LETTERS) keys: the one meant is the last sent
        # before the box showed it.
        kept = next((t for (t, k) in reversed(sent) if k == term[0] and t <= (shown or request)),
                    None)
        enter = next((t for (t, k) in sent if k == "Return" and kept and t > kept), None)
        figures.update(kept=kept and kept - started, request=request - started,
                       enter_to_request=enter and request - enter)
    return figures


def copy_keys(desktop):
    """Ctrl+C as real key events from a connection kept open, Ctrl first; returns the moment
    just before the C went down, from which both programs' copies are timed."""
    keys = lookup_latency.Keys(desktop.display)
    keys.send("Control_L", True)
    time.sleep(0.012)  # xdotool's own pause between two keys
    pressed = time.monotonic()
    keys.send("c", True)
    time.sleep(0.05)
    keys.send("c", False)
    keys.send("Control_L", False)
    keys.close()
    return pressed


def copy_lookups(app, desktop, server, args, env=None, prepare=None, after=None):
    """Real Ctrl+C presses in a source window, with the program running beside it: copy to
    request and to the page's first report; then a quiet interval with copy lookup on."""
    process, window, *_ = app.start(desktop, env)
    time.sleep(2.0)
    if prepare:
        prepare(window)
    source = desktop.spawn([SYSTEM_PYTHON, os.path.join(HERE, "copy_source.py")],
                           stdin=subprocess.PIPE, text=True)
    source_window = desktop.visible_window("Source", 15)
    to_request, to_page, missed = [], [], 0

    def copy(word):
        """One copy of `word` in the source: (key to request, key to page), or None."""
        source.stdin.write(word + "\n")
        source.stdin.flush()
        desktop.activate(source_window)
        # The random part puts the key at any point of a 90 ms tick, as a person's would be.
        time.sleep(0.3 + random.uniform(0, 0.09))
        pressed = copy_keys(desktop)
        got = server.wait(lambda: word in server.terms(), 5)
        shown = got and server.wait(lambda: any(p == word for (_, p, _) in server.reports), 5)
        if after:
            after(process)
        if not shown:
            return None
        with server.lock:
            request = next(t for (t, _, p) in server.searches if p == word)
            page = next(t for (t, p, _) in server.reports if p == word)
        return request - pressed, page - pressed

    for i in range(args.copies):
        timed = copy(f"{app.name}-copy{i:03d}")
        if timed is None:
            missed += 1
            continue
        to_request.append(timed[0])
        to_page.append(timed[1])
    # The program is busy for a few seconds after a page: that is measured apart.
    extra = itertools.count()
    figures = {"quiet_after_copy": quiet_after_pages(
                   process.pid, args.settle,
                   lambda: copy(f"{app.name}-quiet{next(extra)}") is not None, args.windows),
               "quiet_copy_lookup_on": quiet(process.pid, args.idle),
               "copy_to_request": stats(to_request), "copy_to_page": stats(to_page),
               "copies": args.copies, "missed": missed}
    app.stop(process)
    time.sleep(0.5)
    figures.update(copied_starts(app, desktop, server, args, source, source_window, env,
                                 prepare, after))
    source.stdin.close()  # it ends at the end of its input
    source.wait(10)
    return figures


def copied_starts(app, desktop, server, args, source, source_window, env, prepare, after):
    """The first lookup of a person who starts the program and goes back to reading: copy
    lookup turned on the moment the window maps (Vellumi's check box clicked; the peer's scan
    pop-up is on from its start), the source given the focus back, and Ctrl+C pressed there
    COPY_START_SECONDS after the window mapped. exec to request, and the key to request."""
    total, from_key, missed = [], [], 0
    for i in range(args.starts):
        word = f"{app.name}-copystart{i}"
        source.stdin.write(word + "\n")
        source.stdin.flush()
        process, window, started, mapped, _ = app.start(desktop, env, focus=False)
        if prepare:
            prepare(window)
        desktop.activate(source_window)
        time.sleep(max(0.0, mapped + COPY_START_SECONDS - time.monotonic()))
        pressed = copy_keys(desktop)
        if server.wait(lambda: word in server.terms(), 10):
            with server.lock:
                request = next(t for (t, _, p) in server.searches if p == word)
            total.append(request - started)
            from_key.append(request - pressed)
        else:
            missed += 1
        if after:
            after(process)
        app.stop(process)
        time.sleep(0.5)
    return {"copied_start_to_request": stats(total), "copied_key_to_request": stats(from_key),
            "copied_starts_missed": missed}


def measure(app, desktop, server, args, copies=None):
    figures = {"app": app.name}
    # The pointer out of the way: no hover look in the boxes watched below.
    desktop.x("xdotool", "mousemove", "0", "0")
    starts = []
    for _ in range(args.starts if "start" in args.parts else 0):
        process, _, started, mapped, focused = app.start(desktop)
        starts.append((mapped - started, focused - started))
        time.sleep(1.0)
        app.stop(process)
        time.sleep(0.5)
    if "start" in args.parts:
        figures["start_to_mapped"] = stats([m for m, _ in starts])
        figures["start_to_focused"] = stats([f for _, f in starts])
        figures.update(typed_starts(app, desktop, server, args))
        figures.update(looked_starts(app, desktop, server, args))
    if "memory" not in args.parts and "idle" not in args.parts:
        return figures

    process, window, *_ = app.start(desktop)
    time.sleep(2.0)
    focus = ("ctrl+l",) if app.name == "goldendict" else ()
    typed_lookups(desktop, server, window, [f"{app.name}-first"], focus)
    # As long as after the last lookup below: both programs give memory back after a page.
    time.sleep(args.settle)
    figures["memory_after_first_lookup"] = memory_mb(process.pid)
    to_request, to_page = typed_lookups(
        desktop, server, window, [f"{app.name}{i:03d}" for i in range(args.lookups)], focus)
    figures["typed_enter_to_request"] = stats(to_request)
    figures["typed_enter_to_page"] = stats(to_page)
    # The program is busy for a few seconds after a page: that is measured apart.
    extra = itertools.count()
    figures["quiet_after_lookup"] = quiet_after_pages(
        process.pid, args.settle, lambda: bool(typed_lookups(
            desktop, server, window, [f"{app.name}-quiet{next(extra)}"], focus)[0]),
        args.windows)
    figures["memory_after_lookups"] = memory_mb(process.pid)
    figures["memory_growth"] = growth(figures["memory_after_first_lookup"],
                                      figures["memory_after_lookups"])
    figures["lookups"] = args.lookups + figures["quiet_after_lookup"]["windows"] - 1
    figures["quiet_shown"] = quiet(process.pid, args.idle)
    desktop.minimise(window)
    time.sleep(5.0)
    figures["quiet_minimised"] = quiet(process.pid, args.idle)
    app.stop(process)
    if copies:
        figures.update(copies())
    return figures


def typed_starts(app, desktop, server, args):
    """exec to the window on screen, to keys accepted and to the first lookup, over starts."""
    figures = {}
    pixels = Pixels(desktop.display)
    box = figures["edit_box"] = edit_box(app, desktop, pixels)
    empty = empty_looks(app, desktop, pixels, box) | empty_looks(app, desktop, pixels, box)
    typed = []
    for _ in range(args.starts):
        typed.append(typed_start(app, desktop, server, pixels, box, empty))
        time.sleep(0.5)
    pixels.close()
    for key, name in (("drawn", "start_to_on_screen"), ("keys", "start_to_keys"),
                      ("kept", "start_to_first_key_kept"),
                      ("request", "start_to_first_request"),
                      ("page", "start_to_first_page"),
                      ("enter_to_request", "first_enter_to_request")):
        figures[name] = stats([t[key] for t in typed if t.get(key) is not None])
    return figures


def looked_starts(app, desktop, server, args):
    """The first lookup of a person who looks at the window before typing: a word typed
    LOOK_SECONDS after the window has the focus. Enter to request, and exec to request."""
    enter, total = [], []
    focus = ("ctrl+l",) if app.name == "goldendict" else ()
    for i in range(args.starts):
        process, window, started, _, focused = app.start(desktop)
        time.sleep(max(0.0, focused + LOOK_SECONDS - time.monotonic()))
        word = f"{app.name}-looked{i}"
        to_request, _ = typed_lookups(desktop, server, window, [word], focus)
        if to_request:
            enter.append(to_request[0])
            with server.lock:
                total.append(next(t for (t, _, p) in server.searches if p == word) - started)
        app.stop(process)
        time.sleep(0.5)
    return {"looked_enter_to_request": stats(enter), "looked_start_to_request": stats(total)}


def goldendict_home(desktop, port):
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
               f'icon="" url="{search_prefix(port)}%GDWORD%" enabled="1" inside_iframe="1"/>\n </websites>')
    text = re.sub(r"<websites>.*?</websites>|<websites/>", website, text, flags=re.S)
    # Its other online sources (Wikipedia) would only fail in the namespace: off.
    text = re.sub(r"(<mediawikis>.*?</mediawikis>)",
                  lambda m: m.group(1).replace('enabled="1"', 'enabled="0"'), text, flags=re.S)
    with open(config, "w") as f:
        f.write(text)
    return home


def goldendict_copy_home(home):
    """A copy of that HOME with GoldenDict's copy lookup on: scanning from the start, no
    modifier key to hold; it shows each copy in its scan pop-up. On X11 scanning alone follows
    the CLIPBOARD and PRIMARY; trackClipboardChanges is for Windows and macOS, set all the same."""
    copy = home + "-copies"
    shutil.copytree(home, copy)
    config = os.path.join(copy, ".config", "goldendict", "config")
    with open(config) as f:
        text = f.read()
    for key, value in (("enableScanPopup", "1"), ("startWithScanPopupOn", "1"),
                       ("trackClipboardChanges", "1"), ("enableScanPopupModifiers", "0")):
        text, found = re.subn(rf"<{key}>.*?</{key}>", f"<{key}>{value}</{key}>", text)
        if not found:
            raise RuntimeError(f"GoldenDict's config has no {key}")
    with open(config, "w") as f:
        f.write(text)
    return copy


def version(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True,
                          text=True).stdout or None


def table(rows):
    v, p = rows

    def get(figures, *keys):
        for key in keys:
            figures = (figures or {}).get(key)
        return figures

    def ms(figures, key="median_ms"):
        return "-" if figures is None else f"{figures[key]:.0f} ms"

    def ratio(a, b):
        if a is None or b is None or a < 0 or b < 0:
            return "-"
        return f"{a / b:.2f}" if b else ("1.00" if a == b else "inf")

    entries = []

    def timing(label, *keys, p95=False):
        a, b = get(v, *keys), get(p, *keys)
        cell = (lambda f: f"{ms(f)} / {ms(f, 'p95_ms')}" if f else "-") if p95 else ms
        entries.append((label, cell(a), cell(b), ratio(get(a, "median_ms"), get(b, "median_ms"))))

    def figure(label, unit, *keys, digits=0):
        a, b = get(v, *keys), get(p, *keys)
        show = lambda x: "-" if x is None else f"{x:.{digits}f}{unit}"
        entries.append((label, show(a), show(b), ratio(a, b)))

    timing("exec -> window mapped (median)", "start_to_mapped")
    timing("exec -> window focused (median)", "start_to_focused")
    timing("exec -> window on screen (median)", "start_to_on_screen")
    timing("exec -> keys accepted (typed key shown, median)", "start_to_keys")
    timing("exec -> first key not lost, sent (median)", "start_to_first_key_kept")
    timing("exec -> first lookup's request (median)", "start_to_first_request")
    timing("exec -> first lookup's page loaded (median)", "start_to_first_page")
    timing("first lookup: Enter -> request (median)", "first_enter_to_request")
    timing(f"first lookup typed {LOOK_SECONDS} s after focus: Enter -> request (median)",
           "looked_enter_to_request")
    timing(f"first lookup typed {LOOK_SECONDS} s after focus: exec -> request (median)",
           "looked_start_to_request")
    timing(f"first lookup copied {COPY_START_SECONDS} s after map: exec -> request (median)",
           "copied_start_to_request")
    timing(f"first lookup copied {COPY_START_SECONDS} s after map: Ctrl+C -> request (median)",
           "copied_key_to_request")
    timing("Ctrl+C -> request (median / p95)", "copy_to_request", p95=True)
    timing("Ctrl+C -> page loaded (median)", "copy_to_page")
    timing("Ctrl+C in zenity -> request (median)", "zenity_copy_to_request")
    timing("Ctrl+C in zenity -> page at 315 px (median)", "zenity_copy_to_page_at_315")
    timing("request -> page at 315 px (median)", "request_to_page_at_315")
    timing("Enter -> request (median)", "typed_enter_to_request")
    timing("Enter -> page loaded (median)", "typed_enter_to_page")
    lookups = v.get("lookups", 0) + 1
    for key, label in (("memory_after_first_lookup", "after 1 lookup"),
                       ("memory_after_lookups", f"after {lookups} lookups")):
        for unit in MEMORY_FIGURES:
            a, b = get(v, key, unit), get(p, key, unit)
            entries.append((f"{MEMORY_LABELS[unit]} all processes, {label}", memory_cell(a),
                            memory_cell(b), ratio(get(a, "median_mb"), get(b, "median_mb"))))
    for unit in MEMORY_FIGURES:
        figure(f"{MEMORY_LABELS[unit]} all processes, growth, lookups 2 to {lookups}", " MB",
               "memory_growth", unit, digits=1)
    figure("processes, after all lookups", "", "memory_after_lookups", "processes")
    settle = f"the {get(v, 'quiet_after_lookup', 'seconds') or 0:.0f} s after"
    for key, label in (("quiet_after_lookup", f"{settle} a typed lookup"),
                       ("quiet_shown", "window shown"), ("quiet_minimised", "minimised (tray)"),
                       ("quiet_after_copy", f"{settle} a copy"),
                       ("quiet_copy_lookup_on", "shown, copy lookup on")):
        figure(f"wake-ups/s, {label}", "", key, "wakeups_per_s", digits=1)
        figure(f"idle CPU, {label}", " %", key, "cpu_percent", digits=2)
    entries += process_rows(v, p, lookups)
    width = max(len(e[0]) for e in entries)
    cell = max(17, *(len(e[i]) for e in entries for i in (1, 2)))
    lines = [f"{'figure':{width}s}  {'Vellumi':>{cell}s}  {'GoldenDict':>{cell}s}  {'ratio':>6s}"]
    for name, a, b, r in entries:
        lines.append(f"{name:{width}s}  {a:>{cell}s}  {b:>{cell}s}  {r:>6s}")
    samples = get(v, "memory_after_lookups", "samples")
    if samples:
        lines.append(f"(memory: median of {samples} looks ± their spread; \"wide\": a spread over "
                     f"{WIDE_SPREAD:.0%} of the median, reclaim moved the figure meanwhile)")
    for key, label in (("quiet_after_lookup", "after a typed lookup"),
                       ("quiet_shown", "window shown"), ("quiet_minimised", "minimised"),
                       ("quiet_after_copy", "after a copy"),
                       ("quiet_copy_lookup_on", "shown, copy lookup on")):
        for name, figures in (("Vellumi", v), ("GoldenDict", p)):
            top = ", ".join(f"{t['thread']} {t['per_s']:.1f} ({t.get('cpu_ms', 0):.0f} ms)"
                            for t in get(figures, key, "top_wakers") or [])
            lines.append(f"top waking threads/s (CPU in all), {name}, {label}: {top or '-'}")
    lines.append("(idle: no input method in either program's session, GTK_IM_MODULE="
                 f"{QUIET_SESSION['GTK_IM_MODULE']} and no QT_IM_MODULE; after a page: the "
                 "median of its windows, each after a page of its own)")
    for key, label in (("quiet_after_lookup", "a typed lookup"), ("quiet_after_copy", "a copy")):
        for name, figures in (("Vellumi", v), ("GoldenDict", p)):
            spells = get(figures, key, "wakeups_range")
            each = get(figures, key, "cpu_ms_each") or []
            if spells:
                lines.append(f"after {label}, {name}: wake-ups/s {spells[0]:.1f} to "
                             f"{spells[1]:.1f} over {get(figures, key, 'windows')} windows, "
                             f"CPU each window {', '.join(f'{ms:.0f}' for ms in each)} ms")
    for key, label in (("quiet_after_lookup", "a typed lookup"), ("quiet_after_copy", "a copy")):
        for name, figures in (("Vellumi", v), ("GoldenDict", p)):
            slices = get(figures, key, "wakeups_per_s_by_slice") or []
            by_slice = " ".join(f"{n:.0f}" for n in slices)
            lines.append(f"wake-ups/s slice by slice after {label}, {name}: {by_slice or '-'}")
    lines += mapping_lines(v, p, lookups)
    return "\n".join(lines)


# A spread larger than this share of the median is called wide in the table.
WIDE_SPREAD = 0.05


def memory_cell(figures):
    """A sampled memory figure: its median, its spread, and whether the spread is wide."""
    if not figures:
        return "-"
    median, width = figures["median_mb"], figures["spread_mb"]
    wide = " wide" if median and width > WIDE_SPREAD * median else ""
    return f"{median:.1f} ±{width:.1f} MB{wide}"


def process_rows(v, p, lookups):
    """Each memory figure but RSS of each kind of process (the UI, the web and network
    processes), side by side where both programs have the kind."""
    rows = []
    for key, label in (("memory_after_first_lookup", "after 1 lookup"),
                       ("memory_after_lookups", f"after {lookups} lookups")):
        kinds = {}
        for side, figures in ((0, v), (1, p)):
            for process in (figures or {}).get(key, {}).get("per_process", []):
                totals = kinds.setdefault(process["name"], [None, None])
                previous = totals[side] or {}
                # Processes of one kind are added up, medians and spreads alike.
                totals[side] = {
                    k: {m: round(previous.get(k, {}).get(m, 0) + process[k][m], 1)
                        for m in ("median_mb", "spread_mb")} for k in MEMORY_FIGURES}
        for name, (a, b) in kinds.items():
            for unit in MEMORY_FIGURES[:-1]:
                x, y = (a or {}).get(unit), (b or {}).get(unit)
                ratio = (f"{x['median_mb'] / y['median_mb']:.2f}"
                         if x is not None and y and y["median_mb"] else "-")
                rows.append((f"{MEMORY_LABELS[unit]} {name}, {label}", memory_cell(x),
                             memory_cell(y), ratio))
    return rows


def mapping_lines(v, p, lookups):
    """Each process's largest mappings (PSS / USS / anonymous), after one lookup and after
    all."""
    lines = []
    for key, label in (("memory_after_first_lookup", "after 1 lookup"),
                       ("memory_after_lookups", f"after {lookups} lookups")):
        for side, figures in (("Vellumi", v), ("GoldenDict", p)):
            for process in (figures or {}).get(key, {}).get("per_process", []):
                cells = ", ".join(f"{m['mapping']} {m['pss_mb']:.1f}/{m['uss_mb']:.1f}/"
                                  f"{m['anon_mb']:.1f}" for m in process.get("mappings", []))
                lines.append(f"largest mappings (PSS/USS/Anonymous MB), {side} {process['name']}, "
                             f"{label}: {cells}")
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--copies", type=int, default=50)
    parser.add_argument("--lookups", type=int, default=199)
    parser.add_argument("--idle", type=float, default=60)
    parser.add_argument("--settle", type=float, default=10)
    parser.add_argument("--windows", type=int, default=3,
                        help="quiet spells after a page, each after a page of its own")
    parser.add_argument("--json", default="bench-results.json")
    parser.add_argument("--parts", default="start,memory,idle,copies",
                        help="what to measure, of start, memory, idle, copies (comma-separated;"
                             " memory and idle are one run of lookups)")
    args = parser.parse_args()
    args.parts = set(args.parts.split(","))

    zenity = (lookup_latency.measure(os.path.abspath(args.program), args.copies)
              if "copies" in args.parts else {})
    port = loopback_port(args.program)
    desktop = Desktop()
    # Neither program with an input method: the session already keeps GTK's out, and the
    # peer's is kept out here whatever the caller's environment says.
    for name in ("QT_IM_MODULE", "XMODIFIERS"):
        desktop.env.pop(name, None)
    try:
        with DictServer(port) as server:
            vellumi = App("vellumi", [os.path.abspath(args.program)], "Vellumi v1.0")
            # Instant translation is off at start: its check box is clicked.
            check = lambda window: desktop.click(window, 20, 48)
            copies = "copies" in args.parts
            v = measure(vellumi, desktop, server, args,
                        copies and (lambda: copy_lookups(vellumi, desktop, server, args,
                                                         prepare=check)))
            v["zenity_copy_to_request"] = zenity.get("key_to_request")
            v["zenity_copy_to_page_at_315"] = zenity.get("key_to_page_at_315")
            v["request_to_page_at_315"] = zenity.get("request_to_page_at_315")
            if shutil.which("goldendict"):
                home = goldendict_home(desktop, port)
                peer = App("goldendict", ["goldendict"], "GoldenDict", {"HOME": home})
                # Its scan pop-up holds the keyboard until Escape closes it.
                close = lambda _: desktop.press("Escape")
                p = measure(peer, desktop, server, args,
                            copies and (lambda: copy_lookups(
                                peer, desktop, server, args,
                                {"HOME": goldendict_copy_home(home)}, after=close)))
                p["version"] = version("goldendict")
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
