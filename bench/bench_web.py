"""The measurements of bench_web.sh (which see); run through it."""

import os
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import devtools  # noqa: E402

IDLE_SECONDS = 10
RELOADS = 7

# performance.now() counts from the navigation's start. The page says it is
# ready once its first screen has stood unchanged for a while: the screen
# was there at the last canvas update before that, seen within a
# millisecond or so.
READY_WATCH = """let paintedAt = 0, painted = 0;
const readyWatch = setInterval(() => {
    const s = window.sonivex;
    if (!s) return;
    if (s.framesPainted !== painted) {
        painted = s.framesPainted;
        paintedAt = performance.now();
    }
    if (s.ready) {
        window.loadTimes = [paintedAt, performance.now()];
        clearInterval(readyWatch);
    }
}, 1);"""


def load_ms(page):
    """(first screen painted, page ready) in ms from the navigation's start."""
    page.wait_ready()
    return page.wait_for("window.loadTimes", 10)


def page_cpu(page):
    """(the page's renderer process, its main thread's tasks, all of Chromium) in CPU seconds."""
    metrics = {m["name"]: m["value"] for m in page.send("Performance.getMetrics")["metrics"]}
    everything = sum(p["cpuTime"] for p in page.browser.send("SystemInfo.getProcessInfo")["processInfo"])
    return metrics["ProcessTime"], metrics["TaskDuration"], everything


def idle(page, label):
    time.sleep(2)
    a, t0 = page_cpu(page), time.monotonic()
    time.sleep(IDLE_SECONDS)
    b, t1 = page_cpu(page), time.monotonic()
    share = [100 * (y - x) / (t1 - t0) for x, y in zip(a, b)]
    print("  %-34s renderer %5.2f %%, its main thread's tasks %5.2f %%, all of Chromium %5.2f %% of a core"
          % (label, *share))


def native_idle(bin_dir):
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen")
    proc = subprocess.Popen([os.path.join(bin_dir, "sonivex")], env=env, stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        def ticks():
            with open("/proc/%d/stat" % proc.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])
        time.sleep(2)
        a, t0 = ticks(), time.monotonic()
        time.sleep(IDLE_SECONDS)
        b, t1 = ticks(), time.monotonic()
        print("  %-34s %5.2f %% of a core" % ("native editor, idle (offscreen)",
                                              100 * (b - a) / os.sysconf("SC_CLK_TCK") / (t1 - t0)))
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def main():
    bin_dir, web_dir = sys.argv[1], sys.argv[2]
    with devtools.WebPage(web_dir) as page:
        page.send("Page.addScriptToEvaluateOnNewDocument", {"source": READY_WATCH})
        page.send("Performance.enable")
        cold = load_ms(page)
        warm = [load_ms(page) for _ in range(RELOADS)]
        print("== from navigation to the first screen (and to sonivex.ready, once it has stood)")
        for i, what in enumerate(("first screen", "ready")):
            times = sorted(w[i] for w in warm)
            print("  %-12s cold %4.0f ms; %d reloads: median %4.0f ms (%s)" % (
                what, cold[i], RELOADS, statistics.median(times), " ".join("%.0f" % t for t in times)))
        print("== idle CPU over %d s" % IDLE_SECONDS)
        idle(page, "web editor, before the first key")
        page.press("Escape")
        page.wait_for("window.sonivex.audio.context.state === 'running'", 10, "the audio to start")
        idle(page, "web editor, audio running")
    native_idle(bin_dir)


if __name__ == "__main__":
    main()
