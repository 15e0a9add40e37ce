// The BIOS as power-on leaves it: the data area at 0040:0000 filled in from
// the machine settings, INT 11h, and the bell. The timer and keyboard
// services live in bios_timer.cpp and bios_keyboard.cpp; the video BIOS's
// words (the CRT controller port) in ega.cpp.
#include "platform/bios/bios.h"
#include "platform/core/cpu.h"
#include "platform/core/machine.h"
#include "platform/core/power_order.h"
#include "platform/core/memory.h"
#include "platform/chips/pit.h"
#include "platform/core/ports.h"
#include "platform/core/vtime.h"
#include "platform/chips/io_ports.h"

namespace {

constexpr uint16_t BDA_MEMORY_KB = 0x13, BDA_VIDEO_MODE = 0x49, BDA_COLUMNS = 0x4A;

constexpr uint16_t BELL_COUNT = 1331;  // 1193180 / 1331 = 896 Hz

void bios_int11(Regs &r) { r.ax = peek(BDA_SEG, BDA_EQUIPMENT); }

int clamp_count(int n) { return n < 0 ? 0 : n > 2 ? 2 : n; }

}  // namespace

void bios_power_on()
{
    setvect(0x11, bios_int11);

    int printers = clamp_count(machine_config.printer_ports);
    int floppies = clamp_count(machine_config.floppies);
    poke(BDA_SEG, BDA_LPT1, printers >= 1 ? LPT1_PORT : 0);
    poke(BDA_SEG, BDA_LPT2, printers >= 2 ? LPT2_PORT : 0);
    uint16_t equipment = 0x0020;  // bits 4-5: 80x25 colour at start
    if (floppies)
        equipment |= uint16_t(1 | (floppies - 1) << 6);
    equipment |= uint16_t(printers << 14);
    poke(BDA_SEG, BDA_EQUIPMENT, equipment);
    poke(BDA_SEG, BDA_MEMORY_KB, 640);
    pokeb(BDA_SEG, BDA_VIDEO_MODE, 3);
    poke(BDA_SEG, BDA_COLUMNS, 80);
    pokeb(0, SINGLE_DRIVE_OFF, 0);
}

uint16_t bios_equipment()
{
    Regs r;
    int86(0x11, r);
    return r.ax;
}

void bios_beep()
{
    uint8_t mode_word = pit_mode_word(2);
    uint16_t count;
    bool had_count = pit_count_written(2, &count);
    uint8_t port_b = inportb(PORT_B) & 0x0F;

    outportb(PIT_MODE, 0xB6);
    outportb(PIT_CH2, BELL_COUNT & 0xFF);
    outportb(PIT_CH2, BELL_COUNT >> 8);
    outportb(PORT_B, port_b | 3);
    // A counted delay loop, as the BIOS times it: interrupts are taken as
    // they come, and it ends even when every line is masked.
    vclock end = vtime_now() + PIT_HZ / 4;
    while (vtime_now() < end)
        cpu_loop_round();

    // Channel 2 as the program left it: its mode word and, for a tone
    // (modes 2 and 3), its count; a one-shot's pulse was over anyway.
    outportb(PIT_MODE, mode_word);
    int mode = (mode_word >> 1) & 3, access = (mode_word >> 4) & 3;
    if (had_count && (mode == 2 || mode == 3)) {
        if (access != 2)
            outportb(PIT_CH2, uint8_t(count & 0xFF));
        if (access != 1)
            outportb(PIT_CH2, uint8_t(count >> 8));
    }
    outportb(PORT_B, port_b);
}
