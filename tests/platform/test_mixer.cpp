// The mixer: level changes stamped in virtual time, rendered through the
// audio host into a WAV file and compared with the ideal signal; the
// analogue stages and the AC coupling after the band-limited outputs.
#include <gtest/gtest.h>

#include "tests/sound_analysis.h"
#include "tests/test_temp.h"

#include "platform/audio/analog_stage.h"
#include "platform/audio/audio_host.h"
#include "platform/audio/blep.h"
#include "platform/core/machine.h"
#include "platform/audio/mixer.h"
#include "platform/audio/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Renders through a WAV file with the fast clock, outside any machine:
// unless a test opens it otherwise, the band-limited outputs as they are,
// without the analogue stages and the card's AC coupling after them.
class Mixer : public ::testing::Test {
protected:
    std::string path = test_temp_prefix() + "mixer.wav";

    void SetUp() override { open_output(false, false); }
    void open_output(bool filter, bool coupled)
    {
        machine_power_off();
        machine_config = MachineConfig();
        machine_config.clock = CLOCK_FAST;
        machine_config.audio_out = path;
        machine_config.analog_filter = filter;
        machine_config.ac_coupled = coupled;
        audio_host_open();
        mix_reset();
    }
    void TearDown() override
    {
        audio_host_close();
        mix_reset();
        machine_config = MachineConfig();
        std::remove(path.c_str());
    }
    std::vector<int16_t> output()
    {
        audio_host_close();
        WavAudio a;
        std::string error;
        EXPECT_TRUE(wav_read(path.c_str(), a, error)) << error;
        return a.samples;
    }
};

// Where clock c lies on the frame grid, in frames.
double frame_pos(vclock c) { return double(c) * MIX_RATE / PIT_HZ; }

struct Step {
    vclock when;
    int level;
};

// The held 8-bit level at frame position f, in output units.
int held_at(const std::vector<Step> &steps, double f)
{
    int level = 128;
    for (const Step &s : steps)
        if (frame_pos(s.when) <= f)
            level = s.level;
    return (level - 128) * MIX_DAC_STEP;
}

// The held 8-bit signal integrated over [from, to) frames, in output units.
double staircase_area(const std::vector<Step> &steps, double from, double to)
{
    double area = 0, t = from;
    int level = 128;
    for (const Step &s : steps) {
        double at = frame_pos(s.when);
        if (at > t) {
            double until = std::min(at, to);
            if (until > t)
                area += (level - 128) * double(MIX_DAC_STEP) * (until - t);
            t = std::max(t, until);
        }
        level = s.level;
    }
    if (to > t)
        area += (level - 128) * double(MIX_DAC_STEP) * (to - t);
    return area;
}

// The output is the held signal band-limited to 24 kHz: away from the
// changes every frame is the held 8-bit level exactly, and around them each
// stretch of frames carries the held signal's area, so every step sits at
// its exact clock (one clock off shows as a tenth of a frame times the step).
TEST_F(Mixer, DacLevelsHoldExactlyAndStepsKeepTheirClockAndArea)
{
    std::mt19937 rng(7);
    std::vector<Step> steps;  // as the output should follow them
    int dac = mix_source_new(MIX_DAC, ANALOG_NONE);
    ASSERT_GE(dac, 0);
    vclock t = 3;
    for (int k = 0; k < 600; k++) {
        // Gaps from a clock to many frames; each change stamped at the
        // present, after rendering up to it.
        const vclock gaps[] = {1, 7, 24, 25, 60, 149, 400, 1500};
        t += gaps[rng() % 8];
        // Levels that leave room below clipping for the ringing of steps
        // in quick succession.
        int level = int(64 + rng() % 128);
        mix_render_to(t);
        mix_level(dac, t, level);
        if (k % 50 == 10) {
            // The same instant again: the newest level wins.
            level = int(64 + rng() % 128);
            mix_level(dac, t, level);
        }
        if (k % 50 == 20) {
            // Stamped out of order, before a change not rendered yet.
            int later = int(64 + rng() % 128);
            mix_level(dac, t + 30, later);
            mix_level(dac, t, level);
            steps.push_back({t, level});
            t += 30;
            level = later;
        }
        steps.push_back({t, level});
    }
    vclock end = t + 5000;
    mix_finish(end);
    std::vector<int16_t> out = output();
    // The run ends with every step complete; in the run-on after it the
    // level still held dies away into silence.
    size_t complete = size_t(frame_pos(end)) + BLEP_TAPS;
    ASSERT_GT(out.size(), complete);
    ASSERT_LE(out.size(), complete + 4800);
    EXPECT_LT(std::abs(out.back()), 1);
    out.resize(complete);

    // Frames further than half a step's length from every change are quiet.
    std::vector<bool> quiet(out.size(), true);
    for (const Step &s : steps) {
        double at = frame_pos(s.when);
        for (long f = long(at) - BLEP_TAPS / 2; f <= long(at) + BLEP_TAPS / 2 + 1; f++)
            if (f >= 0 && size_t(f) < out.size())
                quiet[size_t(f)] = false;
    }
    size_t stretches = 0;
    for (size_t f = 0; f < out.size(); f++) {
        if (quiet[f]) {
            ASSERT_EQ(out[f], held_at(steps, double(f))) << "frame " << f;
            continue;
        }
        size_t to = f;
        while (to < out.size() && !quiet[to])
            to++;
        ASSERT_LT(to, out.size());
        double sum = 0;
        for (size_t i = f; i < to; i++)
            sum += out[i];
        int changes = 0;
        for (const Step &s : steps)
            changes += frame_pos(s.when) >= double(f) && frame_pos(s.when) < double(to);
        double want = staircase_area(steps, double(f) - 0.5, double(to) - 0.5);
        ASSERT_NEAR(sum, want, 64.0 * changes + 0.5 * double(to - f) + 8) << "frames " << f << "-" << to;
        stretches++;
        f = to - 1;
    }
    EXPECT_GT(stretches, 50u);
}

TEST_F(Mixer, ChangeStampedInRenderedTimeIsHeardFromTheNextFrame)
{
    int dac = mix_source_new(MIX_DAC, ANALOG_NONE);
    mix_level(dac, 1000, 200);
    mix_render_to(90000);
    uint64_t next = mix_frames_rendered();
    mix_level(dac, 80000, 60);  // its frames are gone: the whole step lands on the next
    mix_finish(100000);
    std::vector<int16_t> out = output();
    ASSERT_GT(out.size(), next + 10);
    for (uint64_t f = next - 10; f < next + 10; f++)
        EXPECT_EQ(out[f], ((f < next ? 200 : 60) - 128) * MIX_DAC_STEP) << "frame " << f;
}

TEST_F(Mixer, SourcesSumAndSaturate)
{
    int a = mix_source_new(MIX_DAC, ANALOG_NONE), b = mix_source_new(MIX_DAC, ANALOG_NONE);
    mix_level(a, 0, 160);
    mix_level(b, 0, 140);
    mix_render_to(1193180 / 1000);  // 1 ms
    mix_level(a, vclock(1193180 / 1000), 255);
    mix_level(b, vclock(1193180 / 1000), 255);
    mix_render_to(2 * 1193180 / 1000);
    mix_level(a, vclock(2 * 1193180 / 1000), 0);
    mix_level(b, vclock(2 * 1193180 / 1000), 0);
    mix_finish(3 * 1193180 / 1000);
    std::vector<int16_t> out = output();
    ASSERT_GE(out.size(), 140u);
    EXPECT_EQ(out[20], (32 + 12) * MIX_DAC_STEP);
    EXPECT_EQ(out[60], 32767);
    EXPECT_EQ(out[110], -32768);
}

TEST_F(Mixer, SpeakerPwmOfASineBecomesThatSine)
{
    // What the speaker model stamps for a 1 kHz sine played at a 74-clock
    // tick: low at each tick, high again after (s >> 2) + 1 clocks.
    int spk = mix_source_new(MIX_SPEAKER, ANALOG_NONE);
    const vclock end = 1193180 / 2;
    for (vclock t = 0; t < end; t += 74) {
        int s = int(std::lround(128 + 127 * std::sin(2 * M_PI * 1000.0 * double(t) / 1193180)));
        mix_level(spk, t, 0);
        mix_level(spk, t + vclock((s >> 2) + 1), 1);
    }
    mix_finish(end);
    std::vector<int16_t> out = output();
    ASSERT_GE(out.size(), 24000u);

    // After the DC blocker has settled (100 ms): 1 kHz dominates everything
    // else, carrier and aliases included, and nothing clips.
    size_t from = 4800, to = 24000;
    double mean = 0, total = 0;
    for (size_t i = from; i < to; i++)
        mean += out[i];
    mean /= double(to - from);
    int peak = 0;
    for (size_t i = from; i < to; i++) {
        total += (out[i] - mean) * (out[i] - mean);
        peak = std::max(peak, std::abs(int(out[i])));
    }
    total /= double(to - from);
    double tone = 2 * tone_power(out, from, to, 1000.0);
    EXPECT_GT(tone, 0.95 * total);
    EXPECT_GT(peak, 3000);
    EXPECT_LT(peak, 32000);
    // The pulse train itself has a second harmonic of 0.7% (the pulses grow
    // from their leading edge); the carrier at 16124 Hz, its sidebands and
    // what aliases down from its harmonics (372 Hz) must be far below that.
    double p1000 = tone_power(out, from, to, 1000.0);
    EXPECT_LT(tone_power(out, from, to, 2000.0), 0.01 * p1000);
    for (double hz : {372.0, 500.0, 5000.0, 8000.0, 14124.0, 15124.0, 16124.0})
        EXPECT_LT(tone_power(out, from, to, hz), 0.0001 * p1000) << hz;
}

TEST_F(Mixer, SilentSpeakerIsSilentAndSwitchingItIsASoftStep)
{
    int idle = mix_source_new(MIX_SPEAKER, ANALOG_NONE);
    int spk = mix_source_new(MIX_SPEAKER, ANALOG_NONE);
    mix_level(idle, 0, 0);
    // Held high from 0.1 s (gate on, no tone), low again from 1.1 s.
    mix_level(spk, 119318, 1);
    mix_level(spk, 1312498, 0);
    mix_finish(3 * 1193180);
    std::vector<int16_t> out = output();
    ASSERT_GE(out.size(), 3u * 48000);
    auto max_abs = [&](size_t from, size_t to) {
        int m = 0;
        for (size_t i = from; i < to; i++)
            m = std::max(m, std::abs(int(out[i])));
        return m;
    };
    // A band-limited step starts a few frames before its time.
    EXPECT_EQ(max_abs(0, 4800 - BLEP_AHEAD), 0);
    // Each switch is one smooth bump that dies away to exact silence within
    // 100 ms.
    for (size_t at : {4800u, 52800u}) {
        EXPECT_GT(max_abs(at, at + 480), 5000);
        EXPECT_LT(max_abs(at, at + 48000), 26000);
        int jump = 0;
        for (size_t i = at; i < at + 48000; i++)
            jump = std::max(jump, std::abs(out[i + 1] - out[i]));
        EXPECT_LT(jump, 12000);
        EXPECT_EQ(max_abs(at + 4800, at + 48000 - BLEP_AHEAD), 0);
    }
    EXPECT_EQ(max_abs(100800, out.size()), 0);
}

// --- The analogue stages -------------------------------------------------

constexpr double FREQS[] = {100, 150, 300, 1000, 2000, 3000, 4000, 4800, 6000, 7000, 8000};
constexpr vclock SEGMENT = PIT_HZ * 3 / 10;  // each tone's stretch
constexpr vclock TICK = 37;                  // 32 kHz updates

// The output of a device kind playing each of FREQS in turn, with or
// without its analogue stage (and the filter setting), with or without the
// card's AC coupling.
class MixerStage : public Mixer {
protected:
    std::vector<int16_t> render_tones(MixKind kind, AnalogOutput analog, bool filter = true,
                                      bool coupled = false)
    {
        open_output(filter, coupled);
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
        return output();
    }
};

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

TEST_F(MixerStage, EachDeviceFollowsItsAnalogueResponse)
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

// A DAC through its stage, beside a quiet output, with and without the
// card's coupling: while the stage works, every frame is exactly the steps'
// sum through the stage's section and the coupling, rounded.
TEST_F(MixerStage, DacFramesAreTheStepsThroughItsStageAndTheCouplingExactly)
{
    constexpr double unit = double(MIX_DAC_STEP) / double(int64_t(1) << BLEP_SHIFT);
    for (bool coupled : {true, false}) {
        SCOPED_TRACE(coupled ? "coupled" : "not coupled");
        open_output(true, coupled);
        int dac = mix_source_new(MIX_DAC, ANALOG_SB20);
        mix_source_new(MIX_DAC, ANALOG_PRINTER_DAC);  // never changes
        std::vector<HeldLevel> levels;
        std::mt19937 rng(3);
        vclock t = 1000;
        for (int k = 0; k < 2000; k++, t += 83) {
            int level = int(40 + rng() % 176);
            mix_level(dac, t, level);
            levels.push_back({t, level});
            mix_render_to(t);
        }
        mix_finish(t);
        std::vector<int16_t> out = output();
        size_t busy = size_t(double(t) * MIX_RATE / PIT_HZ) - BLEP_TAPS;
        ASSERT_GT(out.size(), busy);

        auto b = std::make_unique<Blep>();
        *b = Blep{};
        AnalogStage stage;
        analog_stage_init(stage, ANALOG_SB20);
        StageLocals<1> section(stage);
        AcCoupling coupling;
        size_t k = 0;
        int level = 128;
        for (size_t f = 0; f < busy; f++) {
            auto pos = [](uint64_t c) {
                return uint64_t((static_cast<unsigned __int128>(c) * MIX_RATE * BLEP_UNITS + PIT_HZ / 2) /
                                PIT_HZ);
            };
            while (k < levels.size() && blep_first_frame(pos(levels[k].clock)) <= int64_t(f)) {
                blep_step(*b, pos(levels[k].clock), levels[k].level - level, f);
                level = levels[k++].level;
            }
            double y = section.run(double(blep_take(*b, f)) * unit);
            double frame = double(std::lrint(y));
            long want = std::clamp<long>(std::lrint(coupled ? ac_couple_frame(coupling, frame) : frame),
                                         -32768, 32767);
            ASSERT_EQ(out[f], want) << "frame " << f;
        }
    }
}

TEST_F(MixerStage, ShapesNothingWhenSwitchedOff)
{
    EXPECT_EQ(render_tones(MIX_DAC, ANALOG_SB20, false), render_tones(MIX_DAC, ANALOG_NONE));
    EXPECT_EQ(render_tones(MIX_SPEAKER, ANALOG_PC_SPEAKER, false), render_tones(MIX_SPEAKER, ANALOG_NONE));
}

TEST_F(MixerStage, AcCouplingPassesTheAudibleBand)
{
    std::vector<double> raw = tone_levels(render_tones(MIX_DAC, ANALOG_NONE));
    std::vector<double> coupled = tone_levels(render_tones(MIX_DAC, ANALOG_NONE, true, true));
    for (size_t k = 0; k < std::size(FREQS); k++)
        EXPECT_NEAR(decibels(coupled[k] / raw[k]), 0, 0.05) << FREQS[k] << " Hz";
}

}  // namespace
