// The BIOS as programs find it: the data area after power-on, INT 11h, the
// tick count and INT 1Ah, and the bell leaving the speaker as it was.
#include <gtest/gtest.h>

#include "platform/bios/bios.h"
#include "platform/core/cpu.h"
#include "platform/core/machine.h"
#include "platform/core/memory.h"
#include "platform/chips/pit.h"
#include "platform/core/ports.h"
#include "platform/chips/speaker.h"
#include "platform/core/vtime.h"
#include "platform/chips/io_ports.h"

#include <ctime>

namespace {

// Counts calls of the INT 1Ch hook. The tick tests reset it after installing the hook.
int user_ticks;
void on_user_tick(Regs &) { user_ticks++; }

struct Bios : ::testing::Test {
    // Each test starts from a default machine that has just been powered on.
    void SetUp() override { machine_power_on_for_test(MachineConfig{}); }

    // Halts again and again until virtual time reaches the end. The last halt may carry time a
    // little past it.
    void run_for(vclock clocks)
    {
        vclock end = vtime_now() + clocks;
        while (vtime_now() < end)
            cpu_halt();
    }
    // INT 1Ah function 00h returns the tick count as CX (high word) and DX (low word). AL holds
    // the midnight flag, which the caller can capture through the optional pointer.
    uint32_t read_ticks(uint8_t *midnight = nullptr)
    {
        Regs r;
        r.set_ah(0x00);
        int86(0x1A, r);
        if (midnight)
            *midnight = r.al();
        return uint32_t(r.cx) << 16 | r.dx;
    }
    // INT 1Ah function 01h sets the count from CX:DX, split the same way as in read_ticks.
    void set_ticks(uint32_t t)
    {
        Regs r;
        r.set_ah(0x01);
        r.cx = uint16_t(t >> 16);
        r.dx = uint16_t(t);
        int86(0x1A, r);
    }
};

TEST_F(Bios, EquipmentWordAndPrinterPortsFollowTheSettings)
{
    // Worked example for the last row: two floppies give 0x01 plus 0x40 (bits 6–7 hold the drive
    // count minus one), plus 0x20, which all rows share. Two printers give 0x8000 from bits 14–15.
    // A port that is absent reads 0.
    struct {
        int printers, floppies;
        uint16_t equipment, lpt1, lpt2;
    } cases[] = {
        {2, 0, 0x8020, 0x378, 0x278},
        {1, 1, 0x4021, 0x378, 0},
        {0, 2, 0x0061, 0, 0},
    };
    for (auto &c : cases) {
        MachineConfig cfg;
        cfg.printer_ports = c.printers;
        cfg.floppies = c.floppies;
        // Each row powers the machine on again, because the settings take effect at power-on.
        machine_power_on_for_test(cfg);
        Regs r;
        int86(0x11, r);
        EXPECT_EQ(r.ax, c.equipment) << c.printers << " " << c.floppies;
        EXPECT_EQ(bios_equipment(), c.equipment);
        EXPECT_EQ(peek(BDA_SEG, BDA_LPT1), c.lpt1);
        EXPECT_EQ(peek(BDA_SEG, BDA_LPT2), c.lpt2);
    }
}

TEST_F(Bios, DataAreaAtPowerOn)
{
    // An empty buffer has head and tail at its start. 0x3D4 is the colour CRTC index port.
    EXPECT_EQ(peek(BDA_SEG, BDA_KBD_HEAD), BDA_KBD_BUFFER);
    EXPECT_EQ(peek(BDA_SEG, BDA_KBD_TAIL), BDA_KBD_BUFFER);
    EXPECT_EQ(peek(BDA_SEG, BDA_CRTC_PORT), 0x3D4);
    EXPECT_EQ(peekb(0, SINGLE_DRIVE_OFF), 0);
    EXPECT_TRUE(bios_kbd_empty());
}

TEST_F(Bios, TickCountRunsAt18Point2Hz)
{
    setvect(0x1C, on_user_tick);
    user_ticks = 0;
    set_ticks(1000);
    run_for(5 * PIT_HZ);
    // At 18.2065 Hz, 5 s gives 91.03 ticks, so 90–92 allows one tick either way.
    uint32_t ticks = read_ticks() - 1000;
    EXPECT_GE(ticks, 90u);  // 5 s * 18.2065 Hz
    EXPECT_LE(ticks, 92u);
    EXPECT_EQ(uint32_t(user_ticks), ticks);
}

TEST_F(Bios, TickCountRollsOverAtMidnight)
{
    setvect(0x1C, on_user_tick);
    user_ticks = 0;
    // 0x1800AF is one below 0x1800B0, the number of ticks in a day. The next tick wraps the count
    // to 0 and sets the flag.
    set_ticks(0x1800AF);
    while (user_ticks == 0)
        cpu_halt();
    uint8_t midnight;
    // The first read reports the flag and clears it, so the second read sees 0.
    EXPECT_EQ(read_ticks(&midnight), 0u);
    EXPECT_EQ(midnight, 1);
    read_ticks(&midnight);
    EXPECT_EQ(midnight, 0);
}

TEST_F(Bios, RealTimeClockGivesHostLocalTimeInBcd)
{
    // Packs two decimal digits into a byte: 59 becomes 0x59.
    auto bcd = [](int v) { return (v / 10) << 4 | v % 10; };
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    Regs r;
    r.set_ah(0x04);
    int86(0x1A, r);
    EXPECT_FALSE(r.carry());
    // Function 04h returns century, year, month and day in CH, CL, DH and DL.
    EXPECT_EQ(r.ch(), bcd((tm.tm_year + 1900) / 100));
    EXPECT_EQ(r.cl(), bcd(tm.tm_year % 100));
    EXPECT_EQ(r.dh(), bcd(tm.tm_mon + 1));
    EXPECT_EQ(r.dl(), bcd(tm.tm_mday));
    r = Regs();
    r.set_ah(0x02);
    int86(0x1A, r);
    EXPECT_FALSE(r.carry());
    int seconds = ((r.ch() >> 4) * 10 + (r.ch() & 15)) * 3600 + ((r.cl() >> 4) * 10 + (r.cl() & 15)) * 60 +
                  (r.dh() >> 4) * 10 + (r.dh() & 15);
    int host = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    // Adding 86400 keeps the difference positive across midnight.
    EXPECT_LE((seconds - host + 86400) % 86400, 2);
}

TEST_F(Bios, BellSoundsAbout896HzAndLeavesSampleModeAsItWas)
{
    // Channel 2, low byte only, mode 0: a single byte is the whole count.
    outportb(PIT_MODE, 0x90);  // the speaker held in sample mode
    // Bits 0 and 1 of port B open the channel 2 gate and connect the speaker.
    outportb(PORT_B, uint8_t(inportb(PORT_B) | 3));
    vclock start = vtime_now();
    bios_beep();
    vclock end = vtime_now();
    EXPECT_GE(end - start, PIT_HZ / 4);
    EXPECT_LT(end - start, PIT_HZ / 4 + 100);

    // The bell's last edges: half periods of 666 and 665 clocks.
    SpeakerEdge e[64];
    int n = speaker_recent_edges(e, 64);
    // Each gap is half of a 1331-clock period, which at the PIT's 1.19 MHz is about 896 Hz.
    int halves = 0;
    for (int i = 1; i < n; i++) {
        if (e[i].when >= end - 10)
            break;
        vclock d = e[i].when - e[i - 1].when;
        EXPECT_TRUE(d == 665 || d == 666) << d;
        halves++;
    }
    EXPECT_GT(halves, 40);

    // Channel 2's mode word and port B must be back as they were before the bell.
    EXPECT_EQ(pit_mode_word(2), 0x90);
    EXPECT_EQ(inportb(PORT_B) & 3, 3);
    // A single byte is a whole count again: a pulse of 20 clocks.
    vclock t = vtime_now();
    outportb(PIT_CH2, 20);
    vtime_advance_to(t + 40);
    n = speaker_recent_edges(e, 64);
    ASSERT_GE(n, 1);
    EXPECT_EQ(e[n - 1].when, t + 20);
    EXPECT_EQ(e[n - 1].level, 1);
}

TEST_F(Bios, BellEndsWithEveryInterruptLineMasked)
{
    // With every line masked, no tick reaches the CPU, yet the bell must still last a quarter
    // second.
    outportb(PIC1_MASK, 0xFF);
    vclock start = vtime_now();
    bios_beep();
    EXPECT_GE(vtime_now() - start, PIT_HZ / 4);
}

TEST_F(Bios, BellRestoresARunningTone)
{
    // Channel 2, low byte then high byte, mode 3 (square wave).
    outportb(PIT_MODE, 0xB6);
    outportb(PIT_CH2, 0xD0);  // 2000
    outportb(PIT_CH2, 0x07);
    outportb(PORT_B, 0x03);
    bios_beep();
    vclock t = vtime_now();
    vtime_advance_to(t + 5000);
    SpeakerEdge e[4];
    // A count of 2000 flips the output every 1000 clocks, so the tone runs on after the bell.
    ASSERT_EQ(speaker_recent_edges(e, 4), 4);
    for (int i = 1; i < 4; i++)
        EXPECT_EQ(e[i].when - e[i - 1].when, 1000u);
}

}  // namespace
