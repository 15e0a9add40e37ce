// The Sound Blaster's DMA output as heard: the voice driver's samples at the
// DSP's own even spacing, clean to the 8-bit limit, and an output that does
// not hold on to the level the last sample left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/chips/sound_blaster.h"
#include "platform/core/cpu.h"
#include "platform/core/machine.h"
#include "platform/core/vtime.h"
#include "platform/drivers/voice_driver.h"
#include "tests/platform/pcm_capture.h"
#include "tests/sound_analysis.h"

namespace {

volatile uint16_t status;

uint16_t call(uint16_t fn, uint16_t ax = 0, void *es_di = nullptr)
{
    Regs r;
    r.ax = ax;
    r.bx = fn;
    return ctvoice_call(fn, r, es_di);
}

// One sound-data block at time constant tc, then the terminator.
std::vector<uint8_t> voice_block(uint8_t tc, const std::vector<uint8_t> &samples)
{
    uint32_t len = uint32_t(samples.size()) + 2;
    std::vector<uint8_t> v(samples.size() + 7, 0);
    v[0] = 1;
    v[1] = uint8_t(len);
    v[2] = uint8_t(len >> 8);
    v[3] = uint8_t(len >> 16);
    v[4] = tc;
    std::copy(samples.begin(), samples.end(), v.begin() + 6);
    return v;
}

struct DmaSound : ::testing::Test {
    PcmCapture pcm;

    // A test machine whose sound goes to a file, the driver open and the
    // speaker on; the DAC's output without the card's own filter.
    void SetUp() override
    {
        MachineConfig cfg;
        cfg.analog_filter = false;
        start(cfg);
    }
    void start(const MachineConfig &cfg)
    {
        machine_power_on_for_test(cfg);
        pcm.start("dma_sound.wav");
        call(1, 0x220);
        call(2, 7);
        ASSERT_EQ(call(3), 0);
        ASSERT_EQ(call(5, 0, const_cast<uint16_t *>(&status)), 0);
        call(4, 1);
    }

    // Plays the block to its end; the time it ended, to 0.1 ms.
    vclock play(std::vector<uint8_t> &voice)
    {
        EXPECT_EQ(call(6, 0, voice.data()), 0);
        while (status != 0)
            vtime_advance_to(vtime_now() + PIT_HZ / 10000);
        return vtime_now();
    }
};

// A full-scale 8-bit sine, played at the time constant a rate gives, is
// as clean in the band as 8 bits allow (49.9 dB): samples placed on timer
// clocks instead of the DSP's crystal lose up to 6 dB of it.
TEST_F(DmaSound, SineIsCleanToTheEightBitLimit)
{
    struct Case {
        uint16_t rate;
        double hz;
    } cases[] = {{11025, 1000}, {11025, 997}, {22050, 1000}, {22050, 997}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz at " << c.rate);
        SetUp();
        uint8_t tc = uint8_t(256 - 1000000 / c.rate);
        double dsp_rate = 1000000.0 / (256 - tc);
        std::vector<uint8_t> sine(size_t(dsp_rate * 1.8));
        for (size_t i = 0; i < sine.size(); i++)
            sine[i] = uint8_t(std::clamp(
                std::lround(127.5 + 127.5 * std::sin(2 * M_PI * c.hz * double(i) / dsp_rate)), 0L, 255L));
        std::vector<uint8_t> voice = voice_block(tc, sine);
        play(voice);
        std::vector<int16_t> out = pcm.stop();
        const size_t n = 65536, from = MIX_RATE / 5;
        ASSERT_GE(out.size(), from + n);
        Spectrum s = spectrum_of(out.data() + from, n, MIX_RATE);
        // Full scale, within what the window reads between two bins.
        EXPECT_NEAR(decibels(power_near(s, c.hz)), 20 * std::log10(127.5 * MIX_DAC_STEP / 32768.0), 1.0);
        EXPECT_GE(band_snr_db(s, 20, dsp_rate / 2), 49.0);
    }
}

// Each sample reaches the DAC at its exact time on the DSP's crystal, in
// general between two timer clocks: the output is, frame for frame, the
// band-limited staircase of those times. A sample put on the clock before
// it would be off by up to a 25th of a frame: hundreds at these steps.
TEST_F(DmaSound, SamplesStepAtTheirExactTimes)
{
    MachineConfig cfg;
    cfg.analog_filter = false;
    cfg.ac_coupled = false;
    start(cfg);
    std::vector<uint8_t> samples(2000);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = uint8_t(i % 2 ? 40 + i * 7 % 50 : 170 + i * 11 % 60);
    std::vector<uint8_t> voice = voice_block(166, samples);  // 90 us apart
    vclock t0 = vtime_now();
    play(voice);
    vtime_advance_to(vtime_now() + PIT_HZ / 100);
    std::vector<int16_t> out = pcm.stop();

    // Sample i at t0 + 90 i us, in 1 / BLEP_UNITS frames to the nearest.
    auto pos = [&](size_t i) {
        using u128 = unsigned __int128;
        u128 num = (u128(t0) * 1000000 + u128(i) * 90 * PIT_HZ) * MIX_RATE * BLEP_UNITS;
        u128 den = u128(PIT_HZ) * 1000000;
        return uint64_t((num + den / 2) / den);
    };
    auto b = std::make_unique<Blep>();
    *b = Blep{};
    size_t k = 0;
    int level = 128, worst = 0;
    for (uint64_t f = 0; f < pcm.first + out.size(); f++) {
        while (k < samples.size() && blep_first_frame(pos(k)) <= int64_t(f)) {
            blep_step(*b, pos(k), samples[k] - level, f);
            level = samples[k++];
        }
        int64_t v = blep_take(*b, f) * MIX_DAC_STEP;
        int ideal = int((v + (int64_t(1) << (BLEP_SHIFT - 1))) >> BLEP_SHIFT);
        if (f >= pcm.first)
            worst = std::max(worst, std::abs(out[f - pcm.first] - ideal));
    }
    EXPECT_EQ(k, samples.size());
    EXPECT_LE(worst, 2);
}

// The DAC keeps the last sample's level when the transfer ends, but the
// output is AC-coupled: it fades to silence well within a second.
TEST_F(DmaSound, LevelLeftAfterPlaybackFadesToSilence)
{
    std::vector<uint8_t> low(200, 104);  // 24 steps below silence, 20 ms
    std::vector<uint8_t> voice = voice_block(156, low);
    vclock end = play(voice);
    EXPECT_EQ(blaster_output_level(), 104) << "the DAC holds the level";
    vtime_advance_to(end + PIT_HZ + PIT_HZ / 100);
    std::vector<int16_t> out = pcm.stop();
    size_t at_end = size_t(pcm.position(end));
    ASSERT_GT(out.size(), at_end + MIX_RATE - 10);
    EXPECT_LT(out[at_end - 10], -2000) << "the level sounded while it was played";
    int late = 0;
    for (size_t f = at_end + MIX_RATE / 2; f < at_end + MIX_RATE - 10; f++)
        late = std::max(late, std::abs(int(out[f])));
    EXPECT_LT(late, 8) << "half a second to a second after the end";
    EXPECT_EQ(std::abs(out[at_end + MIX_RATE - 10]), 0);
}

}  // namespace
