// The per-tick work: which sample leaves on which tick, at what spacing,
// what each device is sent, and the keyboard handlers that stop playback.
#include <gtest/gtest.h>
#include "sound_fixture.h"
#include "sound/sb_dsp.h"
#include "platform/bios/bios.h"
#include "platform/chips/kbc.h"
#include "platform/chips/pit.h"
#include "platform/chips/sound_blaster.h"
#include "platform/chips/speaker.h"
#include "platform/core/vtime.h"
#include "platform/chips/io_ports.h"

namespace {

using TickHandlers = SoundMachine;

// first lists the expected index of each tick's sample when rate is played on a timer running at
// base.
struct StepCase {
    uint16_t rate, base;
    std::vector<uint8_t> first;  // sample indexes output on ticks 1, 2, ...
};

TEST_F(TickHandlers, StepAndPhaseChooseTheSampleOfEachTick)
{
    // The step is rate / base and the fraction builds up as phase. For example 24000 / 16000 = 1.5
    // gives 0, 1, 3, 4, 6. 65535 / 5000 is about 13.107, so ten ticks add about 1.07 and the tenth
    // jump becomes 14 (117 to 131).
    const StepCase cases[] = {
        {16000, 16000, {0, 1, 2, 3, 4, 5, 6, 7}},
        {32000, 16000, {0, 2, 4, 6, 8, 10}},
        {8000, 16000, {0, 0, 1, 1, 2, 2, 3, 3}},
        // step 0 + 11000/16000: a sample is held while the phase stays above 0
        {11000, 16000, {0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7, 8}},
        {24000, 16000, {0, 1, 3, 4, 6, 7, 9}},
        {65535, 5000, {0, 13, 26, 39, 52, 65, 78, 91, 104, 117, 131}},
    };
    for (const StepCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz on " << c.base);
        uint8_t *buf = ramp(200);
        set_base_rate(c.base);
        captured_writes.clear();
        // The test relies on the ramp buffer so that each value written to the printer port reads
        // as the sample's index.
        play_foreground(150, c.rate, buf);
        std::vector<uint8_t> got = captured_values(LPT1_DATA);
        ASSERT_GE(got.size(), c.first.size());
        // Only the first ticks of each case are compared; later output is not checked.
        got.resize(c.first.size());
        EXPECT_EQ(got, c.first);
    }
}

TEST_F(TickHandlers, SamplesLeaveOnePerTimerPeriodOfTheBaseRate)
{
    const struct {
        uint16_t base, divisor;
    } cases[] = {{16000, 74}, {18000, 66}, {24000, 49}, {5000, 238}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.base);
        uint8_t *buf = ramp(64);
        set_base_rate(c.base);
        captured_writes.clear();
        play_background(32, c.base, buf);
        uint16_t count = 0;
        ASSERT_TRUE(pit_count_written(0, &count));
        EXPECT_EQ(count, c.divisor);
        wait_idle();
        ASSERT_EQ(captured_writes.size(), 32u);
        // The gap before the second write is skipped, so only the spacings from the third write on
        // must equal one timer period.
        for (size_t i = 2; i < captured_writes.size(); i++)
            EXPECT_EQ(captured_writes[i].when - captured_writes[i - 1].when, c.divisor);
    }
}

TEST_F(TickHandlers, SpeakerModesWritePulseCountsModeAWithALeadingZero)
{
    capture_port(PIT_CH2);
    uint8_t *buf = ramp(16);
    buf[0] = 0;
    buf[1] = 128;
    buf[2] = 255;
    buf[3] = 3;
    buf[4] = 4;
    speaker_enable();
    set_output_device(DEV_SPEAKER_B);
    play_foreground(5, 16000, buf);
    // Port 0x42 is the data port of PIT channel 2.
    std::vector<uint8_t> b = captured_values(0x42);
    b.resize(5);
    // Each count is (v >> 2) + 1: 0 gives 1, 128 gives 33, 255 gives 64, 3 gives 1 and 4 gives 2.
    EXPECT_EQ(b, (std::vector<uint8_t>{1, 33, 64, 1, 2}));

    captured_writes.clear();
    set_output_device(DEV_SPEAKER_A);
    play_foreground(5, 16000, buf);
    std::vector<uint8_t> a = captured_values(0x42);
    a.resize(10);
    // The same counts as device B, each preceded by a 0 byte.
    EXPECT_EQ(a, (std::vector<uint8_t>{0, 1, 0, 33, 0, 64, 0, 1, 0, 2}));
}

TEST_F(TickHandlers, SpeakerPulseLastsTheSampleCountInTimerClocks)
{
    uint8_t *buf = ramp(16);
    for (int i = 0; i < 16; i++)
        buf[i] = 128;  // (128 >> 2) + 1 = 33 clocks low
    speaker_enable();
    set_output_device(DEV_SPEAKER_B);
    play_foreground(16, 16000, buf);
    SpeakerEdge e[64];
    int n = speaker_recent_edges(e, 64);
    ASSERT_GE(n, 4);
    int pulses = 0;
    for (int i = 1; i < n; i++) {
        // A rise after a low level ends a pulse, and the pulse's length is measured from the
        // falling edge.
        if (e[i - 1].level == 0 && e[i].level == 1) {
            EXPECT_EQ(e[i].when - e[i - 1].when, 33u);
            pulses++;
        }
    }
    EXPECT_GE(pulses, 2);
    speaker_disable();
}

TEST_F(TickHandlers, SoundBlasterDirectSendsEachSampleToTheDac)
{
    ASSERT_EQ(sb_direct_open(0x220), 0);
    uint8_t *buf = ramp(32);
    for (int i = 0; i < 32; i++)
        buf[i] = 200;
    set_output_device(DEV_SB_DIRECT);
    play_foreground(32, 16000, buf);
    // The DAC holds the last sample, 200, until the speaker is turned off, which returns it to the
    // midpoint 128.
    EXPECT_EQ(blaster_output_level(), 200);
    sb_direct_speaker_off();
    EXPECT_EQ(blaster_output_level(), 128);
}

// The make code of the A key; setting bit 7 turns it into the release code.
constexpr uint8_t SCAN_A = 0x1E;
uint8_t key_byte_to_send;
size_t key_at_sample;

// Run after each captured write through after_capture; the callback reads the two globals above to
// inject the key once, at the chosen write count.
void send_key_at_sample(size_t count)
{
    if (count == key_at_sample)
        kbc_send(key_byte_to_send);
}

// Sits in front of the BIOS keyboard routine: notes when the keyboard
// interrupt came (a playback's keyboard handler chains to it).
far_ptr bios_keyboard;
vclock key_interrupt_at;

void note_keyboard_interrupt(Regs &r)
{
    // The time is noted before chaining, so that the test can place the key between two port
    // writes.
    key_interrupt_at = vtime_now();
    call_isr(bios_keyboard, r);
}

TEST_F(TickHandlers, KeyPressStopsForegroundAfterOneMoreSampleAndStaysBuffered)
{
    uint8_t *buf = ramp(1024);
    bios_kbd_clear();
    bios_keyboard = getvect(0x09);
    // The hook is restored at the end, so that later tests get the BIOS routine back.
    setvect(0x09, note_keyboard_interrupt);
    // Zero means no keyboard interrupt has been seen yet.
    key_interrupt_at = 0;
    key_byte_to_send = SCAN_A;
    key_at_sample = 20;
    after_capture = send_key_at_sample;
    play_foreground(1000, 16000, buf);
    ASSERT_NE(key_interrupt_at, 0u);
    ASSERT_LT(captured_writes.size(), 1000u);
    // The second-to-last write comes before the key and the last comes after it, so exactly one
    // more sample left after the key.
    ASSERT_LT(captured_writes[captured_writes.size() - 2].when, key_interrupt_at);
    EXPECT_GT(captured_writes.back().when, key_interrupt_at);
    EXPECT_EQ(captured_writes.back().value, buf[1008 - 1]);  // the byte before the end mark
    EXPECT_EQ(playback_state(), PLAY_IDLE);
    EXPECT_NE(keys_waiting(), 0);
    // The key stays in the BIOS buffer rather than being consumed by playback.
    EXPECT_EQ(bioskey(1) >> 8, SCAN_A);
    setvect(0x09, bios_keyboard);
}

TEST_F(TickHandlers, KeyReleaseDoesNotStopForeground)
{
    uint8_t *buf = ramp(64);
    bios_kbd_clear();
    key_byte_to_send = SCAN_A | 0x80;
    key_at_sample = 5;
    after_capture = send_key_at_sample;
    play_foreground(48, 16000, buf);
    // A release code must not stop playback, so all 48 samples are played.
    EXPECT_EQ(captured_writes.size(), 48u);
    EXPECT_EQ(keys_waiting(), 0);
}

TEST_F(TickHandlers, KeyPressDuringBackgroundGoesToTheBiosOnly)
{
    uint8_t *buf = ramp(64);
    bios_kbd_clear();
    key_byte_to_send = SCAN_A;
    key_at_sample = 5;
    after_capture = send_key_at_sample;
    play_background(48, 16000, buf);
    wait_idle();
    EXPECT_EQ(captured_writes.size(), 48u);
    // In the background the key reaches the BIOS buffer while all 48 samples still play.
    EXPECT_NE(keys_waiting(), 0);
}

}  // namespace
