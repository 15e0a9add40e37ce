// Sound Blaster access against the card model, and the exact port traffic,
// poll limits and time-outs against small fake devices on spare ports.
#include <gtest/gtest.h>
#include <vector>
#include "sound/output_module.h"
#include "sound/sb_dsp.h"
#include "platform/core/cpu.h"
#include "platform/core/machine.h"
#include "platform/chips/pit.h"
#include "platform/core/ports.h"
#include "platform/core/vtime.h"
#include "platform/chips/io_ports.h"

namespace {

// Tests the Sound Blaster routines in two ways: against the machine's card model, where probing,
// IRQ finding and FM delay calibration are checked by result and by restored machine state; and
// against a fake card claimed on ports 0x240..0x24F, which logs every access in order so the tests
// can check exact port sequences and poll counts. fake_card must be called before a primitive,
// because it resets the log and the answers and points sb_port at the fake. Each test powers on a
// fresh machine, so claims and settings do not leak between tests.
class SbDsp : public ::testing::Test {
protected:
    void SetUp() override { power_on(MachineConfig{}); }

    void power_on(const MachineConfig &cfg)
    {
        machine_power_on_for_test(cfg);
        sound_module_reset();
    }
};

struct Access {
    char dir;  // 'R' or 'W'
    uint16_t port;
    uint8_t value;
};
std::vector<Access> accesses;
// What the fake device answers, by port offset from its base.
uint8_t answer[16];
uint8_t echo_latch;
bool echo_device;

// With echo on, offset 0xA returns the last byte written to offset 6; any other read returns the
// fixed answer for its offset.
uint8_t fake_read(uint16_t port)
{
    uint8_t v = echo_device && (port & 0xF) == 0xA ? echo_latch : answer[port & 0xF];
    accesses.push_back({'R', port, v});
    return v;
}

void fake_write(uint16_t port, uint8_t v)
{
    if (echo_device && (port & 0xF) == 6)
        echo_latch = v;
    accesses.push_back({'W', port, v});
}

// A fake card at 0x240 (where the machine has nothing).
void fake_card(std::initializer_list<std::pair<int, uint8_t>> answers, bool echo = false)
{
    accesses.clear();
    // Offsets with no listed answer read 0xFF.
    std::fill(std::begin(answer), std::end(answer), 0xFF);
    for (auto [off, v] : answers)
        answer[off] = v;
    echo_device = echo;
    echo_latch = 0;
    port_claim(0x240, 16, fake_read, fake_write);
    sb_port = 0x240;
}

int count(char dir, uint16_t port)
{
    int n = 0;
    for (const Access &a : accesses)
        n += a.dir == dir && a.port == port;
    return n;
}

TEST_F(SbDsp, ProbeFindsWhatTheCardHas)
{
    const struct {
        bool dsp, fm;
        int bits;
    } cases[] = {
        {true, true, SB_DSP | SB_FM}, {true, false, SB_DSP}, {false, true, SB_FM}, {false, false, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "dsp " << c.dsp << " fm " << c.fm);
        MachineConfig cfg;
        cfg.sb_present = c.dsp;
        cfg.sb_fm = c.fm;
        power_on(cfg);
        EXPECT_EQ(sb_probe(), c.bits);
    }
}

TEST_F(SbDsp, ProbeWithoutACardEndsByItsTimeOuts)
{
    MachineConfig cfg;
    cfg.sb_present = false;
    cfg.sb_fm = false;
    power_on(cfg);
    vclock t0 = vtime_now();
    EXPECT_EQ(sb_probe(), 0);
    // 32 reads after the reset of 512 polls each, then three FM register
    // writes with uncalibrated delays of 2 x 65536 loop rounds
    EXPECT_GE(vtime_now() - t0, vclock(32 * 512 + 3 * 2 * 65536));
    // fm_delay1 stays 0 when no DSP was found, which leaves the FM delays uncalibrated.
    EXPECT_EQ(fm_delay1, 0);
    EXPECT_EQ(sb_find_irq(), 0);
}

TEST_F(SbDsp, DspFoundCalibratesTheFmDelays)
{
    MachineConfig cfg;
    cfg.sb_fm = false;
    power_on(cfg);
    uint8_t mask = inportb(PIC1_MASK);
    far_ptr int08 = getvect(0x08);
    ASSERT_EQ(sb_probe(), SB_DSP);
    // one 7000-clock timer period counted in loop rounds of about 2 clocks
    EXPECT_GE(fm_delay1, 28);
    EXPECT_LE(fm_delay1, 31);
    EXPECT_EQ(fm_delay2, 7 * fm_delay1);
    // The calibration borrows the timer, so its mask, vector, count and mode must all be restored.
    EXPECT_EQ(inportb(PIC1_MASK), mask);
    EXPECT_EQ(getvect(0x08), int08);
    uint16_t count = 0;
    ASSERT_TRUE(pit_count_written(0, &count));
    EXPECT_EQ(count, 65535);
    EXPECT_EQ(pit_mode_word(0), 0x36);
}

TEST_F(SbDsp, EchoingPortSkipsTheDspTest)
{
    fake_card({}, true);
    EXPECT_EQ(sb_probe(), SB_ECHO);
    // Offset 0xE is never read, so the DSP test is skipped once the port echoes.
    EXPECT_EQ(count('R', 0x24E), 0);
    ASSERT_GE(accesses.size(), 6u);
    const Access expected[] = {{'W', 0x246, 0xC6}, {'W', 0x24A, 0x00}, {'R', 0x24A, 0xC6},
                               {'W', 0x246, 0x39}, {'W', 0x24A, 0x00}, {'R', 0x24A, 0x39}};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(accesses[i].dir, expected[i].dir);
        EXPECT_EQ(accesses[i].port, expected[i].port);
        EXPECT_EQ(accesses[i].value, expected[i].value);
    }
}

TEST_F(SbDsp, PrimitivesGiveUpAfterTheirPollLimits)
{
    fake_card({{0xE, 0x00}});
    EXPECT_EQ(dsp_read(), -1);
    // A status reading 0x00 is polled 512 times, and the data port is never read.
    EXPECT_EQ(count('R', 0x24E), 512);
    EXPECT_EQ(count('R', 0x24A), 0);

    fake_card({{0xC, 0x80}});
    EXPECT_EQ(dsp_write(0xD1), -1);
    EXPECT_EQ(count('R', 0x24C), 512);
    EXPECT_EQ(count('W', 0x24C), 0);

    fake_card({{0xE, 0x80}, {0xA, 0x55}});  // answers, but never 0xAA
    EXPECT_EQ(dsp_reset(), 1);
    // Reset reads the data port 32 times looking for 0xAA, then returns 1.
    EXPECT_EQ(count('R', 0x24A), 32);

    fake_card({{0x8, 0xFF}});
    EXPECT_EQ(fm_wait_status(0x00), -1);
    EXPECT_EQ(count('R', 0x248), 64);
    fake_card({{0x8, 0xDF}});
    EXPECT_EQ(fm_wait_status(0xC0), 0);
    // 0xFF never satisfies 0x00 within 64 reads, while 0xDF satisfies 0xC0 on the first read.
    EXPECT_EQ(count('R', 0x248), 1);
}

TEST_F(SbDsp, DirectOpenResetsReadsAaAndTurnsTheSpeakerOn)
{
    fake_card({{0xE, 0x80}, {0xA, 0xAA}, {0xC, 0x00}});
    vclock t0 = vtime_now();
    EXPECT_EQ(sb_direct_open(0x240), 0);
    EXPECT_EQ(snd.sb_base, 0x240);
    // Reset pulse, one status poll, 0xAA on the data port, one write-status poll, then 0xD1.
    const Access expected[] = {{'W', 0x246, 1},    {'W', 0x246, 0},    {'R', 0x24E, 0x80},
                               {'R', 0x24A, 0xAA}, {'R', 0x24C, 0x00}, {'W', 0x24C, 0xD1}};
    ASSERT_EQ(accesses.size(), std::size(expected));
    for (size_t i = 0; i < accesses.size(); i++) {
        EXPECT_EQ(accesses[i].dir, expected[i].dir) << i;
        EXPECT_EQ(accesses[i].port, expected[i].port) << i;
        EXPECT_EQ(accesses[i].value, expected[i].value) << i;
    }
    EXPECT_GE(vtime_now() - t0, vclock(256));  // the reset pulse's delay loop

    fake_card({{0xE, 0x80}, {0xA, 0x00}, {0xC, 0x00}});
    // A data byte other than 0xAA, or an unclaimed base, must fail the open.
    EXPECT_EQ(sb_direct_open(0x240), -1);
    EXPECT_EQ(sb_direct_open(0x250), -1);  // nothing there at all
}

TEST_F(SbDsp, DirectOpenOfTheCardModel)
{
    EXPECT_EQ(sb_direct_open(0x220), 0);
    EXPECT_EQ(sb_direct_open(0x230), -1);
}

TEST_F(SbDsp, FindIrqFindsTheLineTheCardRaises)
{
    // 0 checks a card set up with no line, which must return 0.
    for (int irq : {3, 5, 7, 0}) {
        SCOPED_TRACE(irq);
        MachineConfig cfg;
        cfg.sb_irq = uint8_t(irq);
        power_on(cfg);
        outportb(PIC1_MASK, 0xB8);
        // Vectors 0x0A, 0x0B, 0x0D and 0x0F serve IRQ 2, 3, 5 and 7; the search must put each one
        // back.
        far_ptr before[4] = {getvect(0x0A), getvect(0x0B), getvect(0x0D), getvect(0x0F)};
        ASSERT_EQ(dsp_reset(), 0);
        EXPECT_EQ(sb_find_irq(), irq);
        EXPECT_EQ(inportb(PIC1_MASK), 0xB8);
        far_ptr after[4] = {getvect(0x0A), getvect(0x0B), getvect(0x0D), getvect(0x0F)};
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(after[i], before[i]);
    }
}

TEST_F(SbDsp, UncalibratedFmWriteWaitsTwiceTheFullLoop)
{
    vclock t0 = vtime_now();
    fm_write(0x01, 0x00);
    // Before calibration, fm_delay1 is 0 and each write waits the full 2 x 65536 loop rounds.
    EXPECT_GE(vtime_now() - t0, vclock(2 * 65536));
}

}  // namespace
