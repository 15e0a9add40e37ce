// The mixer: level changes stamped in virtual time, rendered through the
// audio host into a WAV file and compared with the ideal signal.
#include <gtest/gtest.h>

#include "tests/test_temp.h"

#include "platform/audio/audio_host.h"
#include "platform/core/machine.h"
#include "platform/audio/mixer.h"
#include "platform/audio/wav.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Renders through a WAV file with the fast clock, outside any machine.
class Mixer : public ::testing::Test {
protected:
    std::string path = test_temp_prefix() + "mixer.wav";

    void SetUp() override
    {
        machine_power_off();
        machine_config = MachineConfig();
        machine_config.clock = CLOCK_FAST;
        machine_config.audio_out = path;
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

// Frame f lies at clock f * 1193180 / 48000: every 2400 frames exactly on
// clock 59659 * k, in between on fractions of a clock.
constexpr vclock CLOCKS_PER_2400 = 59659;

TEST_F(Mixer, DacLevelsLandOnTheFrameGridExactly)
{
    struct Step {
        vclock when;
        int level;
    };
    // Changes just before, on and just after frame times, a late one (stamped
    // before what was rendered already), and values at both extremes.
    const Step steps[] = {
        {0, 200},     {25, 0},      {49, 255},    {50, 7},
        {59658, 10},  {59659, 20},  {59660, 30},  {59700, 30},
        {70000, 129}, {70001, 127}, {70002, 128}, {100000, 1},
    };
    int dac = mix_source_new(MIX_DAC);
    ASSERT_GE(dac, 0);
    for (const Step &s : steps)
        mix_level(dac, s.when, s.level);
    mix_render_to(CLOCKS_PER_2400 - 1);
    EXPECT_EQ(mix_frames_rendered(), 2399u);
    mix_render_to(CLOCKS_PER_2400);
    EXPECT_EQ(mix_frames_rendered(), 2400u);
    mix_render_to(90000);
    uint64_t late_frame = mix_frames_rendered();
    mix_level(dac, 80000, 60);   // time already rendered: heard from the next frame
    mix_render_to(2 * CLOCKS_PER_2400);
    EXPECT_EQ(mix_frames_rendered(), 4800u);

    std::vector<int16_t> out = output();
    ASSERT_EQ(out.size(), 4800u);
    for (uint64_t f = 0; f < out.size(); f++) {
        // The level in force at the frame's time: the last change at or before it.
        int level = 128;
        for (const Step &s : steps)
            if (s.when * 48000 <= f * 1193180)
                level = s.level;
        if (f >= late_frame)
            level = f * 1193180 >= 100000ull * 48000 ? 1 : 60;
        ASSERT_EQ(out[f], (level - 128) * 256) << "frame " << f;
    }
    EXPECT_EQ(out[2400], (20 - 128) * 256);   // the change exactly on frame 2400
    EXPECT_EQ(out[2401], (30 - 128) * 256);
}

TEST_F(Mixer, EightBitSamplesAtATickRateComeOutExactly)
{
    // A printer-port DAC fed from an 8 kHz timer tick (149 clocks).
    int dac = mix_source_new(MIX_DAC);
    for (int k = 0; k < 2000; k++)
        mix_level(dac, vclock(k) * 149, (k * 37) & 255);
    mix_render_to(2000 * 149);
    std::vector<int16_t> out = output();
    ASSERT_EQ(out.size(), uint64_t(2000) * 149 * 48000 / 1193180);
    for (size_t f = 0; f < out.size(); f++) {
        uint64_t k = f * 1193180 / (149 * 48000);   // the tick in force
        ASSERT_EQ(wav_sample_u8(out[f]), (k * 37) & 255) << "frame " << f;
    }
}

TEST_F(Mixer, SourcesSumAndSaturate)
{
    int a = mix_source_new(MIX_DAC), b = mix_source_new(MIX_DAC);
    mix_level(a, 0, 160);
    mix_level(b, 0, 140);
    mix_render_to(1193180 / 1000);   // 1 ms
    mix_level(a, vclock(1193180 / 1000), 255);
    mix_level(b, vclock(1193180 / 1000), 255);
    mix_render_to(2 * 1193180 / 1000);
    mix_level(a, vclock(2 * 1193180 / 1000), 0);
    mix_level(b, vclock(2 * 1193180 / 1000), 0);
    mix_render_to(3 * 1193180 / 1000);
    std::vector<int16_t> out = output();
    ASSERT_GE(out.size(), 140u);
    EXPECT_EQ(out[10], (32 + 12) * 256);
    EXPECT_EQ(out[60], 32767);
    EXPECT_EQ(out[110], -32768);
}

// Relative power of frequency hz in s[from, to) (Goertzel).
double power_at(const std::vector<int16_t> &s, size_t from, size_t to, double hz)
{
    double w = 2 * M_PI * hz / MIX_RATE, c = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (size_t i = from; i < to; i++) {
        double s0 = s[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / double(to - from);
}

TEST_F(Mixer, SpeakerPwmOfASineBecomesThatSine)
{
    // What the speaker model stamps for a 1 kHz sine played at a 74-clock
    // tick: low at each tick, high again after (s >> 2) + 1 clocks.
    int spk = mix_source_new(MIX_SPEAKER);
    const vclock end = 1193180 / 2;
    for (vclock t = 0; t < end; t += 74) {
        int s = int(std::lround(128 + 127 * std::sin(2 * M_PI * 1000.0 * double(t) / 1193180)));
        mix_level(spk, t, 0);
        mix_level(spk, t + vclock((s >> 2) + 1), 1);
    }
    mix_render_to(end);
    std::vector<int16_t> out = output();
    ASSERT_EQ(out.size(), 24000u);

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
    double tone = 2 * power_at(out, from, to, 1000.0) / double(to - from);
    EXPECT_GT(tone, 0.95 * total);
    EXPECT_GT(peak, 3000);
    EXPECT_LT(peak, 32000);
    // The pulse train itself has a second harmonic of 0.7% (the pulses grow
    // from their leading edge); the carrier at 16124 Hz, its sidebands and
    // what aliases down from its harmonics (372 Hz) must be far below that.
    double p1000 = power_at(out, from, to, 1000.0);
    EXPECT_LT(power_at(out, from, to, 2000.0), 0.01 * p1000);
    for (double hz : {372.0, 500.0, 5000.0, 8000.0, 14124.0, 15124.0, 16124.0})
        EXPECT_LT(power_at(out, from, to, hz), 0.0001 * p1000) << hz;
}

TEST_F(Mixer, SilentSpeakerIsSilentAndSwitchingItIsASoftStep)
{
    int idle = mix_source_new(MIX_SPEAKER);
    int spk = mix_source_new(MIX_SPEAKER);
    mix_level(idle, 0, 0);
    // Held high from 0.1 s (gate on, no tone), low again from 1.1 s.
    mix_level(spk, 119318, 1);
    mix_level(spk, 1312498, 0);
    mix_render_to(3 * 1193180);
    std::vector<int16_t> out = output();
    ASSERT_EQ(out.size(), 3u * 48000);
    auto max_abs = [&](size_t from, size_t to) {
        int m = 0;
        for (size_t i = from; i < to; i++)
            m = std::max(m, std::abs(int(out[i])));
        return m;
    };
    EXPECT_EQ(max_abs(0, 4800), 0);
    // Each switch is one smooth bump that dies away to exact silence.
    for (size_t at : {4800u, 52800u}) {
        EXPECT_GT(max_abs(at, at + 480), 5000);
        EXPECT_LT(max_abs(at, at + 48000), 26000);
        int jump = 0;
        for (size_t i = at; i < at + 48000; i++)
            jump = std::max(jump, std::abs(out[i + 1] - out[i]));
        EXPECT_LT(jump, 12000);
        EXPECT_EQ(max_abs(at + 24000, at + 48000), 0);
    }
    EXPECT_EQ(max_abs(100800, out.size()), 0);
}

}  // namespace
