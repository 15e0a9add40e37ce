// The speaker at port 0x61 and timer channel 2: the edges it sounds, at
// their exact clocks, for the one-shot pulses of sample output and for
// square-wave tones.
#include <gtest/gtest.h>

#include "platform/core/cpu.h"
#include "platform/core/machine.h"
#include "platform/core/ports.h"
#include "platform/chips/speaker.h"
#include "platform/core/vtime.h"
#include "platform/chips/io_ports.h"

#include <vector>

namespace {

struct Speaker : ::testing::Test {
    void SetUp() override
    {
        machine_power_on_for_test(MachineConfig{});
        disable();  // nothing but the port writes here moves the clock
    }
    void TearDown() override { enable(); }

    std::vector<SpeakerEdge> edges_since(vclock t)
    {
        SpeakerEdge e[64];
        int n = speaker_recent_edges(e, 64);
        std::vector<SpeakerEdge> out;
        for (int i = 0; i < n; i++)
            if (e[i].when >= t)
                out.push_back(e[i]);
        return out;
    }
    // What a program does to play samples: channel 2 one-shot, low byte
    // only, gate and speaker data on.
    void sample_mode()
    {
        outportb(PIT_MODE, 0x90);
        outportb(PORT_B, uint8_t(inportb(PORT_B) | 3));
    }
    // Writes a count at exactly time t; returns t.
    vclock write_at(vclock t, uint8_t count)
    {
        vtime_advance_to(t);
        outportb(PIT_CH2, count);
        return t;
    }
};

TEST_F(Speaker, OneShotPulsePerWriteGoesLowAtTheWriteAndHighAfterTheCount)
{
    sample_mode();
    vclock t0 = vtime_now() + 10;
    write_at(t0, 33);       // low already since the mode word: rises after 33 clocks
    write_at(t0 + 74, 10);  // next tick
    write_at(t0 + 148, 64);
    vtime_advance_to(t0 + 300);
    auto e = edges_since(t0);
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].when, t0 + 33);
    EXPECT_EQ(e[0].level, 1);
    EXPECT_EQ(e[1].when, t0 + 74);
    EXPECT_EQ(e[1].level, 0);
    EXPECT_EQ(e[2].when, t0 + 84);
    EXPECT_EQ(e[2].level, 1);
    EXPECT_EQ(e[3].when, t0 + 148);
    EXPECT_EQ(e[4].when, t0 + 212);
}

TEST_F(Speaker, ZeroThenCountStartsThePulseOneClockEarlier)
{
    sample_mode();
    vclock t0 = write_at(vtime_now() + 10, 5);
    vtime_advance_to(t0 + 50);
    vclock t1 = vtime_now();
    outportb(PIT_CH2, 0x00);  // low at once; 65536 clocks to go...
    outportb(PIT_CH2, 5);     // ...replaced a clock later by 5
    vtime_advance_to(t1 + 100);
    auto e = edges_since(t1);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].when, t1);
    EXPECT_EQ(e[0].level, 0);
    EXPECT_EQ(e[1].when, t1 + 1 + 5);
    EXPECT_EQ(e[1].level, 1);
}

TEST_F(Speaker, SquareWaveSoundsOnlyWithTheDataBit)
{
    outportb(PIT_MODE, 0xB6);
    outportb(PIT_CH2, 0xE8);  // 1000
    outportb(PIT_CH2, 0x03);
    outportb(PORT_B, 0x01);  // gate on, data off: the timer runs unheard
    vclock t0 = vtime_now() - 1;
    vtime_advance_to(t0 + 5000);
    EXPECT_TRUE(edges_since(t0).empty());
    // The output still shows in bit 5: high in the first half period.
    vtime_advance_to(t0 + 5100);
    EXPECT_TRUE(inportb(PORT_B) & 0x20);
    vtime_advance_to(t0 + 5600);
    EXPECT_FALSE(inportb(PORT_B) & 0x20);

    vtime_advance_to(t0 + 6200);
    outportb(PORT_B, 0x03);  // now heard, in phase with the running count
    vtime_advance_to(t0 + 7600);
    auto e = edges_since(t0);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].when, t0 + 6200);
    EXPECT_EQ(e[0].level, 1);
    EXPECT_EQ(e[1].when, t0 + 6500);
    EXPECT_EQ(e[2].when, t0 + 7000);
    EXPECT_EQ(e[3].when, t0 + 7500);
    EXPECT_EQ(e[3].level, 0);
}

TEST_F(Speaker, DataBitAloneMovesTheConeWhenTheGateIsOff)
{
    outportb(PIT_MODE, 0xB6);  // mode 3 and no gate: the output stays high
    vclock t0 = vtime_now();
    outportb(PORT_B, 0x02);
    outportb(PORT_B, 0x00);
    outportb(PORT_B, 0x02);
    auto e = edges_since(t0);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].when, t0);
    EXPECT_EQ(e[1].when, t0 + 1);
    EXPECT_EQ(e[1].level, 0);
    EXPECT_EQ(e[2].when, t0 + 2);
}

TEST_F(Speaker, PortReadsBackLowBitsAndShowsRefreshToggle)
{
    outportb(PORT_B, 0x0D);
    uint8_t first = inportb(PORT_B);
    EXPECT_EQ(first & 0x0F, 0x0D);
    EXPECT_EQ(first & 0xC0, 0);
    // The refresh bit changes every 18 clocks.
    bool seen[2] = {false, false};
    for (int i = 0; i < 40; i++)
        seen[(inportb(PORT_B) >> 4) & 1] = true;
    EXPECT_TRUE(seen[0] && seen[1]);
}

}  // namespace
