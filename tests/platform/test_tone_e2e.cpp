// End to end: a program on the virtual PC drives a 1 kHz sine from its own
// timer interrupt; what the machine sounds is written to a WAV file.
#include <gtest/gtest.h>

#include "tests/test_temp.h"

#include "platform/audio/wav.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr double PIT = 1193180.0;
constexpr int DIVISOR = 1193180 / 16000;          // 74: ticks at 16124 Hz
constexpr int TICKS = 16000;
constexpr double TONE_HZ = PIT / DIVISOR / 16;    // 16 ticks per period

std::string render(const char *device)
{
    std::string wav = test_temp_prefix() + "tone_" + device + ".wav";
    std::string cmd = std::string("SONIVEX_CLOCK=fast SONIVEX_AUDIO_OUT=") + wav + " " +
                      SONIVEX_BIN_DIR + "/tone_program " + device;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return wav;
}

WavAudio read(const std::string &path)
{
    WavAudio a;
    std::string error;
    EXPECT_TRUE(wav_read(path.c_str(), a, error)) << error;
    EXPECT_EQ(a.rate, 48000);
    EXPECT_EQ(a.channels, 1);
    return a;
}

// Relative power of frequency f in s[from, to) (Goertzel).
double power_at(const std::vector<int16_t> &s, size_t from, size_t to, double f)
{
    double w = 2 * M_PI * f / 48000, c = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (size_t i = from; i < to; i++) {
        double s0 = s[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / double(to - from);
}

uint8_t sine_sample(int k) { return uint8_t(std::lround(127.5 + 127.0 * std::sin(2 * M_PI * k / 16))); }

TEST(ToneEndToEnd, PrinterPortDacReproducesTheEightBitSignal)
{
    WavAudio a = read(render("lpt"));
    const auto &s = a.samples;
    size_t first = 0;
    while (first < s.size() && s[first] == 0)
        first++;
    size_t last = s.size() - 1;
    while (last > first && s[last] == s[s.size() - 1])
        last--;
    ASSERT_LT(first, s.size());

    // Tick 0 writes 128 (silence), so the sound starts with tick 1; the last
    // change is the program's closing 128 right after tick 15999. So the
    // tone spans 15998 ticks of 74 clocks, to the output frame.
    double expected_frames = (TICKS - 2) * DIVISOR / PIT * 48000;
    EXPECT_NEAR(double(last - first), expected_frames, 2.0);

    // Find tick 0's clock from the frame where the sound starts (frame f
    // shows the level at clock f * 1193180 / 48000), then compare every
    // frame with the ideal held 8-bit signal.
    double best = 1e18;
    int64_t t_first = int64_t(first) * 1193180 / 48000;
    for (int64_t t0 = t_first - 2 * DIVISOR - 4; t0 <= t_first; t0++) {
        double err = 0;
        size_t n = 0;
        for (size_t f = first; f < last; f++) {
            int64_t t = int64_t(f) * 1193180 / 48000;
            int64_t k = (t - t0) / DIVISOR;
            if (t < t0 || k >= TICKS)
                continue;
            double ideal = (sine_sample(int(k % 16)) - 128) * 256.0;
            err += (s[f] - ideal) * (s[f] - ideal);
            n++;
        }
        best = std::min(best, std::sqrt(err / double(n)));
    }
    // One 8-bit step is 256 here; the ideal signal is met within rounding.
    EXPECT_LT(best, 0.5 * 256) << "RMS error against the ideal 8-bit signal";

    double tone = power_at(s, first, last, TONE_HZ);
    EXPECT_GT(tone, 100 * power_at(s, first, last, 700));
    EXPECT_GT(tone, 100 * power_at(s, first, last, 1500));
}

TEST(ToneEndToEnd, PcSpeakerPulseWidthGivesARecognisableTone)
{
    WavAudio a = read(render("speaker"));
    const auto &s = a.samples;
    ASSERT_GT(s.size(), 48000u);
    // Look at the middle of the tone, away from the gate's switching.
    size_t mid = s.size() / 2, from = mid - 12000, to = mid + 12000;
    double tone = power_at(s, from, to, TONE_HZ);
    EXPECT_GT(tone, 0);
    for (double f : {250.0, 500.0, 700.0, 1400.0, 3000.0, 5000.0})
        EXPECT_GT(tone, 20 * power_at(s, from, to, f)) << f << " Hz";
    // The tone lasts about a second of the file.
    double total = double(s.size()) / 48000;
    EXPECT_GT(total, 0.99);
}

} // namespace
