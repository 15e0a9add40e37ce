"""Takes the user guide's picture of the web version: the page served from
build-web in headless Chromium, a swept tone opened through its file
control, as Chromium shows the page (docs/guide/web.png). Run from the source folder after
./build.sh web:
    python3 docs/guide/web_shot.py [build-web]
"""

import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "web"))
import devtools  # noqa: E402

web_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "build-web")
with tempfile.TemporaryDirectory() as scratch, devtools.WebPage(web_dir) as page:
    demo = os.path.join(scratch, "demo.voc")
    subprocess.run(["sox", "-n", "-r", "11025", "-b", "8", "-e", "unsigned-integer", "-c", "1", demo,
                    "synth", "1.5", "sine", "150-900", "vol", "0.8", "fade", "0.05", "1.5", "0.3"], check=True)
    page.send("Emulation.setDeviceMetricsOverride", {"width": 720, "height": 528, "deviceScaleFactor": 1,
                                                     "mobile": False})
    page.wait_ready()
    before = page.frames_painted()
    page.choose_file(demo)
    page.wait_painted(before, settle=0.5)
    before = page.frames_painted()
    page.move_pointer(560, 300)  # the pointer out of the way, on the grey
    page.wait_painted(before)
    page.screenshot(os.path.join(here, "web.png"))
