// The Sound Blaster as programs probe and drive it: port sequences against
// the DSP and the FM chip's timers, with virtual time stepped by hand.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/platform/pcm_capture.h"
#include "tests/sound_analysis.h"
#include "tests/test_temp.h"

#include <string>
#include <vector>

#include "platform/audio/audio_host.h"
#include "platform/audio/blep.h"
#include "platform/core/cpu.h"
#include "platform/core/machine.h"
#include "platform/audio/mixer.h"
#include "platform/core/ports.h"
#include "platform/chips/sound_blaster.h"
#include "platform/core/vtime.h"
#include "platform/audio/wav.h"
#include "platform/chips/io_ports.h"

namespace {

constexpr uint16_t BASE = 0x220;

// Multiplies before dividing and truncates, so a converted wait can fall short of the exact time
// by less than one clock.
vclock micros(unsigned us) { return vclock(us) * PIT_HZ / 1000000; }
// Moves virtual time forward from the present by the converted count.
void wait_us(unsigned us) { vtime_advance_to(vtime_now() + micros(us)); }

// Polls bit 7 of the write-status port up to 512 times and writes once it is clear, so a card that
// never frees the port returns false instead of hanging the test.
bool dsp_write(uint8_t v, uint16_t base = BASE)
{
    for (int i = 0; i < 512; i++) {
        if (!(inportb(base + DSP_WRITE) & 0x80)) {
            outportb(base + DSP_WRITE, v);
            return true;
        }
    }
    return false;
}

// Returns -1 when bit 7 of the read status stays clear through all 512 polls; tests use this to
// show that nothing answered.
int dsp_read(uint16_t base = BASE)
{
    for (int i = 0; i < 512; i++)
        if (inportb(base + DSP_READ_STATUS) & 0x80)
            return inportb(base + DSP_READ_DATA);
    return -1;
}

// Holds reset for 3 us and then returns the first byte read. The tests expect 0xAA from it, so the
// polling in dsp_read must cover the roughly 20 us before the answer appears.
int dsp_reset(uint16_t base = BASE)
{
    outportb(base + DSP_RESET, 1);
    wait_us(3);
    outportb(base + DSP_RESET, 0);
    return dsp_read(base);
}

// The register number goes to the address port and the value to the next port up.
void fm_write(uint8_t reg, uint8_t v, uint16_t port = BASE + FM_ADDRESS)
{
    outportb(port, reg);
    outportb(port + 1, v);
}

// SetUp powers on with the default cfg; a test that changes cfg must call power_on() again.
struct SoundBlaster : ::testing::Test {
    MachineConfig cfg;
    void power_on() { machine_power_on_for_test(cfg); }
    void SetUp() override { power_on(); }
};

TEST_F(SoundBlaster, ResetAnswersAAAbout20usAfterRelease)
{
    outportb(BASE + DSP_RESET, 1);
    outportb(BASE + DSP_RESET, 0);
    EXPECT_EQ(inportb(BASE + DSP_READ_STATUS) & 0x80, 0) << "answer before the DSP came out of reset";
    // 21 us is just past the roughly 20 us the answer takes.
    wait_us(21);
    EXPECT_EQ(inportb(BASE + DSP_READ_STATUS) & 0x80, 0x80);
    EXPECT_EQ(inportb(BASE + DSP_READ_DATA), 0xAA);
    EXPECT_EQ(inportb(BASE + DSP_READ_STATUS) & 0x80, 0) << "the answer is taken by reading it";
}

TEST_F(SoundBlaster, ResetForgetsUnreadAnswers)
{
    // This queues an answer, the complement of 0x12 (0xED), which the reset must throw away.
    ASSERT_TRUE(dsp_write(0xE0));
    ASSERT_TRUE(dsp_write(0x12));
    EXPECT_EQ(dsp_reset(), 0xAA);
    EXPECT_EQ(dsp_read(), -1);
}

TEST_F(SoundBlaster, IdentificationAnswersTheComplement)
{
    ASSERT_EQ(dsp_reset(), 0xAA);
    // Each answer is the complement, for example 0xC6 gives 0x39 and 0x00 gives 0xFF.
    for (int v : {0xC6, 0x00, 0xFF, 0x5A}) {
        ASSERT_TRUE(dsp_write(0xE0));
        ASSERT_TRUE(dsp_write(uint8_t(v)));
        EXPECT_EQ(dsp_read(), ~v & 0xFF) << v;
    }
}

TEST_F(SoundBlaster, VersionIs201)
{
    ASSERT_TRUE(dsp_write(0xE1));
    // The version comes back as two bytes: 2, then 1.
    EXPECT_EQ(dsp_read(), 2);
    EXPECT_EQ(dsp_read(), 1);
}

TEST_F(SoundBlaster, BusyBrieflyAfterEachByte)
{
    EXPECT_EQ(inportb(BASE + DSP_WRITE) & 0x80, 0);
    outportb(BASE + DSP_WRITE, 0xD3);
    // Busy is set at once by any byte, even one such as 0xD3 that produces no answer.
    EXPECT_EQ(inportb(BASE + DSP_WRITE) & 0x80, 0x80);
    wait_us(5);
    EXPECT_EQ(inportb(BASE + DSP_WRITE) & 0x80, 0);
}

// Argument bytes of 0xE0 would be the identification command, which answers.
TEST_F(SoundBlaster, CommandsItDoesNotActOnKeepTheirArguments)
{
    struct Case {
        uint8_t command;
        int arguments;
    };
    const Case cases[] = {
        {0x14, 2},  // DMA output, length
        {0x38, 1},  // MIDI output, one byte
        {0x40, 1},  // time constant
        {0xE2, 1},  // DMA identification
        {0xE4, 1},  // test register
    };
    // Each command gets its arguments as 0xE0 bytes. If one of them were taken as a command, the
    // next 0xE0 would become its argument and an answer of 0x1F would appear. The final 0xE0 0x0F
    // pair must answer 0xF0, which shows that the parser is back at a command boundary.
    for (const Case &c : cases) {
        ASSERT_EQ(dsp_reset(), 0xAA);
        ASSERT_TRUE(dsp_write(c.command));
        for (int i = 0; i < c.arguments; i++)
            ASSERT_TRUE(dsp_write(0xE0));
        EXPECT_EQ(dsp_read(), -1) << int(c.command);
        ASSERT_TRUE(dsp_write(0xE0));
        ASSERT_TRUE(dsp_write(0x0F));
        EXPECT_EQ(dsp_read(), 0xF0) << int(c.command);
    }
}

TEST_F(SoundBlaster, RegisterEchoTestFails)
{
    // A byte written to the reset port must not come back when the data port is read.
    outportb(BASE + DSP_RESET, 0xC6);
    outportb(BASE + DSP_READ_DATA, 0x00);
    EXPECT_NE(inportb(BASE + DSP_READ_DATA), 0xC6);
}

TEST_F(SoundBlaster, DirectInputWithoutSourceIsSilence)
{
    // No audio_in is configured, so direct input reads the midpoint 128.
    ASSERT_TRUE(dsp_write(0x20));
    EXPECT_EQ(dsp_read(), 128);
}

TEST_F(SoundBlaster, DirectInputSamplesTheSourceWhenAsked)
{
    // 48 kHz source rising by one every 6 frames (125 us).
    std::vector<int16_t> ramp(48000);
    // Frame k holds the 8-bit value k/6 % 256 in its high byte, so frame 0 reads as 0. After 1250
    // us, which is 60 frames at 48 kHz, the value is 60/6 = 10, and 9 to 11 allows for rounding at
    // the start.
    for (size_t k = 0; k < ramp.size(); k++)
        ramp[k] = int16_t((int(k / 6 % 256) - 128) * 256);
    cfg.audio_in = test_temp_prefix() + "sb_ramp.wav";
    // The file must exist before power_on, which picks up cfg.audio_in.
    ASSERT_TRUE(wav_write_file(cfg.audio_in.c_str(), ramp.data(), ramp.size(), 48000));
    power_on();
    ASSERT_TRUE(dsp_write(0x20));
    EXPECT_EQ(dsp_read(), 0);
    wait_us(1250);
    ASSERT_TRUE(dsp_write(0x20));
    int v = dsp_read();
    EXPECT_GE(v, 9);
    EXPECT_LE(v, 11);
    std::remove(cfg.audio_in.c_str());
}

TEST_F(SoundBlaster, DirectOutputIsHeardOnlyWithTheSpeakerOn)
{
    ASSERT_EQ(dsp_reset(), 0xAA);
    ASSERT_TRUE(dsp_write(0x10));
    ASSERT_TRUE(dsp_write(0x40));
    // After a reset the speaker is off, so the output stays at 128 even though the DAC has taken
    // 0x40.
    EXPECT_EQ(blaster_output_level(), 128) << "the speaker is off after a reset";
    ASSERT_TRUE(dsp_write(0xD1));
    EXPECT_EQ(blaster_output_level(), 0x40) << "the DAC kept its level";
    ASSERT_TRUE(dsp_write(0x10));
    ASSERT_TRUE(dsp_write(0xF0));
    EXPECT_EQ(blaster_output_level(), 0xF0);
    ASSERT_TRUE(dsp_write(0xD3));
    EXPECT_EQ(blaster_output_level(), 128);
    ASSERT_TRUE(dsp_write(0xD1));
    ASSERT_EQ(blaster_output_level(), 0xF0);
    EXPECT_EQ(dsp_reset(), 0xAA);
    EXPECT_EQ(blaster_output_level(), 128) << "a reset turns the speaker off";
}

// Sends 0x10 and its sample; the time the sample byte reached the DSP.
vclock direct_output(uint8_t sample)
{
    dsp_write(0x10);
    // Waits for the DSP to take the command byte, so the stamp below is the moment the sample byte
    // itself is written.
    for (int i = 0; i < 512 && (inportb(BASE + DSP_WRITE) & 0x80); i++) {}
    vclock t = vtime_now();
    outportb(BASE + DSP_WRITE, sample);
    return t;
}

TEST_F(SoundBlaster, DirectOutputLevelsStartAtTheirSampleByte)
{
    // The DAC's band-limited levels as they are, nothing after them.
    cfg.analog_filter = false;
    cfg.ac_coupled = false;
    power_on();
    PcmCapture pcm;
    pcm.start("sb_direct.wav");
    ASSERT_EQ(dsp_reset(), 0xAA);
    ASSERT_TRUE(dsp_write(0xD1));
    wait_us(1000);
    vclock t1 = direct_output(0xC0);
    wait_us(1000);
    vclock t2 = direct_output(0x40);
    wait_us(1000);
    dsp_write(0xD3);
    vclock t3 = vtime_now();
    wait_us(1000);
    std::vector<int16_t> s = pcm.stop();
    // Away from its steps the output is the held level exactly; each step
    // crosses half its height at the time its byte reached the card.
    const vclock times[3] = {t1, t2, t3};
    // levels[i] is the output before step i and levels[i + 1] the output after it. The first step
    // starts from silence, the steps go up by 64 and down by 64 in MIX_DAC_STEP units, and the
    // last step returns to 0 because the speaker is turned off.
    const int levels[4] = {0, (0xC0 - 128) * MIX_DAC_STEP, (0x40 - 128) * MIX_DAC_STEP, 0};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        double at = pcm.position(times[i]);
        size_t f = size_t(at);
        ASSERT_LT(f + BLEP_TAPS, s.size());
        // BLEP_TAPS / 2 frames before and BLEP_TAPS / 2 + 1 after are outside the step's spread,
        // so these frames must hold the level exactly.
        EXPECT_EQ(s[f - BLEP_TAPS / 2], levels[i]);
        EXPECT_EQ(s[f + BLEP_TAPS / 2 + 1], levels[i + 1]) << (i == 2 ? "speaker off" : "");
        double half = (levels[i] + levels[i + 1]) / 2.0;
        EXPECT_NEAR(first_crossing(s, half, f - 3), at, 0.1);
    }
}

// --- Interrupts ------------------------------------------------------------

int irq_seen;
int irq_count;
// Reading the DSP status acknowledges the card, as the acknowledgement test shows, and the EOI
// frees the PIC for the next request.
void on_irq(int n)
{
    irq_seen = n;
    irq_count++;
    inportb(BASE + DSP_READ_STATUS);
    outportb(PIC1_COMMAND, PIC_EOI);
}
void on_irq2(Regs &) { on_irq(2); }
void on_irq3(Regs &) { on_irq(3); }
void on_irq5(Regs &) { on_irq(5); }
void on_irq7(Regs &) { on_irq(7); }
// Sends the EOI without reading the DSP status, so the card's line stays raised.
void on_irq_no_ack(Regs &)
{
    irq_count++;
    outportb(PIC1_COMMAND, PIC_EOI);
}

// What a detection does: handlers on IRQ 2, 3, 5 and 7, those lines unmasked.
void install_irq_handlers()
{
    irq_seen = irq_count = 0;
    setvect(0x0A, on_irq2);
    setvect(0x0B, on_irq3);
    setvect(0x0D, on_irq5);
    setvect(0x0F, on_irq7);
    outportb(PIC1_MASK, inportb(PIC1_MASK) & 0x53);
}

void poll_for_irq()
{
    // Stops at the first interrupt or after 1000 rounds.
    for (int i = 0; i < 1000 && irq_count == 0; i++)
        cpu_loop_round();
}

TEST_F(SoundBlaster, F2RaisesTheJumperedLineAbout10usLater)
{
    for (int irq : {2, 3, 5, 7}) {
        cfg.sb_irq = uint8_t(irq);
        power_on();
        install_irq_handlers();
        ASSERT_TRUE(dsp_write(0xF2));
        // At 5 us, enabling lets in any pending request, and none may have arrived yet; by 15 us
        // the request must have arrived.
        wait_us(5);
        enable();
        EXPECT_EQ(irq_count, 0) << irq;
        wait_us(10);
        enable();
        EXPECT_EQ(irq_count, 1) << irq;
        EXPECT_EQ(irq_seen, irq);
    }
}

TEST_F(SoundBlaster, NoInterruptWhenTheCardHasNoLine)
{
    cfg.sb_irq = 0;
    power_on();
    install_irq_handlers();
    ASSERT_TRUE(dsp_write(0xF2));
    poll_for_irq();
    EXPECT_EQ(irq_count, 0);
}

TEST_F(SoundBlaster, NextInterruptOnlyAfterReadingStatusAcknowledged)
{
    install_irq_handlers();
    setvect(0x0F, on_irq_no_ack);
    ASSERT_TRUE(dsp_write(0xF2));
    poll_for_irq();
    ASSERT_EQ(irq_count, 1);
    ASSERT_TRUE(dsp_write(0xF2));
    for (int i = 0; i < 100; i++)
        cpu_loop_round();
    EXPECT_EQ(irq_count, 1) << "the line is still high: no new edge";
    // Reading the status drops the line, so the next 0xF2 makes a fresh edge.
    inportb(BASE + DSP_READ_STATUS);
    ASSERT_TRUE(dsp_write(0xF2));
    for (int i = 0; i < 100; i++)
        cpu_loop_round();
    EXPECT_EQ(irq_count, 2);
}

// --- No card ---------------------------------------------------------------

TEST_F(SoundBlaster, AbsentCardReadsFFEverywhere)
{
    cfg.sb_present = false;
    cfg.sb_fm = false;
    power_on();
    outportb(BASE + DSP_RESET, 1);
    outportb(BASE + DSP_RESET, 0);
    wait_us(50);
    // All 16 ports from the base read 0xFF, and so does the AdLib port, because the FM chip is off
    // too.
    for (int p = 0; p < 16; p++)
        EXPECT_EQ(inportb(uint16_t(BASE + p)), 0xFF) << p;
    EXPECT_EQ(inportb(ADLIB_PORT), 0xFF);
    EXPECT_FALSE(blaster_dsp_at(BASE));
}

// --- FM chip ---------------------------------------------------------------

// The timer test a detection runs; returns the two statuses it looks at.
void fm_timer_test(uint16_t port, int *before, int *after, unsigned wait)
{
    // Masks both timers and resets the flags, then loads timer 1 with 0xFF, which is one count. It
    // starts timer 1 with timer 2 masked and reads the status twice, before and after the wait. It
    // ends with the flags reset again.
    fm_write(1, 0x00, port);
    fm_write(4, 0x60, port);
    fm_write(4, 0x80, port);
    *before = inportb(port) & 0xE0;
    fm_write(2, 0xFF, port);
    fm_write(4, 0x21, port);
    wait_us(wait);
    *after = inportb(port) & 0xE0;
    fm_write(4, 0x60, port);
    fm_write(4, 0x80, port);
}

TEST_F(SoundBlaster, FmTimerOverflowsAfter80usPerCount)
{
    for (uint16_t port : {uint16_t(BASE + FM_ADDRESS), ADLIB_PORT}) {
        int before, after;
        // One count is 80 us, so after 70 us there is no flag yet, and after 85 us both bit 7 and
        // bit 6 are set (0xC0).
        fm_timer_test(port, &before, &after, 70);
        EXPECT_EQ(before, 0x00) << port;
        EXPECT_EQ(after, 0x00) << port << ": overflow before 80 us";
        fm_timer_test(port, &before, &after, 85);
        EXPECT_EQ(before, 0x00) << port;
        EXPECT_EQ(after, 0xC0) << port;
        EXPECT_EQ(inportb(port) & 0xE0, 0x00) << port << ": flags reset";
    }
}

TEST_F(SoundBlaster, FmTimerCountsFromTheLoadedValue)
{
    fm_write(4, 0x80);
    fm_write(2, 0xF6);  // 10 counts: 800 us
    // 0x01 starts timer 1, so with 10 counts the flags appear between 790 us and 810 us.
    fm_write(4, 0x01);
    wait_us(790);
    EXPECT_EQ(inportb(BASE + FM_ADDRESS) & 0xE0, 0x00);
    wait_us(20);
    EXPECT_EQ(inportb(BASE + FM_ADDRESS) & 0xE0, 0xC0);
}

TEST_F(SoundBlaster, MaskedFmTimerSetsNoFlag)
{
    fm_write(4, 0x80);
    fm_write(2, 0xFF);
    // 0x41 starts timer 1 with its mask bit 0x40 also set, so the overflow sets no flag.
    fm_write(4, 0x41);
    wait_us(200);
    EXPECT_EQ(inportb(BASE + FM_ADDRESS) & 0xE0, 0x00);
}

TEST_F(SoundBlaster, FmChipWithoutDsp)
{
    cfg.sb_present = false;
    // With the base at 0x240, the FM chip answers at 0x248 while no DSP answers the reset.
    cfg.sb_port = 0x240;
    power_on();
    int before, after;
    fm_timer_test(0x248, &before, &after, 100);
    EXPECT_EQ(before, 0x00);
    EXPECT_EQ(after, 0xC0);
    EXPECT_NE(dsp_reset(0x240), 0xAA);
    EXPECT_EQ(inportb(0x24C), 0xFF) << "busy for ever: nothing takes the byte";
    EXPECT_EQ(inportb(0x24E), 0xFF);
}

TEST_F(SoundBlaster, NoFmChipFailsTheTimerTest)
{
    cfg.sb_fm = false;
    power_on();
    int before, after;
    fm_timer_test(BASE + FM_ADDRESS, &before, &after, 100);
    // Without the FM chip the status is already nonzero before the timer runs, which is the
    // detection's sign that no chip is present.
    EXPECT_NE(before, 0x00);
    EXPECT_EQ(inportb(ADLIB_PORT), 0xFF);
    EXPECT_EQ(dsp_reset(), 0xAA) << "the DSP is there without the FM chip";
}

}  // namespace
