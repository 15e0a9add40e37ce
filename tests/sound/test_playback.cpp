// Playback control: the block end, stopping, waiting, the position, live
// rate changes, and everything a playback takes over being put back.
#include <gtest/gtest.h>
#include "sound_fixture.h"
#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/chips/kbc.h"
#include "platform/core/memory.h"
#include "platform/chips/pit.h"
#include "platform/core/ports.h"
#include "platform/chips/io_ports.h"

namespace {

using Playback = SoundMachine;

// Covers the output module's playback on the captured LPT1 data port: how block ends are rounded,
// machine state during and after foreground, background and expanded-memory playback, stopping,
// position counting, rate changes and DAC opening. MachineInterrupts snapshots masks, vectors and
// the timer mode. after_capture callbacks act from inside a tick at a chosen write count, for
// example to take a snapshot, change the rate or press a key. Expanded tests fill EMS pages with a
// position-dependent pattern through INT 67h. A last test checks that the DOS time is
// resynchronised from the RTC.
TEST_F(Playback, BlockEndIsRoundedUpToTheNext16ByteBoundary)
{
    // ramp aligns buf to 16, so rounding is by offset. Start 17 with length 1 ends at 18, which
    // rounds to 32 and gives 15 samples (17..31). Start 0 with length 1 rounds to 16.
    const struct {
        size_t start, length, samples;
    } cases[] = {
        {3, 20, 29},   // ends at 23: plays up to 31
        {16, 16, 16},  // ends on a boundary: nothing extra
        {17, 1, 15},
        {0, 1, 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "+" << c.length);
        uint8_t *buf = ramp(64);
        // ramp does not clear the capture, so earlier cases would otherwise add to the count.
        captured_writes.clear();
        play_foreground(int32_t(c.length), 16000, buf + c.start);
        std::vector<uint8_t> got = captured_values(LPT1_DATA);
        ASSERT_EQ(got.size(), c.samples);
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_EQ(got[i], uint8_t(c.start + i));
    }
}

// 2 x 65536 is a length whose low 16 bits are zero, yet every sample must still play.
TEST_F(Playback, BlockOfAMultipleOf65536SamplesPlaysEntirely)
{
    uint8_t *buf = ramp(2 * 65536 + 32);
    play_foreground(2 * 65536, 16000, buf + 5);
    // 5 + 131072 rounds up to 131088: 11 samples beyond the block
    ASSERT_EQ(captured_writes.size(), 2u * 65536 + 11);
    // The last write is offset 131087, which truncates to 15 in the ramp.
    EXPECT_EQ(captured_writes.back().value, uint8_t(131087));
}

// Defaulted == compares all five members, so any mask, vector or channel 0 mode left changed fails
// the comparison.
struct MachineInterrupts {
    uint8_t master, slave;
    far_ptr int08, int09;
    uint8_t mode0;

    static MachineInterrupts now()
    {
        return {inportb(PIC1_MASK), inportb(PIC2_MASK), getvect(0x08), getvect(0x09), pit_mode_word(0)};
    }
    bool operator==(const MachineInterrupts &) const = default;
};

MachineInterrupts during;
void note_interrupts_at_third_sample(size_t count)
{
    // The third write happens mid-playback, while the playback holds the machine.
    if (count == 3)
        during = MachineInterrupts::now();
}

TEST_F(Playback, EveryPlaybackPutsMasksVectorsAndTimerBack)
{
    // Unusual masks make it visible whether playback restores the caller's values or writes
    // defaults.
    outportb(PIC1_MASK, 0xB8);
    outportb(PIC2_MASK, 0xE5);
    const MachineInterrupts before = MachineInterrupts::now();
    uint8_t *buf = ramp(64);

    after_capture = note_interrupts_at_third_sample;
    play_foreground(40, 16000, buf);
    EXPECT_EQ(during.master, 0xFC);
    EXPECT_EQ(during.slave, 0xFF);
    EXPECT_NE(during.int09, before.int09);
    EXPECT_EQ(MachineInterrupts::now(), before);
    uint16_t count = 0;
    ASSERT_TRUE(pit_count_written(0, &count));
    EXPECT_EQ(count, 65535);

    // after_capture stays set, so clearing the capture restarts the count and the snapshot is
    // retaken during the background run.
    captured_writes.clear();
    play_background(40, 16000, buf);
    wait_idle();
    EXPECT_EQ(during.master, 0xFC);
    EXPECT_EQ(during.slave, 0xE5);  // background leaves the slave alone
    EXPECT_EQ(during.int09, before.int09);
    EXPECT_EQ(MachineInterrupts::now(), before);
    ASSERT_TRUE(pit_count_written(0, &count));
    EXPECT_EQ(count, 65535);
}

TEST_F(Playback, StopEndsAfterOneMoreSampleAndKeepsThePosition)
{
    uint8_t *buf = ramp(1024);
    play_background(1000, 16000, buf);
    while (captured_writes.size() < 10)
        cpu_halt();
    // Ten writes mean ten samples advanced.
    EXPECT_EQ(play_position(), 10);
    stop_playback();
    wait_idle();
    ASSERT_EQ(captured_writes.size(), 11u);
    // 1000 rounds up to 1008, so after stop the one extra write carries the block's last byte and
    // not buf[10].
    EXPECT_EQ(captured_writes.back().value, buf[1007]);  // the byte before the end mark
    EXPECT_EQ(play_position(), 11);
}

TEST_F(Playback, StoppedSampleIsHeldLikeAnyOtherAtLowRates)
{
    uint8_t *buf = ramp(1024);
    play_background(1000, 4000, buf);  // each sample held for four ticks
    while (captured_writes.size() < 10)
        cpu_halt();
    stop_playback();
    wait_idle();
    ASSERT_GT(captured_writes.size(), 10u);
    // At 4000 Hz against the 16000 Hz base rate, each sample takes four ticks, so the held last
    // byte adds between one and four writes.
    ASSERT_LE(captured_writes.size(), 14u);
    for (size_t i = 10; i < captured_writes.size(); i++)
        EXPECT_EQ(captured_writes[i].value, buf[1007]);
}

TEST_F(Playback, PositionCountsEverySampleAdvanced)
{
    uint8_t *buf = ramp(512);
    play_background(480, 24000, buf);  // 1.5 samples per tick
    wait_idle();
    EXPECT_EQ(play_position(), 480);
    // A step of 1.5 gives 480 / 1.5 = 320 ticks, but the position counts samples, not writes.
    EXPECT_EQ(captured_writes.size(), 320u);
}

TEST_F(Playback, BackgroundWaitsForTheRunningPlaybackToEnd)
{
    uint8_t *first = ramp(64);
    std::vector<uint8_t> second_storage(64, 200);
    play_background(32, 16000, first);
    // This is queued while the first block plays; because the first block is 32 aligned bytes,
    // nothing plays between the two blocks.
    play_background(16, 16000, second_storage.data() + 16);
    wait_idle();
    std::vector<uint8_t> got = captured_values(LPT1_DATA);
    ASSERT_GE(got.size(), 32u + 16u);
    for (size_t i = 0; i < 32; i++)
        EXPECT_EQ(got[i], i);
    EXPECT_EQ(got[32], 200);
}

void double_rate_at_tenth_sample(size_t count)
{
    if (count == 10)
        change_play_rate(32000);
}

TEST_F(Playback, RateChangeTakesEffectWithoutStopping)
{
    uint8_t *buf = ramp(64);
    after_capture = double_rate_at_tenth_sample;
    play_background(40, 16000, buf);
    wait_idle();
    std::vector<uint8_t> got = captured_values(LPT1_DATA);
    ASSERT_GE(got.size(), 13u);
    EXPECT_EQ(got[9], 9);
    // The change acts on the very next tick, so 9 is followed by 11 and then 13.
    EXPECT_EQ(got[10], 11);
    EXPECT_EQ(got[11], 13);
}

TEST_F(Playback, BaseRateChangedDuringPlaybackKeepsTheTimer)
{
    uint8_t *buf = ramp(64);
    play_background(40, 16000, buf);
    set_base_rate(8000);
    wait_idle();
    for (size_t i = 2; i < captured_writes.size(); i++)
        EXPECT_EQ(captured_writes[i].when - captured_writes[i - 1].when, 74u);
}

TEST_F(Playback, PrinterDacsOpenFromTheBiosPrinterCount)
{
    const struct {
        int printers;
        int lpt1, lpt2;
    } cases[] = {{0, -1, -1}, {1, 0, -1}, {2, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.printers);
        MachineConfig cfg;
        cfg.printer_ports = c.printers;
        machine_power_on_for_test(cfg);
        // Cleared so that each expected port below proves the open set it.
        snd.lpt_port = 0;
        EXPECT_EQ(lpt1_dac_open(), c.lpt1);
        if (c.lpt1 == 0) {
            EXPECT_EQ(snd.lpt_port, 0x378);
        }
        EXPECT_EQ(lpt2_dac_open(), c.lpt2);
        if (c.lpt2 == 0) {
            EXPECT_EQ(snd.lpt_port, 0x278);
        }
    }
}

TEST_F(Playback, Lpt1WithAZeroPortWordFails)
{
    // The machine still has a printer port, but a zero LPT1 word in the BIOS data area makes the
    // open fail.
    poke(BDA_SEG, BDA_LPT1, 0);
    EXPECT_EQ(lpt1_dac_open(), -1);
}

TEST_F(Playback, SpeakerEnableAndDisableSetChannel2AndTheGate)
{
    speaker_enable();
    EXPECT_EQ(pit_mode_word(2), 0x90);
    EXPECT_EQ(inportb(PORT_B) & 3, 3);
    speaker_disable();
    EXPECT_EQ(pit_mode_word(2), 0xB6);
    EXPECT_EQ(inportb(PORT_B) & 3, 0);
}

}  // namespace

namespace {

// Expanded memory: a handle whose logical pages hold a pattern that tells
// every sample (and every page) apart.
uint8_t ems_sample(uint32_t g) { return uint8_t(g * 7 + (g >> 8) + (g >> 14) * 91); }

int ems_maps_seen;
far_ptr ems_manager;

// Counts AH 0x44 calls and chains to the saved manager, so the calls still work.
void count_ems_maps(Regs &r)
{
    if (r.ah() == 0x44)
        ems_maps_seen++;
    call_isr(ems_manager, r);
}

class ExpandedPlayback : public SoundMachine {
protected:
    uint16_t load(uint32_t samples)
    {
        // Page count rounds up: 81820 samples need (81820 + 16383) / 16384 = 5 pages.
        uint16_t pages = uint16_t((samples + 16383) / 16384);
        Regs r;
        r.set_ah(0x43);
        r.bx = pages;
        int86(0x67, r);
        EXPECT_EQ(r.ah(), 0);
        uint16_t handle = r.dx;
        for (uint16_t k = 0; k < pages; k++) {
            Regs m;
            m.ax = 0x4400;
            m.bx = k;
            m.dx = handle;
            int86(0x67, m);
            EXPECT_EQ(m.ah(), 0);
            // Each page is filled through E000:0 just after being mapped there.
            uint8_t *frame = real_ptr(0xE000, 0);
            for (uint32_t i = 0; i < 16384; i++)
                frame[i] = ems_sample(k * 16384 + i);
        }
        return handle;
    }
};

TEST_F(ExpandedPlayback, OutputsExactlyTheLengthThroughThePageRing)
{
    // 81820 samples run past 65536, the first four pages.
    const uint32_t n = 5 * 16384 - 100;  // the 16-bit offset wraps once
    uint16_t handle = load(n);
    outportb(PIC1_MASK, 0xB8);
    const MachineInterrupts before = MachineInterrupts::now();
    play_expanded(int32_t(n), 16000, handle);
    EXPECT_EQ(MachineInterrupts::now(), before);
    std::vector<uint8_t> got = captured_values(LPT1_DATA);
    ASSERT_EQ(got.size(), n);
    size_t wrong = 0;
    for (uint32_t g = 0; g < n; g++)
        wrong += got[g] != ems_sample(g);
    EXPECT_EQ(wrong, 0u);
}

TEST_F(ExpandedPlayback, SkipsAndHoldsByTheStep)
{
    uint16_t handle = load(3 * 16384);
    play_expanded(30000, 32000, handle);
    std::vector<uint8_t> got = captured_values(LPT1_DATA);
    ASSERT_EQ(got.size(), 15000u);
    // Every 997th write is checked against sample 2i, the even samples the step of 2 lands on.
    for (uint32_t i = 0; i < got.size(); i += 997)
        EXPECT_EQ(got[i], ems_sample(2 * i));

    captured_writes.clear();
    play_expanded(1000, 8000, handle);
    // At half the base rate, each of the 1000 samples is written twice.
    EXPECT_EQ(captured_writes.size(), 2000u);
}

TEST_F(ExpandedPlayback, OnePageHandleMapsNothingAfterTheStart)
{
    uint16_t handle = load(16384);
    ems_maps_seen = 0;
    ems_manager = getvect(0x67);
    // Hooked after load, so only the mappings made by the playback are counted.
    setvect(0x67, count_ems_maps);
    play_expanded(16384, 16000, handle);
    setvect(0x67, ems_manager);
    EXPECT_EQ(ems_maps_seen, 1);
    EXPECT_EQ(captured_writes.size(), 16384u);
}

far_ptr bios_keyboard;
vclock key_interrupt_at;

void note_keyboard_interrupt(Regs &r)
{
    // Records the time INT 9 arrives, so writes can be split into before and after the key.
    key_interrupt_at = vtime_now();
    call_isr(bios_keyboard, r);
}

void press_key_at_sample_100(size_t count)
{
    if (count == 100)
        kbc_send(0x1E);
}

TEST_F(ExpandedPlayback, KeyPressLetsTenMoreSamplesPlay)
{
    uint16_t handle = load(2 * 16384);
    bios_kbd_clear();
    bios_keyboard = getvect(0x09);
    setvect(0x09, note_keyboard_interrupt);
    key_interrupt_at = 0;
    after_capture = press_key_at_sample_100;
    play_expanded(30000, 16000, handle);
    setvect(0x09, bios_keyboard);
    ASSERT_NE(key_interrupt_at, 0u);
    size_t after_key = 0;
    for (const PortWrite &w : captured_writes)
        after_key += w.when > key_interrupt_at;
    EXPECT_EQ(after_key, 10u);
    // The key remains in the BIOS buffer after playback ends.
    EXPECT_NE(keys_waiting(), 0);
}

void press_key_at_sample_295(size_t count)
{
    if (count == 295)
        kbc_send(0x1E);
}

TEST_F(ExpandedPlayback, KeyPressNearTheEndNeverPlaysPastIt)
{
    uint16_t handle = load(16384);
    bios_kbd_clear();
    after_capture = press_key_at_sample_295;
    play_expanded(300, 16000, handle);
    // With 5 samples left when the key arrives, output ends at the sound's end.
    EXPECT_EQ(captured_writes.size(), 300u) << "the sound's own 300 samples, no more";
}

}  // namespace

namespace {

using Clock = SoundMachine;

TEST_F(Clock, ResyncSetsTheDosTimeFromTheRealTimeClock)
{
    // Setting 3:04:05 puts the DOS time far from the RTC, so only the resync can bring them
    // together.
    dos_settime(3, 4, 5, 0);
    resync_dos_clock();
    Regs r;
    r.set_ah(0x02);
    int86(0x1A, r);
    auto bcd = [](uint8_t v) { return (v >> 4) * 10 + (v & 15); };
    // INT 1Ah AH 02h gives hours, minutes and seconds in BCD in CH, CL and DH.
    long rtc = (bcd(r.ch()) * 60L + bcd(r.cl())) * 60 + bcd(r.dh());
    int h, m, s, c;
    dos_gettime(&h, &m, &s, &c);
    long dos = (h * 60L + m) * 60 + s;
    // Taking the difference modulo a day lets a pass over midnight still count as within two
    // seconds.
    long diff = (rtc - dos + 86400) % 86400;
    EXPECT_TRUE(diff <= 2 || diff >= 86400 - 2) << rtc << " " << dos;
}

}  // namespace
