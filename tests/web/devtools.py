"""Drives the web build of the editor in headless Chromium.

The page is served from the web build folder by an http.server thread on a
free loopback port, and Chromium is spoken to over the DevTools protocol on
the pipe it offers (--remote-debugging-pipe: JSON messages ended by a NUL
byte, read from our fd 3 side and written to our fd 4 side), so nothing but
Python's standard library is needed.

    with WebPage(web_dir) as page:     # the server, Chromium, a tab on index.html
        page.wait_ready()
        page.press("f")                 # a key as the page sees it
        img = page.canvas()             # the canvas, decoded from toDataURL

Everything has a time limit, and leaving the block (normally or through an
exception) ends Chromium's whole process group and the server.
"""

import base64
import ctypes
import fcntl
import functools
import http.server
import json
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import threading
import time
import zlib

CHROMIUM = os.environ.get("SONIVEX_CHROMIUM", "chromium")


class DevToolsError(Exception):
    pass


# ---- PNG decoding: 8-bit grey, RGB, palette or RGBA, no interlace -------------


class Image:
    """Pixels as 0xRRGGBB, row by row."""

    def __init__(self, w, h, rgb):
        self.w, self.h, self.rgb = w, h, rgb

    def at(self, x, y):
        return self.rgb[y * self.w + x]

    def region(self, left, top, right, bottom):
        """The pixels of a rectangle (inclusive), row by row."""
        return [self.rgb[y * self.w + left:y * self.w + right + 1] for y in range(top, bottom + 1)]

    def differences(self, other):
        """(x, y, ours, theirs) of every pixel that differs."""
        if (self.w, self.h) != (other.w, other.h):
            raise ValueError("sizes differ: %dx%d and %dx%d" % (self.w, self.h, other.w, other.h))
        return [(i % self.w, i // self.w, a, b) for i, (a, b) in enumerate(zip(self.rgb, other.rgb)) if a != b]


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def png_decode(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, palette, head = 8, b"", None, None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]:
            raise ValueError("bad CRC in " + kind.decode("latin-1"))
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [body[i] << 16 | body[i + 1] << 8 | body[i + 2] for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    w, h, depth, colour, _, _, interlace = head
    channels = {0: 1, 2: 3, 3: 1, 6: 4}.get(colour)
    if depth != 8 or interlace or channels is None:
        raise ValueError("unsupported PNG: depth %d, colour type %d, interlace %d" % (depth, colour, interlace))
    raw = zlib.decompress(idat)
    stride = w * channels
    rows, prev = [], bytearray(stride)
    for y in range(h):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = prev[i]
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                line[i] = (line[i] + _paeth(left, up, prev[i - channels] if i >= channels else 0)) & 255
        rows.append(line)
        prev = line
    rgb = []
    for line in rows:
        if colour == 3:
            rgb.extend(palette[v] for v in line)
        elif colour == 0:
            rgb.extend(v * 0x010101 for v in line)
        else:
            rgb.extend(line[i] << 16 | line[i + 1] << 8 | line[i + 2] for i in range(0, len(line), channels))
    return Image(w, h, rgb)


# ---- the static server ----------------------------------------------------------


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".js": "text/javascript"}

    def log_message(self, *args):
        pass


def serve(folder):
    """An HTTP server for the folder on a free loopback port, in a thread."""
    handler = functools.partial(_QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# ---- Chromium over the pipe -------------------------------------------------------


_libc = ctypes.CDLL(None, use_errno=True)  # loaded here: between fork and exec only calls are safe


def _child_setup(to_browser, from_browser):
    # Chromium reads commands on fd 3 and writes replies on fd 4; it dies
    # with this process even when that is killed outright.
    os.setsid()
    _libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    high_in = fcntl.fcntl(to_browser, fcntl.F_DUPFD, 10)
    high_out = fcntl.fcntl(from_browser, fcntl.F_DUPFD, 10)
    os.dup2(high_in, 3)
    os.dup2(high_out, 4)


class Browser:
    """A headless Chromium and the DevTools connection to it."""

    def __init__(self, extra_flags=()):
        self.profile = tempfile.mkdtemp(prefix="sonivex_chromium_")
        cmd_r, cmd_w = os.pipe()
        rep_r, rep_w = os.pipe()
        flags = ["--headless=new", "--remote-debugging-pipe", "--user-data-dir=" + self.profile,
                 "--autoplay-policy=no-user-gesture-required", "--use-fake-ui-for-media-stream",
                 "--use-fake-device-for-media-stream", "--no-first-run", "--no-default-browser-check",
                 "--disable-extensions", "--disable-background-networking", "--mute-audio",
                 "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                 "--disable-backgrounding-occluded-windows", "--window-size=800,600"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        self.proc = subprocess.Popen(
            [CHROMIUM, *flags, *extra_flags, "about:blank"], stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(3, 4),
            preexec_fn=lambda: _child_setup(cmd_r, rep_w))
        os.close(cmd_r)
        os.close(rep_w)
        self._out, self._in = cmd_w, rep_r
        self._next_id = 0
        self._replies = {}
        self._events = []
        self._cond = threading.Condition()
        self._closed = False
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self._in, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                with self._cond:
                    self._closed = True
                    self._cond.notify_all()
                return
            pending += chunk
            *messages, pending = pending.split(b"\0")
            with self._cond:
                for m in messages:
                    msg = json.loads(m)
                    if "id" in msg:
                        self._replies[msg["id"]] = msg
                    else:
                        self._events.append(msg)
                self._cond.notify_all()

    def send(self, method, params=None, session=None, timeout=30):
        """A command's result; DevToolsError when it fails or takes too long."""
        with self._cond:
            self._next_id += 1
            ident = self._next_id
        msg = {"id": ident, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        data = json.dumps(msg).encode() + b"\0"
        while data:
            data = data[os.write(self._out, data):]
        deadline = time.monotonic() + timeout
        with self._cond:
            while ident not in self._replies:
                left = deadline - time.monotonic()
                if self._closed or left <= 0:
                    raise DevToolsError("%s: %s" % (method, "Chromium has gone" if self._closed else "no reply"))
                self._cond.wait(left)
            reply = self._replies.pop(ident)
        if "error" in reply:
            raise DevToolsError("%s: %s" % (method, reply["error"].get("message")))
        return reply.get("result", {})

    def wait_event(self, method, match=lambda params: True, session=None, timeout=30):
        """The parameters of the first event (kept since the last wait) that matches."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for i, e in enumerate(self._events):
                    if e["method"] == method and (session is None or e.get("sessionId") == session) \
                            and match(e.get("params", {})):
                        del self._events[i]
                        return e.get("params", {})
                left = deadline - time.monotonic()
                if self._closed or left <= 0:
                    raise DevToolsError("no %s event" % method)
                self._cond.wait(left)

    def close(self):
        try:
            os.close(self._out)  # Chromium ends when its pipe closes
        except OSError:
            pass
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)  # helpers left behind, if any
        except ProcessLookupError:
            pass
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        try:
            os.close(self._in)
        except OSError:
            pass
        shutil.rmtree(self.profile, ignore_errors=True)


# ---- keys ---------------------------------------------------------------------------

# Named keys: (code, key, Windows virtual key code).
_NAMED_KEYS = {
    "Enter": ("Enter", "Enter", 13), "Escape": ("Escape", "Escape", 27), "Space": ("Space", " ", 32),
    "Tab": ("Tab", "Tab", 9), "Backspace": ("Backspace", "Backspace", 8), "Delete": ("Delete", "Delete", 46),
    "Home": ("Home", "Home", 36), "End": ("End", "End", 35), "ArrowLeft": ("ArrowLeft", "ArrowLeft", 37),
    "ArrowUp": ("ArrowUp", "ArrowUp", 38), "ArrowRight": ("ArrowRight", "ArrowRight", 39),
    "ArrowDown": ("ArrowDown", "ArrowDown", 40),
    **{"F%d" % n: ("F%d" % n, "F%d" % n, 111 + n) for n in range(1, 13)},
}
_PUNCTUATION = {".": ("Period", 190), ",": ("Comma", 188), "/": ("Slash", 191), "-": ("Minus", 189),
                "=": ("Equal", 187), ";": ("Semicolon", 186), "'": ("Quote", 222), "\\": ("Backslash", 220),
                "[": ("BracketLeft", 219), "]": ("BracketRight", 221), "`": ("Backquote", 192)}


def key_event_params(name):
    """DevTools key event fields (without the type) for a named key or one character."""
    if name in _NAMED_KEYS:
        code, key, vk = _NAMED_KEYS[name]
        params = {"code": code, "key": key, "windowsVirtualKeyCode": vk}
        if name in ("Enter", "Space"):
            params["text"] = "\r" if name == "Enter" else " "
        return params
    if len(name) != 1:
        raise ValueError("unknown key " + name)
    if name.isalpha():
        code, vk = "Key" + name.upper(), ord(name.upper())
    elif name.isdigit():
        code, vk = "Digit" + name, ord(name)
    elif name in _PUNCTUATION:
        code, vk = _PUNCTUATION[name]
    else:
        raise ValueError("no key for " + repr(name))
    params = {"code": code, "key": name, "windowsVirtualKeyCode": vk, "text": name}
    if name.isupper():
        params["modifiers"] = 8  # Shift
    return params


# ---- the page -------------------------------------------------------------------------


class WebPage:
    """The web build served and open in a headless Chromium tab."""

    def __init__(self, web_dir, download_dir=None, query="", extra_flags=()):
        index = os.path.join(web_dir, "index.html")
        if not os.path.isfile(index):
            raise FileNotFoundError("%s is missing: ./build.sh web builds it" % index)
        self.web_dir, self.download_dir, self.query, self.extra_flags = web_dir, download_dir, query, extra_flags
        self.server = self.browser = None

    def __enter__(self):
        try:
            self.server = serve(self.web_dir)
            self.browser = Browser(self.extra_flags)
            self.url = "http://127.0.0.1:%d/index.html%s" % (self.server.server_address[1], self.query)
            target = self.browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
            self.session = self.browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})[
                "sessionId"]
            self.errors = []
            for domain in ("Page", "Runtime"):
                self.send(domain + ".enable")
            if self.download_dir:
                self.browser.send("Browser.setDownloadBehavior",
                                  {"behavior": "allow", "downloadPath": self.download_dir, "eventsEnabled": True})
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.browser:
            self.browser.close()
            self.browser = None
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None

    def send(self, method, params=None, timeout=30):
        return self.browser.send(method, params, self.session, timeout)

    def navigate(self, timeout=30):
        self.send("Page.navigate", {"url": self.url})
        self.browser.wait_event("Page.loadEventFired", session=self.session, timeout=timeout)

    def evaluate(self, expression, timeout=30):
        """The value of a JavaScript expression (promises awaited)."""
        reply = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout)
        if "exceptionDetails" in reply:
            details = reply["exceptionDetails"]
            raise DevToolsError("%s: %s" % (expression[:60], details.get("exception", {}).get(
                "description", details.get("text"))))
        return reply["result"].get("value")

    def wait_for(self, expression, timeout=30, what=None):
        """Polls until the expression is truthy; its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise DevToolsError("timed out waiting for " + (what or expression))
            time.sleep(0.05)

    def wait_ready(self, timeout=60):
        """Loads the page and waits until the editor has painted its first screen."""
        self.navigate(timeout)
        self.wait_for("window.sonivex && window.sonivex.ready === true", timeout, "window.sonivex.ready")

    def frames_painted(self):
        return self.evaluate("window.sonivex.framesPainted")

    def wait_painted(self, since, settle=0.3, timeout=10):
        """Waits for a canvas update after count `since`, then until none came for `settle` seconds."""
        self.wait_for("window.sonivex.framesPainted > %d" % since, timeout, "a new frame on the canvas")
        last, quiet_since = self.frames_painted(), time.monotonic()
        deadline = time.monotonic() + timeout
        while time.monotonic() - quiet_since < settle:
            if time.monotonic() > deadline:
                raise DevToolsError("the canvas keeps changing")
            time.sleep(0.05)
            now = self.frames_painted()
            if now != last:
                last, quiet_since = now, time.monotonic()

    def press(self, name, gap=0.08):
        """One key, pressed and released as the page sees it."""
        params = key_event_params(name)
        self.send("Input.dispatchKeyEvent", {"type": "keyDown", **params})
        self.send("Input.dispatchKeyEvent", {"type": "keyUp", **{k: v for k, v in params.items() if k != "text"}})
        time.sleep(gap)

    def type_keys(self, *names, gap=0.08):
        for n in names:
            self.press(n, gap)

    def type_text(self, text, gap=0.08):
        for c in text:
            self.press(c, gap)

    def move_pointer(self, x, y):
        """The mouse moved over the canvas to screen pixel (x, y), wherever the page scaled it to;
        the page point, for a click there."""
        box = self.evaluate("(r => [r.left, r.top, r.width, r.height])"
                            "(document.getElementById('screen').getBoundingClientRect())")
        at = {"x": box[0] + (x + 0.5) * box[2] / 640, "y": box[1] + (y + 0.5) * box[3] / 350}
        self.send("Input.dispatchMouseEvent", {"type": "mouseMoved", **at})
        return at

    def click(self, x, y, button="left"):
        """A click on the canvas at screen pixel (x, y)."""
        at = self.move_pointer(x, y)
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", {"type": kind, "button": button, "clickCount": 1, **at})

    def canvas(self):
        """The canvas as the page reads it back with toDataURL."""
        url = self.evaluate("document.getElementById('screen').toDataURL('image/png')")
        return png_decode(base64.b64decode(url.split(",", 1)[1]))

    def choose_file(self, path):
        """Gives a file on disk to the page's file control, as a user choosing it does."""
        doc = self.send("DOM.getDocument")["root"]["nodeId"]
        node = self.send("DOM.querySelector", {"nodeId": doc, "selector": "#file-input"})["nodeId"]
        if not node:
            raise DevToolsError("the page has no #file-input")
        self.send("DOM.setFileInputFiles", {"files": [os.path.abspath(path)], "nodeId": node})

    def wait_download(self, timeout=30):
        """The path of the next download once it has completed."""
        begin = self.browser.wait_event("Browser.downloadWillBegin", timeout=timeout)
        end = self.browser.wait_event("Browser.downloadProgress",
                                      lambda p: p["guid"] == begin["guid"] and p["state"] != "inProgress",
                                      timeout=timeout)
        if end["state"] != "completed":
            raise DevToolsError("the download of %s was %s" % (begin["suggestedFilename"], end["state"]))
        return os.path.join(self.download_dir, begin["suggestedFilename"])

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
