// A sweep made by sox, recorded through the recording source by the DSP's
// direct input and by the voice driver's DMA input, held against the file
// resampled at the rate the card really sampled at.
#include <gtest/gtest.h>

#include "sound_fixture.h"
#include "tests/test_temp.h"
#include "tests/tone_compare.h"
#include "sound/ct_voice.h"
#include "sound/record_direct.h"
#include "sound/sb_dsp.h"
#include "platform/audio/wav.h"
#include "platform/core/cpu.h"
#include "platform/core/vtime.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

class RecordTone : public SoundMachine {
protected:
    std::string wav = test_temp_prefix() + "record_tone.wav";
    WavAudio source;

    void SetUp() override
    {
        SoundMachine::SetUp();
        if (!make_sweep(wav))
            GTEST_SKIP() << "sox is not installed";
        std::string error;
        ASSERT_TRUE(wav_read(wav.c_str(), source, error)) << error;
    }
    void TearDown() override { std::remove(wav.c_str()); }

    // A fresh machine: the file is heard from its start again.
    void power_on_with_source()
    {
        MachineConfig cfg;
        cfg.audio_in = wav;
        power_on(cfg);
    }
};

struct RateCase {
    uint16_t rate;
    double direct_rate;  // the timer's: 1193180 / divisor
    double dma_rate;     // the time constant's: 1000000 / (256 - TC)
};
const RateCase RATES[] = {
    {8000, 1193180.0 / 149, 8000.0},
    {11025, 1193180.0 / 108, 1000000.0 / 90},
};

TEST_F(RecordTone, DirectRecordingFollowsTheSourceAtTheTimersRate)
{
    for (const RateCase &c : RATES) {
        power_on_with_source();
        ASSERT_EQ(sb_direct_open(0x220), 0);
        std::vector<uint8_t> block(4000 + 1, 0x11);
        ASSERT_EQ(record_direct(4000, c.rate, block.data()), 0);
        EXPECT_EQ(block[4000], 0x11) << "nothing past the block";
        EXPECT_GE(best_correlation(block.data(), 4000, source, c.direct_rate), 0.95);
    }
}

TEST_F(RecordTone, DmaRecordingFollowsTheSourceAtTheTimeConstantsRate)
{
    for (const RateCase &c : RATES) {
        power_on_with_source();
        sb_port = 0x220;
        sb_irq = 7;
        ASSERT_EQ(ctv_open(), 0);
        std::vector<uint8_t> block(4000 + 1, 0x11);
        ASSERT_EQ(ctv_input(block.data(), 4000, c.rate), 0);
        while (ctv_status != 0)
            cpu_halt();
        uint32_t length = block[1] | block[2] << 8 | block[3] << 16;
        EXPECT_EQ(length, 4000u - 7 + 2) << "every sample the block has room for";
        EXPECT_EQ(block[3999], 0) << "the end byte";
        EXPECT_EQ(block[4000], 0x11) << "nothing past the block";
        EXPECT_GE(best_correlation(block.data() + 6, 4000 - 7, source, c.dma_rate), 0.95);
        ctv_terminate();
    }
}

}  // namespace
