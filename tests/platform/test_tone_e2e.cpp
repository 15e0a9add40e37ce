// End to end: a program on the virtual PC drives a 1 kHz sine from its own
// timer interrupt; what the machine sounds is written to a WAV file.
#include <gtest/gtest.h>

#include "tests/sound_analysis.h"
#include "tests/test_temp.h"

#include "platform/audio/mixer.h"
#include "platform/audio/wav.h"

#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>

namespace {

constexpr double PIT = 1193180.0;
constexpr int DIVISOR = 1193180 / 16000;  // 74: ticks at 16124 Hz
constexpr int TICKS = 16000;
constexpr double TONE_HZ = PIT / DIVISOR / 16;  // 16 ticks per period

// The tests hold the sound against the tick model: no analogue stage unless
// asked for.
std::string render(const char *device, const char *filter = "off")
{
    std::string wav = test_temp_prefix() + "tone_" + device + "_" + filter + ".wav";
    std::string cmd = std::string("SONIVEX_CLOCK=fast SONIVEX_FILTER=") + filter +
                      " SONIVEX_AUDIO_OUT=" + wav + " " + SONIVEX_BIN_DIR + "/tone_program " + device;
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

uint8_t sine_sample(int k) { return uint8_t(std::lround(127.5 + 127.0 * std::sin(2 * M_PI * k / 16))); }

// The held 8-bit sine (one period of 16 ticks) band-limited to 24 kHz: its
// Fourier series up to the last harmonic below 24 kHz. at(t) is its value at
// clock t after tick 0.
struct IdealTone {
    static constexpr int PERIOD = 16 * DIVISOR;  // clocks
    static constexpr int HARMONICS = int(24000 / (PIT / PERIOD));
    std::complex<double> c[HARMONICS + 1];

    IdealTone()
    {
        for (int k = 0; k <= HARMONICS; k++) {
            c[k] = 0;
            for (int i = 0; i < 16; i++) {
                double level = (sine_sample(i) - 128) * double(MIX_DAC_STEP);
                if (k == 0) {
                    c[k] += level / 16;
                    continue;
                }
                // The level's share: its stretch of the period integrated.
                double w = 2 * M_PI * k / PERIOD;
                c[k] += level *
                        (std::polar(1.0, -w * i * DIVISOR) - std::polar(1.0, -w * (i + 1) * DIVISOR)) /
                        std::complex<double>(0, w * PERIOD);
            }
        }
    }
    // The card's input is AC-coupled: its steady output has no DC.
    double at(double t) const
    {
        double y = 0;
        std::complex<double> turn = std::polar(1.0, 2 * M_PI * t / PERIOD), e = turn;
        for (int k = 1; k <= HARMONICS; k++, e *= turn)
            y += 2 * (c[k] * e).real();
        return y;
    }
};

TEST(ToneEndToEnd, PrinterPortDacReproducesTheEightBitSignal)
{
    WavAudio a = read(render("lpt"));
    const auto &s = a.samples;

    // Tick 0 writes 128 (silence), so the sound starts with tick 1's step;
    // the last is the program's closing 128 right after tick 15999. A
    // band-limited step crosses half its height at its own time, so the
    // tone spans 15998 ticks of 74 clocks between those crossings.
    double first = first_crossing(s, (sine_sample(1) - 128) * MIX_DAC_STEP / 2.0);
    double last = last_crossing(s, (sine_sample(15) - 128) * MIX_DAC_STEP / 2.0);
    ASSERT_GT(first, 0);
    ASSERT_GT(last, first);
    double expected_frames = (TICKS - 2) * DIVISOR / PIT * 48000;
    EXPECT_NEAR(last - first, expected_frames, 2.0);

    // Find tick 0's clock near where the sound starts, then compare every
    // frame of the steady tone with the ideal band-limited 8-bit signal.
    static const IdealTone ideal;
    double tick1 = first * PIT / 48000;
    size_t from = size_t(first) + 64, to = size_t(last) - 64;
    auto rms = [&](double t0, size_t stride) {
        double err = 0;
        size_t n = 0;
        for (size_t f = from; f < to; f += stride, n++) {
            double e = s[f] - ideal.at(double(f) * PIT / 48000 - t0);
            err += e * e;
        }
        return std::sqrt(err / double(n));
    };
    double best_t0 = 0, best = 1e18;
    for (double t0 = std::round(tick1) - DIVISOR - 8; t0 <= std::round(tick1) - DIVISOR + 8; t0++) {
        double e = rms(t0, 37);
        if (e < best) {
            best = e;
            best_t0 = t0;
        }
    }
    // The ideal signal is met within rounding of the 8-bit steps.
    EXPECT_LT(rms(best_t0, 1), 0.5 * MIX_DAC_STEP) << "RMS error against the ideal band-limited signal";

    size_t a0 = size_t(first), a1 = size_t(last);
    double tone = tone_power(s, a0, a1, TONE_HZ);
    EXPECT_GT(tone, 100 * tone_power(s, a0, a1, 700));
    EXPECT_GT(tone, 100 * tone_power(s, a0, a1, 1500));
}

// With SONIVEX_FILTER=on the printer-port DAC sounds through its 9 kHz
// output filter: the staircase's first image (the tick rate less the tone)
// comes down by the analogue filter's 9.5 dB there, the tone stays.
TEST(ToneEndToEnd, FilterSettingShapesWhatTheDacSounds)
{
    WavAudio off = read(render("lpt", "off")), on = read(render("lpt", "on"));
    ASSERT_EQ(off.samples.size(), on.samples.size());
    size_t mid = off.samples.size() / 2, from = mid - 12000, to = mid + 12000;
    double image = PIT / DIVISOR - TONE_HZ;
    auto gain_db = [&](double hz) {
        return decibels(tone_power(on.samples, from, to, hz) / tone_power(off.samples, from, to, hz));
    };
    EXPECT_NEAR(gain_db(TONE_HZ), 0, 0.1);
    EXPECT_NEAR(gain_db(image), -10 * std::log10(1 + std::pow(image / 9000, 4)), 0.5);
}

TEST(ToneEndToEnd, PcSpeakerPulseWidthGivesARecognisableTone)
{
    WavAudio a = read(render("speaker"));
    const auto &s = a.samples;
    ASSERT_GT(s.size(), 48000u);
    // Look at the middle of the tone, away from the gate's switching.
    size_t mid = s.size() / 2, from = mid - 12000, to = mid + 12000;
    double tone = tone_power(s, from, to, TONE_HZ);
    EXPECT_GT(tone, 0);
    for (double f : {250.0, 500.0, 700.0, 1400.0, 3000.0, 5000.0})
        EXPECT_GT(tone, 20 * tone_power(s, from, to, f)) << f << " Hz";
    // The tone lasts about a second of the file.
    double total = double(s.size()) / 48000;
    EXPECT_GT(total, 0.99);
}

}  // namespace
