"""Files in and out of the page: a voice file given to the file control
shows its waveform as the native editor shows it, and every Save As offers
a download of exactly the bytes the native editor writes for the same
keys."""

import os
import unittest

from web_fixture import ENTER, WebTest, native_screen, run_native, voice_file


class Files(WebTest):
    def setUp(self):
        super().setUp()
        # A ramp that wraps: a waveform of many edges, and bytes of every value.
        self.sound = os.path.join(self.dir, "ramp.voc")
        voice_file(self.sound, [(i * 3) & 255 for i in range(5000)], 166)  # 11111 Hz

    def open_on_page(self):
        before = self.page.frames_painted()
        self.page.choose_file(self.sound)
        self.page.wait_painted(before, settle=0.5)

    def test_voice_file_from_the_file_control_shows_its_waveform(self):
        first = self.page.canvas()
        self.open_on_page()
        shown = self.page.canvas()
        self.assertNotEqual(shown.rgb, first.rgb, "the sound replaces the first screen")
        self.assertSameScreen(shown, native_screen(self.dir, args=["ramp.voc"]), "the loaded sound")

    def test_every_save_downloads_the_native_bytes(self):
        saves = (("w", "out.raw"), ("v", "out.voc"), ("a", "out.wav"), ("8", "out.8svx"))
        keys = [k for key, name in saves for k in ("f", key, *name, ENTER)]
        native = os.path.join(self.dir, "native")
        os.mkdir(native)
        voice_file(os.path.join(native, "ramp.voc"), [(i * 3) & 255 for i in range(5000)], 166)
        run_native(native, ["ramp.voc"], keys + ["f", "x", "y"])
        for _, name in saves:
            self.assertTrue(os.path.isfile(os.path.join(native, name)), "the native editor saved no " + name)

        self.open_on_page()
        for key, name in saves:
            with self.subTest(name):
                self.web_keys(["f", key, *name])
                self.page.press("Enter")
                downloaded = self.page.wait_download()
                self.assertEqual(os.path.basename(downloaded), name)
                with open(os.path.join(native, name), "rb") as f:
                    expected = f.read()
                with open(downloaded, "rb") as f:
                    self.assertSameBytes(f.read(), expected, name)
        offered = self.page.evaluate("window.sonivex.downloads")
        self.assertEqual([(d["name"], d["size"]) for d in offered],
                         [(name, os.path.getsize(os.path.join(native, name))) for _, name in saves])


if __name__ == "__main__":
    unittest.main(verbosity=2)
