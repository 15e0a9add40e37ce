"""Sound reaches the page's Web Audio graph: a sine opened through the file
control and played with Space arrives at the analyser at its frequency."""

import math
import os
import time
import unittest

from web_fixture import WebTest, sine_samples, voice_file

TONE = 500.0  # Hz


def zero_crossing_frequency(samples, rate):
    """The frequency from the rising crossings of the mean, with hysteresis
    so that noise on a crossing counts once; None when too few."""
    mean = sum(samples) / len(samples)
    peak = max(abs(s - mean) for s in samples)
    low, high = mean - peak / 4, mean + peak / 4
    rises, armed = [], False
    for i, s in enumerate(samples):
        if s < low:
            armed = True
        elif armed and s > high:
            rises.append(i)
            armed = False
    if len(rises) < 3:
        return None
    return (len(rises) - 1) * rate / (rises[-1] - rises[0])


def rms(samples):
    mean = sum(samples) / len(samples)
    return math.sqrt(sum((s - mean) ** 2 for s in samples) / len(samples))


# The last samples that reached the graph: the page's tap, or the analyser's window.
READ_SAMPLES = """(() => {
    const audio = window.sonivex.audio;
    if (audio.tap) return Array.from(audio.tap(%d));
    const a = audio.analyser;
    a.fftSize = 32768;
    const buffer = new Float32Array(a.fftSize);
    a.getFloatTimeDomainData(buffer);
    return Array.from(buffer);
})()"""


class Sound(WebTest):
    def test_a_played_tone_reaches_web_audio_at_its_frequency(self):
        path = os.path.join(self.dir, "tone.voc")
        voice_file(path, sine_samples(TONE, 1000000 / 90, 4.0), 166)  # 11111 Hz, 4 s
        before = self.page.frames_painted()
        self.page.choose_file(path)
        self.page.wait_painted(before, settle=0.5)
        rate = self.page.evaluate("window.sonivex.audio.context.sampleRate")
        self.assertEqual(rate, 48000)
        quiet = self.page.evaluate(READ_SAMPLES % 16384)

        self.page.press("Space")  # the first key: audio starts, and the sound plays
        self.page.wait_for("window.sonivex.audio.context.state === 'running'", 10, "the audio to start")
        played = self.page.evaluate("window.sonivex.framesPlayed()")
        time.sleep(1.0)
        samples = self.page.evaluate(READ_SAMPLES % 16384)
        self.assertGreater(self.page.evaluate("window.sonivex.framesPlayed()") - played, 24000,
                           "the card's position moves while the sound plays")
        self.assertLess(rms(quiet), 0.001, "silence before the sound plays")
        level = rms(samples)
        self.assertGreater(level, 0.02, "the tone is heard")
        frequency = zero_crossing_frequency(samples, rate)
        self.assertIsNotNone(frequency, "a tone, not a click")
        self.assertAlmostEqual(frequency, TONE, delta=TONE * 0.03, msg="the tone's frequency (level %.3f)" % level)


if __name__ == "__main__":
    unittest.main(verbosity=2)
