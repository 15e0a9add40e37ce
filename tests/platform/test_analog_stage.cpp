// The analogue output stages: the same tones rendered with and without a
// device's stage differ by that stage's analogue Butterworth response, and
// the AC coupling passes the audible band untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/audio/analog_stage.h"
#include "platform/audio/audio_host.h"
#include "platform/audio/mixer.h"
#include "platform/audio/wav.h"
#include "platform/core/machine.h"
#include "tests/sound_analysis.h"
#include "tests/test_temp.h"

namespace {

constexpr double FREQS[] = {100, 150, 300, 1000, 2000, 3000, 4000, 4800, 6000, 7000, 8000};
constexpr vclock SEGMENT = PIT_HZ * 3 / 10;   // each tone's stretch
constexpr vclock TICK = 37;                   // 32 kHz updates

// The output of a device kind playing each of FREQS in turn, with or
// without its analogue stage (and the filter setting), with or without the
// card's AC coupling.
std::vector<int16_t> render_tones(MixKind kind, AnalogOutput analog, bool filter = true,
                                  bool coupled = false)
{
    std::string path = test_temp_prefix() + "analog_stage.wav";
    machine_power_off();
    machine_config = MachineConfig();
    machine_config.clock = CLOCK_FAST;
    machine_config.audio_out = path;
    machine_config.analog_filter = filter;
    machine_config.ac_coupled = coupled;
    audio_host_open();
    mix_reset();
    int src = mix_source_new(kind, analog);
    vclock t = 0;
    for (double hz : FREQS) {
        for (vclock end = t + SEGMENT; t < end; t += TICK) {
            double v = std::sin(2 * M_PI * hz * double(t) / PIT_HZ);
            if (kind == MIX_SPEAKER) {
                // A pulse as long as the level, as the timer's one-shot gives it.
                mix_level(src, t, 0);
                mix_level(src, t + vclock(std::lround(16 + 14 * v)), 1);
            } else {
                mix_level(src, t, int(std::lround(128 + 100 * v)));
            }
            mix_render_to(t);
        }
    }
    mix_finish(t);
    audio_host_close();
    mix_reset();
    machine_config = MachineConfig();
    WavAudio a;
    std::string error;
    EXPECT_TRUE(wav_read(path.c_str(), a, error)) << error;
    std::remove(path.c_str());
    return a.samples;
}

// Each tone's strength over the settled part of its stretch.
std::vector<double> tone_levels(const std::vector<int16_t> &out)
{
    std::vector<double> p;
    size_t per = size_t(SEGMENT * MIX_RATE / PIT_HZ);
    for (size_t k = 0; k < std::size(FREQS); k++) {
        size_t from = k * per + per / 3, to = (k + 1) * per - 100;
        EXPECT_LT(to, out.size());
        p.push_back(tone_power(out, from, to, FREQS[k]));
    }
    return p;
}

double butterworth_db(double hz, double low_pass, int low_order, double high_pass, int high_order)
{
    double g = 1;
    if (low_pass > 0)
        g /= 1 + std::pow(hz / low_pass, 2 * low_order);
    if (high_pass > 0)
        g /= 1 + std::pow(high_pass / hz, 2 * high_order);
    return 10 * std::log10(g);
}

TEST(AnalogStage, EachDeviceFollowsItsAnalogueResponse)
{
    struct Case {
        const char *name;
        MixKind kind;
        AnalogOutput analog;
        double low_pass, high_pass;
        int high_order;
    } cases[] = {
        {"PC speaker", MIX_SPEAKER, ANALOG_PC_SPEAKER, 4800, 120, 3},
        {"printer-port DAC", MIX_DAC, ANALOG_PRINTER_DAC, 9000, 0, 0},
        {"Sound Blaster 2.0", MIX_DAC, ANALOG_SB20, 4800, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> off = tone_levels(render_tones(c.kind, ANALOG_NONE));
        std::vector<double> on = tone_levels(render_tones(c.kind, c.analog));
        for (size_t k = 0; k < std::size(FREQS); k++) {
            double want = butterworth_db(FREQS[k], c.low_pass, 2, c.high_pass, c.high_order);
            EXPECT_NEAR(decibels(on[k] / off[k]), want, 0.5) << FREQS[k] << " Hz";
        }
    }
}

TEST(AnalogStage, ShapesNothingWhenSwitchedOff)
{
    EXPECT_EQ(render_tones(MIX_DAC, ANALOG_SB20, false), render_tones(MIX_DAC, ANALOG_NONE));
    EXPECT_EQ(render_tones(MIX_SPEAKER, ANALOG_PC_SPEAKER, false),
              render_tones(MIX_SPEAKER, ANALOG_NONE));
}

TEST(AnalogStage, AcCouplingPassesTheAudibleBand)
{
    std::vector<double> raw = tone_levels(render_tones(MIX_DAC, ANALOG_NONE));
    std::vector<double> coupled = tone_levels(render_tones(MIX_DAC, ANALOG_NONE, true, true));
    for (size_t k = 0; k < std::size(FREQS); k++)
        EXPECT_NEAR(decibels(coupled[k] / raw[k]), 0, 0.05) << FREQS[k] << " Hz";
}

}  // namespace
