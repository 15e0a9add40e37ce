// The BIOS time services: the tick handler on IRQ 0 (INT 08h), which counts
// the day in 18.2 Hz ticks at 0040:006C and calls the user hook INT 1Ch,
// and INT 1Ah, which reads that count and the real-time clock (the host's
// local time).
#include <ctime>
#include "platform/bios/bios.h"
#include "platform/core/cpu.h"
#include "platform/core/power_order.h"
#include "platform/core/memory.h"
#include "platform/core/ports.h"
#include "platform/chips/io_ports.h"

namespace {

constexpr uint32_t TICKS_PER_DAY = 0x1800B0;

uint32_t ticks() { return peek(BDA_SEG, BDA_TICKS) | uint32_t(peek(BDA_SEG, BDA_TICKS + 2)) << 16; }

void set_ticks(uint32_t t)
{
    poke(BDA_SEG, BDA_TICKS, uint16_t(t));
    poke(BDA_SEG, BDA_TICKS + 2, uint16_t(t >> 16));
}

uint8_t bcd(int v) { return uint8_t(v / 10 << 4 | v % 10); }

std::tm host_local_time()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

void bios_int1a(Regs &r)
{
    switch (r.ah()) {
    case 0x00: {  // read the tick count; AL says whether midnight passed
        uint32_t t = ticks();
        r.cx = uint16_t(t >> 16);
        r.dx = uint16_t(t);
        r.set_al(peekb(BDA_SEG, BDA_MIDNIGHT));
        pokeb(BDA_SEG, BDA_MIDNIGHT, 0);
        break;
    }
    case 0x01:  // set the tick count
        set_ticks(uint32_t(r.cx) << 16 | r.dx);
        pokeb(BDA_SEG, BDA_MIDNIGHT, 0);
        break;
    case 0x02: {  // real-time clock time, BCD
        std::tm tm = host_local_time();
        r.set_ch(bcd(tm.tm_hour));
        r.set_cl(bcd(tm.tm_min));
        r.set_dh(bcd(tm.tm_sec > 59 ? 59 : tm.tm_sec));
        r.set_dl(tm.tm_isdst > 0 ? 1 : 0);
        r.set_carry(false);
        break;
    }
    case 0x04: {  // real-time clock date, BCD
        std::tm tm = host_local_time();
        int year = tm.tm_year + 1900;
        r.set_ch(bcd(year / 100));
        r.set_cl(bcd(year % 100));
        r.set_dh(bcd(tm.tm_mon + 1));
        r.set_dl(bcd(tm.tm_mday));
        r.set_carry(false);
        break;
    }
    }
}

}  // namespace

void bios_timer_power_on()
{
    // The count starts at the time of day, as the BIOS sets it from the clock.
    std::tm tm = host_local_time();
    uint32_t seconds = uint32_t(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
    set_ticks(uint32_t(uint64_t(seconds) * TICKS_PER_DAY / 86400));
    pokeb(BDA_SEG, BDA_MIDNIGHT, 0);
    setvect(0x08, bios_int08);
    setvect(0x1A, bios_int1a);
    // Channel 0 in mode 3 with 65536 (18.2 Hz ticks), channel 1 refreshing
    // memory every 18 clocks, channel 2 ready for tones in mode 3.
    outportb(PIT_MODE, 0x36);
    outportb(PIT_CH0, 0);
    outportb(PIT_CH0, 0);
    outportb(PIT_MODE, 0x54);
    outportb(PIT_CH1, 18);
    outportb(PIT_MODE, 0xB6);
}

void bios_int08(Regs &r)
{
    uint32_t t = ticks() + 1;
    if (t >= TICKS_PER_DAY) {
        t = 0;
        pokeb(BDA_SEG, BDA_MIDNIGHT, 1);
    }
    set_ticks(t);
    int86(0x1C, r);
    outportb(PIC1_COMMAND, PIC_EOI);
}
