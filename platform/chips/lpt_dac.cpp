// Printer ports LPT1 (0x378) and LPT2 (0x278), each with a resistor-ladder
// DAC plugged into it. The data port latches the byte written and drives
// the eight data lines with it, so the DAC's output follows every write at
// once; reading the data port gives the latch back. Nothing else is plugged
// in: the status port reports an idle, ready printer and the control port
// keeps what was written to it.
#include "platform/core/machine.h"
#include "platform/core/power_order.h"
#include "platform/audio/mixer.h"
#include "platform/core/ports.h"
#include "platform/chips/io_ports.h"

namespace {

constexpr uint16_t LPT_BASE[2] = {LPT1_PORT, LPT2_PORT};
constexpr uint8_t STATUS_READY = 0xDF;    // not busy, no ack, paper, selected, no error
constexpr uint8_t CONTROL_UNUSED = 0xE0;  // bits that read as 1

struct Lpt {
    uint8_t data = 128;      // silence until the first write
    uint8_t control = 0x0C;  // init released, printer selected
    int source = -1;
};
Lpt lpts[2];

int lpt_of(uint16_t port) { return (port & 0xFFF8) == LPT_BASE[0] ? 0 : 1; }

uint8_t lpt_read(uint16_t port)
{
    const Lpt &l = lpts[lpt_of(port)];
    switch (port & 7) {
    case 0: return l.data;
    case 1: return STATUS_READY;
    case 2: return uint8_t(l.control | CONTROL_UNUSED);
    default: return 0xFF;
    }
}

void lpt_write(uint16_t port, uint8_t v)
{
    Lpt &l = lpts[lpt_of(port)];
    switch (port & 7) {
    case 0:
        // The same byte again changes nothing the DAC puts out.
        if (v != l.data) {
            l.data = v;
            mix_level(l.source, vtime_now(), v);
        }
        break;
    case 2: l.control = v & 0x1F; break;
    default: break;
    }
}

}  // namespace

void lpt_dac_power_on()
{
    for (int i = 0; i < 2; i++) {
        lpts[i] = Lpt{};
        if (i >= machine_config.printer_ports)
            continue;
        lpts[i].source = mix_source_new(MIX_DAC, ANALOG_PRINTER_DAC);
        port_claim(LPT_BASE[i], 3, lpt_read, lpt_write);
    }
}
