// Opening the output devices, the base rate, and the two housekeeping
// calls that belong with them (keys waiting, the DOS clock).
#include "sound/output_module.h"
#include "sound/ct_voice.h"
#include "sound/sb_dsp.h"
#include "sound/scope.h"
#include "platform/core/cpu.h"
#include "platform/dos/dos.h"
#include "platform/core/memory.h"
#include "platform/core/ports.h"
#include "platform/chips/io_ports.h"

namespace {

const SoundModule INITIAL_STATE = {
    .saved_master_mask = 0,
    .saved_slave_mask = 0,
    .saved_int08 = 0,
    .saved_int09 = 0,
    .base_rate = INITIAL_BASE_RATE,
    .step_frac = 0,
    .step_whole = 0,
    .read_ptr = nullptr,
    .position = 0,
    .end_mark = nullptr,
    .play_state = PLAY_IDLE,
    .phase = 0,
    .sb_base = INITIAL_SB_PORT,
    .lpt_port = INITIAL_LPT_PORT,
    .device = DEV_SPEAKER_A,
    .ems_pages = 0,
    .ems_frame_seg = 0,
    .ems_offset = 0,
};

}  // namespace

SoundModule snd = INITIAL_STATE;

void sound_module_reset()
{
    snd = INITIAL_STATE;
    sb_port = INITIAL_SB_PORT;
    sb_irq = 0;
    fm_delay1 = fm_delay2 = 0;
    ctv_status = 0;
    scope.enabled = 0;
}

void set_base_rate(uint16_t rate) { snd.base_rate = rate; }

void set_output_device(uint16_t device) { snd.device = device; }

int speaker_enable()
{
    outportb(PIT_MODE, 0x90);  // channel 2, low byte only, mode 0
    outportb(PORT_B, inportb(PORT_B) | 0x03);
    return 0;
}

void speaker_disable()
{
    outportb(PIT_MODE, 0xB6);  // channel 2, low/high byte, mode 3
    outportb(PORT_B, uint8_t(inportb(PORT_B) & ~0x03));
}

static uint8_t printer_count_bits()
{
    Regs r;
    int86(0x11, r);
    return r.ah() >> 6;
}

// The DAC on a printer port the BIOS knows: its data port from the BIOS
// data area, 0 there meaning no port.
static int dac_open(bool printer_counted, uint16_t bda_offset)
{
    if (!printer_counted)
        return -1;
    uint16_t port = peek(BDA_SEG, bda_offset);
    if (port == 0)
        return -1;
    snd.lpt_port = port;
    return 0;
}

int lpt1_dac_open() { return dac_open(printer_count_bits() != 0, BDA_LPT1); }

int lpt2_dac_open() { return dac_open(printer_count_bits() & 2, BDA_LPT2); }

uint16_t keys_waiting() { return uint16_t(peek(BDA_SEG, BDA_KBD_HEAD) - peek(BDA_SEG, BDA_KBD_TAIL)); }

static int from_bcd(uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }

void resync_dos_clock()
{
    Regs r;
    r.set_ah(0x04);  // real-time clock date
    r.cx = 0;
    int86(0x1A, r);
    if (r.ch() < 0x19)
        return;  // no clock answered
    Regs t;
    t.set_ah(0x02);  // real-time clock time
    int86(0x1A, t);
    dos_settime(from_bcd(t.ch()), from_bcd(t.cl()), from_bcd(t.dh()), 0);
}
