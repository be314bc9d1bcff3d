"""A loopback dictionary: records every search request and the scroll position its page reports.

The page is tall, so that a scroll of 315 px is possible, and has a doctype (standards mode)
unless the term is "quirks". Its script reports window.scrollY after load and on every scroll.
"""
import html
import json
import os
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def loopback_port(program=None):
    """The port the program under test searches: what ctest hands the tests (VELLUMI_TEST_PORT,
    from the build's cache variable), or else what the build tree of `program` (by default
    VELLUMI_PROGRAM's or VELLUMI_WINE_PROGRAM's) was configured with, so that a test run by hand
    needs only the program."""
    if os.environ.get("VELLUMI_TEST_PORT"):
        return int(os.environ["VELLUMI_TEST_PORT"])
    program = (program or os.environ.get("VELLUMI_PROGRAM")
               or os.environ.get("VELLUMI_WINE_PROGRAM") or "build/vellumi")
    cache = os.path.join(os.path.dirname(os.path.abspath(program)), "CMakeCache.txt")
    try:
        with open(cache) as f:
            for line in f:
                if line.startswith("VELLUMI_TEST_PORT:"):
                    return int(line.partition("=")[2])
    except OSError:
        pass
    raise RuntimeError(f"no VELLUMI_TEST_PORT in the environment nor in {cache}: run the test "
                       "with ctest, or point VELLUMI_PROGRAM at a program in its build tree")


def search_prefix(port):
    """The search page a build for the loopback dictionary on `port` asks for."""
    return f"http://127.0.0.1:{port}/search?p="


class Recorder:
    def __init__(self):
        self.lock = threading.Condition()
        self.searches = []   # (time, raw query, decoded p or None)
        self.reports = []    # (time, p, scrollY)
        self.delay = 0.0     # seconds before answering a search
        self.hang = False    # accept and never answer

    def add(self, kind, item):
        with self.lock:
            getattr(self, kind).append(item)
            self.lock.notify_all()

    def wait(self, predicate, timeout):
        end = time.monotonic() + timeout
        with self.lock:
            while not predicate():
                left = end - time.monotonic()
                if left <= 0:
                    return False
                self.lock.wait(left)
            return True

    def terms(self):
        with self.lock:
            return [p for (_, _, p) in self.searches]


PAGE = """{doctype}<html><head><meta charset="utf-8"><title>{title}</title>
<style>body {{ margin: 0; font: 14px serif; }} .band {{ height: 100px; border-bottom: 1px solid #888; }}</style>
</head><body>
{bands}
<script>
  var term = {term};
  function report() {{
    var y = Math.round(window.scrollY || document.documentElement.scrollTop || document.body.scrollTop);
    // An image request, which every engine makes, old ones included.
    new Image().src = '/report?y=' + y + '&p=' + encodeURIComponent(term) + '&t=' + Date.now();
  }}
  window.addEventListener('load', report);
  window.addEventListener('scroll', report);
</script>
</body></html>"""


HOSTILE = """<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>hostile
<iframe src="file:///etc/hostname"></iframe>
<script>
  var opened = window.open('/search?p=popup', '_blank');
  fetch('file:///etc/hostname').then(function () {
    new Image().src = '/report?y=-2&p=file-read';
  }).catch(function () {});
  new Image().src = '/report?y=' + (opened ? -3 : 0) + '&p=hostile';
  setTimeout(function () { location.href = '/download'; }, 300);
  setTimeout(function () { location.href = 'file:///etc/hostname'; }, 900);
</script></body></html>"""


# A pronunciation page: its speaker button, in view once the page is 315 px down, plays an MP3
# when clicked; the page also tries to play on load, which a page may not do unasked.
PRONOUNCE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>pronounce</title></head>
<body style="margin:0">
<div style="height:1200px">
<button id="speak" style="position:absolute;left:10px;top:325px;width:200px;height:100px">
&#x1F50A;</button></div>
<script>
  function report(what) { new Image().src = '/report?y=0&p=' + what + '&t=' + Date.now(); }
  new Audio('/tone.mp3').play().then(function () { report('autoplayed'); },
                                     function () { report('autoplay-refused'); });
  document.getElementById('speak').addEventListener('click', function () {
    var sound = new Audio('/tone.mp3');
    sound.addEventListener('playing', function () { report('playing'); });
    sound.addEventListener('ended', function () { report('ended'); });
    sound.play().catch(function () { report('play-refused'); });
  });
  window.addEventListener('load', function () {
    var y = Math.round(window.scrollY || document.documentElement.scrollTop);
    new Image().src = '/report?y=' + y + '&p=pronounce&t=' + Date.now();
  });
  window.addEventListener('scroll', function () {
    var y = Math.round(window.scrollY || document.documentElement.scrollTop);
    new Image().src = '/report?y=' + y + '&p=pronounce&t=' + Date.now();
  });
</script></body></html>"""
TONE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "tone.mp3")


def make_handler(recorder):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def send(self, status, body, content_type="text/html; charset=utf-8", headers=()):
            data = body.encode("utf-8") if isinstance(body, str) else body
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Cache-Control", "no-store")
            # No connection outlives the server: a later server on the same port must see
            # every request.
            self.send_header("Connection", "close")
            self.close_connection = True
            try:
                self.end_headers()
                self.wfile.write(data)
            except (BrokenPipeError, ConnectionResetError):
                pass  # the page was navigated away from mid-answer: no one is left to read it

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            query = url.query
            if url.path == "/search":
                params = urllib.parse.parse_qs(query, keep_blank_values=True)
                term = params.get("p", [None])[0]
                recorder.add("searches", (time.monotonic(), query, term))
                if recorder.hang:
                    time.sleep(3600)
                    return
                if recorder.delay:
                    time.sleep(recorder.delay)
                shown = term or ""
                if shown == "pronounce":
                    self.send(200, PRONOUNCE)
                    return
                if shown == "hostile":
                    # A page that tries what a page must not: local files, a window of its
                    # own, and a download, none of them asked for by the user.
                    self.send(200, HOSTILE)
                    return
                bands = "\n".join(
                    f'<div class="band">{i * 100} px — {html.escape(shown)}</div>' for i in range(30))
                page = PAGE.format(doctype="" if shown == "quirks" else "<!DOCTYPE html>",
                                   title=html.escape(f"{shown} - 測試辭典"), bands=bands,
                                   term=json.dumps(shown))
                self.send(200, page)
            elif url.path == "/download":
                recorder.add("searches", (time.monotonic(), query, "download"))
                self.send(200, b"MZ" + b"\0" * 4096, "application/octet-stream",
                          [("Content-Disposition", 'attachment; filename="setup.exe"')])
            elif url.path == "/tone.mp3":
                with open(TONE, "rb") as f:
                    self.send(200, f.read(), "audio/mpeg")
            elif url.path == "/report":
                params = urllib.parse.parse_qs(query, keep_blank_values=True)
                recorder.add("reports", (time.monotonic(), params.get("p", [""])[0],
                                         int(params.get("y", ["-1"])[0])))
                self.send(204, "")
            else:
                self.send(404, "not here")

    return Handler


class WithDictionary:
    """A test-class mixin: the loopback dictionary, up for the whole class, as `cls.server`."""

    @classmethod
    def setUpClass(cls):
        cls.dictionary = DictServer()
        cls.server = cls.dictionary.__enter__()
        # Whichever dictionary the class has by then (a test may replace it).
        cls.addClassCleanup(lambda: cls.dictionary.__exit__(None, None, None))
        super().setUpClass()


class DictServer:
    def __init__(self, port=None):
        self.recorder = Recorder()
        port = port or loopback_port()
        self.server = ThreadingHTTPServer(("127.0.0.1", port), make_handler(self.recorder))
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self.recorder

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
