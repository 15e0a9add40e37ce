"""Files in and out of the page: a voice file given to the file control
shows its waveform as the native editor shows it, and every Save As offers
a download of exactly the bytes the native editor writes for the same
keys."""

import os
import struct
import subprocess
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

    def test_a_format_the_page_cannot_read_is_refused_not_opened_raw(self):
        # The browser has no libsndfile: a FLAC file gets the format message a
        # damaged WAV file of the same name gets, not a waveform of its bytes.
        flac = os.path.join(self.dir, "tone.flac")
        subprocess.run(["sox", "-n", "-r", "11025", "-b", "16", flac, "synth", "0.3", "sine", "440"], check=True)
        first = self.page.canvas()
        before = self.page.frames_painted()
        self.page.choose_file(flac)
        self.page.wait_painted(before, settle=0.5)
        refused = self.page.canvas()
        self.assertNotEqual(refused.rgb, first.rgb, "the page says something about the file")

        self.page.navigate()  # a fresh page: the same state as the first time
        self.page.wait_ready()
        with open(flac, "wb") as f:
            # A WAV file of a coding nobody here reads (0x55): the format message.
            f.write(b"RIFF" + struct.pack("<I", 40) + b"WAVEfmt " +
                    struct.pack("<IHHIIHH", 16, 0x55, 1, 11025, 11025, 1, 8) + b"data" + struct.pack("<I", 4) + bytes(4))
        before = self.page.frames_painted()
        self.page.choose_file(flac)
        self.page.wait_painted(before, settle=0.5)
        self.assertSameScreen(refused, self.page.canvas(), "the format message")


if __name__ == "__main__":
    unittest.main(verbosity=2)
