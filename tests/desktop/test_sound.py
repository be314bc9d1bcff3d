"""A dictionary page's sound: a click on its speaker button plays an MP3 from the sandboxed web
process, heard on a private PulseAudio server's null sink (recorded from its monitor, and not
silence); the same page trying to play as it loads stays silent, as pages may not play unasked."""
import os
import re
import subprocess

from harness import Desktop, DesktopTest, end_process, main, wait_for
from dictserver import WithDictionary

SPEAKER = (108, 64 + 60)  # the page's speaker button once the page is 315 px down


class SoundDesktop(Desktop):
    """An X session with a sound server of its own, whose only output is a null sink."""
    sink = "null"

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.start_sound_server()

    def start_sound_server(self):
        self.pulse = self.spawn(
            ["pulseaudio", "-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
             "-L", "module-null-sink", "-L", "module-native-protocol-unix"])
        socket = os.path.join(self.runtime, "pulse", "native")
        wait_for(lambda: os.path.exists(socket) and self.pactl("info"), 20,
                 what="the sound server to answer")

    def pactl(self, *argv):
        result = subprocess.run(self.as_user(["pactl", *argv]), env=self.env,
                                capture_output=True, text=True, timeout=30)
        return result.returncode == 0 and result.stdout

    def record(self, path):
        """Starts recording what the null sink plays into `path`, as raw samples (16-bit
        stereo at 44.1 kHz) written as they come, and returns the recorder once its stream is
        connected: nothing played from then on is missed. End the process to stop."""
        before = self.source_outputs()
        with open(path, "wb") as out:
            # In small pieces: by default the server hands a recorder its samples in pieces
            # of seconds, and a short sound would reach the file only with the next one.
            recorder = self.spawn(["parec", "-d", f"{self.sink}.monitor", "--format=s16le",
                                   "--rate=44100", "--channels=2", "--latency-msec=20"],
                                  stdout=out)
        wait_for(lambda: self.source_outputs() - before, 20, step=0.1,
                 what="the recorder's stream on the sound server")
        recorder.recording = path
        return recorder

    def source_outputs(self):
        return set((self.pactl("list", "short", "source-outputs") or "").splitlines())


def raw_peak(path):
    """The loudest sample so far of a recording made by SoundDesktop.record, from 0 (silence)
    to 1."""
    if os.path.getsize(path) < 4:
        return 0.0
    stat = subprocess.run(["sox", "-t", "raw", "-r", "44100", "-e", "signed", "-b", "16", "-c",
                           "2", path, "-n", "stat"], capture_output=True, text=True,
                          timeout=60).stderr
    found = re.search(r"Maximum amplitude:\s+([-\d.]+)", stat)
    return float(found.group(1)) if found else 0.0


class PageSound(WithDictionary, DesktopTest):
    @classmethod
    def make_desktop(cls):
        return SoundDesktop(tray=cls.tray)

    def reported(self, what, timeout=15):
        return self.server.wait(lambda: any(p == what for (_, p, _) in self.server.reports),
                                timeout)

    def test_a_click_on_the_speaker_plays_the_mp3_and_nothing_plays_unasked(self):
        d = self.desktop
        recording = os.path.join(d.runtime, "heard.raw")
        recorder = d.record(recording)
        d.activate(self.window)
        d.type("pronounce")
        d.press("Return")
        self.assertTrue(self.server.wait(lambda: any(
            p == "pronounce" and y == 315 for (_, p, y) in self.server.reports), 15),
            "the page 315 px down")
        self.assertTrue(self.reported("autoplay-refused"), "the page played as it loaded")
        self.assertEqual(raw_peak(recording), 0.0, "the page played as it loaded")
        d.click(self.window, *SPEAKER)
        self.assertTrue(self.reported("playing"), "a click on the speaker played nothing")
        self.assertTrue(self.reported("ended"), "the sound did not play to its end")
        wait_for(lambda: raw_peak(recording) > 0.1, 10, step=0.2,
                 what="the page's sound in the sink's monitor")
        end_process(recorder)
        self.assertIn("Vellumi v1.0", d.pactl("list", "clients") or "")

if __name__ == "__main__":
    main()
