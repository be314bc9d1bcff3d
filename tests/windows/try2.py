import sys, time, os, subprocess
sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "desktop"))
import wine
from dictserver import DictServer
wine.PROGRAM = "/tmp/bw64/vellumi.exe"
class T(wine.WineTest):
    def test_all(self):
        d = self.desktop
        with DictServer() as server:
            print("geom", d.geometry(self.window).get("Width"), d.geometry(self.window).get("Height"))
            print(d.x("xprop", "-id", self.window, "_NET_WM_STATE", "WM_NORMAL_HINTS", "_NET_WM_ALLOWED_ACTIONS"))
            self.click(100, 20)
            d.type("apple")
            d.press("Return", 0.3)
            print("typed", server.wait(lambda: "apple" in server.terms(), 10), server.searches)
            d.screenshot("w2-typed")
            self.click(15, 48)  # checkbox
            n = self.notepad()
            d.type("R&D #1")
            d.press("ctrl+a", 0.2)
            self.copy()
            print("copied", server.wait(lambda: "R&D #1" in server.terms(), 10), server.searches)
            d.screenshot("w2-copied")
            p = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE, env=d.env)
            p.stdin.write("蘋果".encode()); p.stdin.close()
            time.sleep(0.5)
            d.activate(n)
            d.press("End", 0.1)
            self.copy()
            print("cjk", server.wait(lambda: "蘋果" in server.terms(), 10), server.searches)
            d.screenshot("w2-cjk")
            p.terminate()
wine.main()
