"""What the browser tests share: where the web build and the native editor
are, the native editor run the same way as a reference (keys on its
standard input, its screen saved when it ends), small sound files, and a
test case that opens the page in a fresh Chromium with a time limit.

SONIVEX_WEB_DIR (default: build-web beside the sources) and SONIVEX_BIN_DIR
(default: build/bin) are set by CTest.
"""

import concurrent.futures
import math
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

import devtools

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WEB_DIR = os.environ.get("SONIVEX_WEB_DIR") or os.path.join(SOURCE_DIR, "build-web")
BIN_DIR = os.environ.get("SONIVEX_BIN_DIR") or os.path.join(SOURCE_DIR, "build", "bin")

ENTER, ESCAPE = "\r", "\x1b"


def voice_file(path, samples, time_constant):
    """A Creative Voice File of one sound-data block (rate 1000000 / (256 - TC))."""
    header = b"Creative Voice File\x1a" + struct.pack("<HHH", 0x1A, 0x010A, 0x1129)
    size = len(samples) + 2
    block = bytes([1]) + struct.pack("<I", size)[:3] + bytes([time_constant, 0]) + bytes(samples)
    with open(path, "wb") as f:
        f.write(header + block + b"\0")


def sine_samples(frequency, rate, seconds, amplitude=100):
    n = int(rate * seconds)
    return [128 + round(amplitude * math.sin(2 * math.pi * frequency * i / rate)) for i in range(n)]


def run_native(cwd, args=(), keys=(), screenshot=None, start=1.0, settle=1.2, gap=0.12, timeout=30):
    """The native editor in cwd without a display: keys are typed on its
    standard input (one string each, ENTER for Enter) once it has had
    `start` seconds to put up its screen (keys typed while it starts are
    not all kept), then after `settle` seconds it ends on the terminate
    signal unless the keys ended it. The screen as it stood at the end goes
    to `screenshot`; the exit code is returned."""
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SONIVEX_CLOCK="fast")
    if screenshot:
        env["SONIVEX_SCREENSHOT"] = screenshot
    proc = subprocess.Popen([os.path.join(BIN_DIR, "sonivex"), *args], cwd=cwd, env=env, stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if keys:
            time.sleep(start)
        for k in keys:
            proc.stdin.write(k.encode("latin-1"))
            proc.stdin.flush()
            time.sleep(gap)
        try:
            return proc.wait(settle)
        except subprocess.TimeoutExpired:
            proc.send_signal(signal.SIGTERM)
            return proc.wait(timeout)
    finally:
        proc.stdin.close()
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def native_screen(cwd, args=(), keys=(), pointer=(0, 0)):
    """The native editor's screen after the keys as its window presents it:
    with the editor's mouse pointer at `pointer` (where the driver puts it
    until the mouse moves), composed by native_frame over the screenshot."""
    pictures = tempfile.mkdtemp(dir=cwd)
    shot, frame = os.path.join(pictures, "screen.png"), os.path.join(pictures, "frame.png")
    run_native(cwd, args, keys, screenshot=shot)
    subprocess.run([os.path.join(BIN_DIR, "native_frame"), shot, frame, str(pointer[0]), str(pointer[1])],
                   check=True, timeout=30)
    with open(frame, "rb") as f:
        image = devtools.png_decode(f.read())
    shutil.rmtree(pictures)
    return image


def native_screens(cwd, key_lists):
    """native_screen for each list of keys, the runs side by side."""
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        return list(pool.map(lambda keys: native_screen(cwd, keys=keys), key_lists))


# Keys as the web page gets them, for the native ones above.
WEB_KEY_NAMES = {ENTER: "Enter", ESCAPE: "Escape", " ": "Space"}


class _TimeLimit(Exception):
    pass


def _time_up(signum, frame):
    raise _TimeLimit("the test ran out of time")


class WebTest(unittest.TestCase):
    """Each test: a scratch folder, the page freshly loaded in its own
    Chromium (downloads allowed into the scratch folder), and a time limit
    after which the test fails and everything it started is ended."""

    TIME_LIMIT = 90

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="sonivex_web_")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.downloads = os.path.join(self.dir, "downloads")
        os.mkdir(self.downloads)
        signal.signal(signal.SIGALRM, _time_up)
        signal.alarm(self.TIME_LIMIT)
        self.addCleanup(signal.alarm, 0)
        self.page = devtools.WebPage(WEB_DIR, download_dir=self.downloads).__enter__()
        self.addCleanup(self.page.close)
        self.page.wait_ready()

    def web_keys(self, keys):
        """The native keys (run_native's form) pressed on the page; waits for the screen to settle."""
        for k in keys:
            before = self.page.frames_painted()
            self.page.press(WEB_KEY_NAMES.get(k, k))
            self.page.wait_painted(before)

    def assertSameScreen(self, web, native, what):
        diffs = web.differences(native)
        if diffs:
            x0 = min(d[0] for d in diffs)
            y0 = min(d[1] for d in diffs)
            x1 = max(d[0] for d in diffs)
            y1 = max(d[1] for d in diffs)
            shown = ", ".join("(%d,%d) %06X not %06X" % d for d in diffs[:5])
            self.fail("%s: %d pixels differ from the native editor's, within (%d,%d)-(%d,%d): %s" %
                      (what, len(diffs), x0, y0, x1, y1, shown))

    def assertSameBytes(self, got, expected, what):
        if got != expected:
            at = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b), min(len(got), len(expected)))
            self.fail("%s: %d bytes, the native editor's %d; they differ from offset %d" %
                      (what, len(got), len(expected), at))
