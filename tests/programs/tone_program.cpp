// A small program for the virtual PC: its own INT 08h handler at 16000 Hz
// writes a 1 kHz sine, one 8-bit sample per tick, for 16000 ticks.
//   tone_program lpt      to the DAC on LPT1
//   tone_program speaker  to the PC speaker by pulse width
#include "platform/core/cpu.h"
#include "platform/core/machine.h"
#include "platform/core/memory.h"
#include "platform/core/ports.h"
#include "platform/chips/io_ports.h"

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
            outportb(PIT_CH2, uint8_t((s >> 2) + 1));
        else
            outportb(lpt_port, s);
        ticks_done = ticks_done + 1;
    }
    outportb(PIC1_COMMAND, PIC_EOI);
}

}  // namespace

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
        outportb(PIT_MODE, 0x90);  // channel 2, low byte, mode 0
        outportb(PORT_B, inportb(PORT_B) | 3);
    }
    far_ptr old = getvect(8);
    disable();
    setvect(8, tick);
    uint16_t divisor = uint16_t(1193180 / BASE_RATE);
    outportb(PIT_CH0, uint8_t(divisor));
    outportb(PIT_CH0, uint8_t(divisor >> 8));
    enable();
    while (ticks_done < TICKS)
        cpu_halt();
    disable();
    outportb(PIT_CH0, 0xFF);
    outportb(PIT_CH0, 0xFF);
    setvect(8, old);
    enable();
    if (use_speaker)
        outportb(PORT_B, inportb(PORT_B) & ~3);
    if (!use_speaker)
        outportb(lpt_port, 128);
    machine_power_off();
    return 0;
}
