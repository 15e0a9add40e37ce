// A small program for the virtual PC: its own INT 08h handler at 16000 Hz
// writes a 1 kHz sine, one 8-bit sample per tick, for 16000 ticks.
//   tone_program lpt      to the DAC on LPT1
//   tone_program speaker  to the PC speaker by pulse width
#include "platform/core/cpu.h"
#include "platform/core/machine.h"
#include "platform/core/memory.h"
#include "platform/core/ports.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int BASE_RATE = 16000;
constexpr int TICKS = 16000;
uint8_t sine[16];
volatile int ticks_done;
bool use_speaker;
uint16_t lpt_port;

void tick(Regs &)
{
    if (ticks_done < TICKS) {
        uint8_t s = sine[ticks_done % 16];
        if (use_speaker)
            outportb(0x42, uint8_t((s >> 2) + 1));
        else
            outportb(lpt_port, s);
        ticks_done = ticks_done + 1;
    }
    outportb(0x20, 0x20);
}

} // namespace

int main(int argc, char **argv)
{
    use_speaker = argc > 1 && !std::strcmp(argv[1], "speaker");
    for (int i = 0; i < 16; i++)
        sine[i] = uint8_t(std::lround(127.5 + 127.0 * std::sin(2 * M_PI * i / 16)));

    machine_config_from_env();
    machine_power_on();
    lpt_port = peek(BDA_SEG, BDA_LPT1);
    if (!use_speaker && !lpt_port) {
        std::printf("No printer port.\n");
        return 1;
    }
    if (use_speaker) {
        outportb(0x43, 0x90);                 // channel 2, low byte, mode 0
        outportb(0x61, inportb(0x61) | 3);
    }
    far_ptr old = getvect(8);
    disable();
    setvect(8, tick);
    uint16_t divisor = uint16_t(1193180 / BASE_RATE);
    outportb(0x40, uint8_t(divisor));
    outportb(0x40, uint8_t(divisor >> 8));
    enable();
    while (ticks_done < TICKS)
        cpu_halt();
    disable();
    outportb(0x40, 0xFF);
    outportb(0x40, 0xFF);
    setvect(8, old);
    enable();
    if (use_speaker)
        outportb(0x61, inportb(0x61) & ~3);
    if (!use_speaker)
        outportb(lpt_port, 128);
    machine_power_off();
    return 0;
}
