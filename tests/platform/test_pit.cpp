// The interval timer at its ports: channel 0's interrupt period, reloads
// during a period, one-shots, and reading counts back.
#include <gtest/gtest.h>

#include "platform/core/cpu.h"
#include "platform/core/machine.h"
#include "platform/chips/pic.h"
#include "platform/core/ports.h"
#include "platform/core/vtime.h"
#include "platform/chips/io_ports.h"

#include <vector>

namespace {

std::vector<vclock> ticks;

void on_tick(Regs &)
{
    ticks.push_back(vtime_now());
    outportb(PIC1_COMMAND, PIC_EOI);
}

struct Pit : ::testing::Test {
    void SetUp() override
    {
        machine_power_on_for_test(MachineConfig{});
        ticks.clear();
        setvect(0x08, on_tick);
    }
    // Halts, taking interrupts, until time t (a halt ends at an interrupt,
    // so the last one taken is the first at or after t - 1).
    void run_until(vclock t)
    {
        while (vtime_now() < t)
            cpu_halt();
    }
    void load0(uint8_t mode_word, uint16_t count)
    {
        outportb(PIT_MODE, mode_word);
        outportb(PIT_CH0, uint8_t(count));
        outportb(PIT_CH0, uint8_t(count >> 8));
    }
    uint16_t read16(uint16_t port)
    {
        uint8_t lo = inportb(port);
        return uint16_t(lo | inportb(port) << 8);
    }
};

TEST_F(Pit, Divisor74InterruptsEvery74Clocks)
{
    load0(0x36, 74);
    vclock start = vtime_now();  // the count took effect with the high byte, one clock ago
    ticks.clear();
    run_until(start + 74 * 1000);
    ASSERT_EQ(ticks.size(), 1000u);
    for (size_t i = 0; i < ticks.size(); i++)
        ASSERT_EQ(ticks[i], start - 1 + 74 * (i + 1)) << "tick " << i;
}

TEST_F(Pit, RateGeneratorModeHasTheSamePeriod)
{
    load0(0x34, 238);
    vclock start = vtime_now() - 1;
    ticks.clear();
    run_until(start + 238 * 20 + 1);
    ASSERT_EQ(ticks.size(), 20u);
    EXPECT_EQ(ticks.back(), start + 238 * 20);
}

TEST_F(Pit, PowerOnTickIsEvery65536Clocks)
{
    run_until(65536 * 3 + 100);
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_EQ(ticks[1] - ticks[0], 65536u);
}

TEST_F(Pit, NewCountWithoutModeWordWaitsForTheEndOfThePeriod)
{
    load0(0x36, 1000);
    vclock start = vtime_now() - 1;
    ticks.clear();
    vtime_advance_to(start + 300);
    outportb(PIT_CH0, 200);  // as a playback does: count only, the mode stays
    outportb(PIT_CH0, 0);
    run_until(start + 1000 + 3 * 200 + 1);
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_EQ(ticks[0], start + 1000);
    EXPECT_EQ(ticks[1], start + 1200);
    EXPECT_EQ(ticks[3], start + 1600);
}

TEST_F(Pit, ModeWordStopsTheChannelUntilACountFollows)
{
    load0(0x36, 500);
    ticks.clear();
    disable();
    outportb(PIT_MODE, 0x36);
    vtime_advance_to(vtime_now() + 65536 * 2);
    EXPECT_EQ(pic_pending_vector(), -1);
    enable();
    EXPECT_TRUE(ticks.empty());
}

TEST_F(Pit, OneShotInterruptsOnceAtExpiry)
{
    load0(0x30, 400);  // mode 0
    vclock start = vtime_now() - 1;
    ticks.clear();
    disable();
    vtime_advance_to(start + 100000);
    enable();
    // One edge, one request; the counter then runs on without another.
    ASSERT_EQ(ticks.size(), 1u);
    disable();
    vtime_advance_to(vtime_now() + 70000);
    EXPECT_EQ(pic_pending_vector(), -1);
    enable();
}

TEST_F(Pit, LatchedCountHoldsWhileTimeRuns)
{
    disable();
    load0(0x34, 1000);
    vclock start = vtime_now() - 1;
    vtime_advance_to(start + 100);
    outportb(PIT_MODE, 0x00);  // latch channel 0 at start + 100
    vtime_advance_to(start + 500);
    EXPECT_EQ(read16(0x40), 900);
    // Unlatched, each byte is read live: low at start + 502, high after.
    EXPECT_EQ(read16(0x40) & 0xFF, (1000 - 502) & 0xFF);
    enable();
}

TEST_F(Pit, SquareWaveCountsDownByTwo)
{
    disable();
    load0(0x36, 1000);
    vclock start = vtime_now() - 1;
    vtime_advance_to(start + 100);
    outportb(PIT_MODE, 0x00);
    EXPECT_EQ(read16(0x40), 800);
    vtime_advance_to(start + 600);  // second half period
    outportb(PIT_MODE, 0x00);
    EXPECT_EQ(read16(0x40), 800);
    enable();
}

TEST_F(Pit, ChannelTwoLatchAndReadBackStatus)
{
    disable();
    outportb(PIT_MODE, 0x90);  // channel 2, low byte only, mode 0
    outportb(PORT_B, 0x01);    // gate on
    outportb(PIT_CH2, 60);
    vclock start = vtime_now() - 1;
    vtime_advance_to(start + 20);
    outportb(PIT_MODE, 0x80);  // latch channel 2
    EXPECT_EQ(inportb(PIT_CH2), 40);
    // Read-back of status and count: status first (output low, mode 0,
    // low byte access), then the count.
    vtime_advance_to(start + 30);
    outportb(PIT_MODE, 0xC8);
    EXPECT_EQ(inportb(PIT_CH2), 0x10);
    EXPECT_EQ(inportb(PIT_CH2), 30);
    vtime_advance_to(start + 70);
    outportb(PIT_MODE, 0xC8);
    EXPECT_EQ(inportb(PIT_CH2), 0x90);  // expired: output high
    enable();
}

TEST_F(Pit, GateLowPausesAOneShot)
{
    disable();
    outportb(PIT_MODE, 0x90);
    outportb(PORT_B, 0x01);
    outportb(PIT_CH2, 100);
    vclock start = vtime_now() - 1;
    vtime_advance_to(start + 40);
    outportb(PORT_B, 0x00);  // paused with 60 to go
    vtime_advance_to(start + 1000);
    outportb(PORT_B, 0x01);
    vclock resumed = vtime_now() - 1;
    vtime_advance_to(resumed + 59);
    EXPECT_FALSE(inportb(PORT_B) & 0x20);
    vtime_advance_to(resumed + 60);
    EXPECT_TRUE(inportb(PORT_B) & 0x20);
    enable();
}

}  // namespace
