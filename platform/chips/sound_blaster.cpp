// Sound Blaster 2.0 at machine_config.sb_port: the DSP (version 2.01) with
// its direct-mode DAC and ADC, and the FM chip's timers.
//
// The real DSP is a small microcontroller behind four ports: base+6 holds it
// in reset while bit 0 is set and it says 0xAA about 20 us after release;
// base+0xC takes command and data bytes (bit 7 reads 1 while it is busy
// with the last one); base+0xE says in bit 7 that an answer byte waits at
// base+0xA, and reading it acknowledges the DSP's interrupt. The FM chip
// (base+8/9, also at the AdLib ports 0x388/0x389) is modelled only as far
// as its two timer flags, which is what cards are detected by. Either chip
// may be missing (sb_present: the DSP, sb_fm: the FM chip); missing ports
// float at 0xFF like any empty bus address.
#include "platform/chips/sound_blaster.h"
#include "platform/core/machine.h"
#include "platform/core/power_order.h"
#include "platform/audio/mixer.h"
#include "platform/chips/pic.h"
#include "platform/core/ports.h"
#include "platform/chips/io_ports.h"
#include <iterator>

namespace {

constexpr vclock micros(unsigned us) { return (vclock(us) * PIT_HZ + 999999) / 1000000; }

constexpr vclock RESET_TIME = micros(20);  // release of reset until 0xAA
constexpr vclock BUSY_TIME = micros(3);    // DSP digesting a byte
constexpr vclock ANSWER_TIME = micros(3);  // command until its answer
constexpr vclock F2_IRQ_TIME = micros(10);
constexpr vclock FM_TICK_US = 80;  // timer 1 counts in 80 us steps

// Card
bool present, fm_present;
uint16_t base;
int irq_line;  // PIC line, -1 when the card raises none
int dac_source = -1;

// DSP
bool in_reset;
vclock busy_until;
struct Answer {
    uint8_t byte;
    vclock ready;
};
Answer answers[16];  // the DSP's output queue
int answer_head, answer_count;
uint8_t last_read;
uint8_t command;  // command collecting its argument bytes
int args_wanted, args_have;
bool speaker_on;
uint8_t dac_value = 128;
bool irq_asserted;  // until base+0xE is read
int irq_slot = -1;

// FM chip
uint8_t fm_index;
uint8_t fm_t1_count;
bool fm_t1_running, fm_t1_masked;
uint8_t fm_flags;   // status bits 6 (timer 1) and 7 (IRQ)
vclock fm_t1_next;  // next overflow of timer 1

// Argument bytes of the commands a DSP 2.01 knows, so that a command the
// model does not act on never has its arguments taken for commands.
struct CommandArguments {
    uint8_t command, count;
};
constexpr CommandArguments DSP_ARGUMENTS[] = {
    {0x10, 1}, {0x14, 2}, {0x16, 2}, {0x17, 2}, {0x24, 2}, {0x38, 1}, {0x40, 1}, {0x48, 2},
    {0x74, 2}, {0x75, 2}, {0x76, 2}, {0x77, 2}, {0x80, 2}, {0xE0, 1}, {0xE2, 1}, {0xE4, 1},
};

int argument_count(uint8_t c)
{
    for (const CommandArguments &a : DSP_ARGUMENTS)
        if (a.command == c)
            return a.count;
    return 0;
}

// --- DSP -------------------------------------------------------------------

void update_output(vclock when) { mix_level(dac_source, when, speaker_on ? dac_value : 128); }

void queue_answer(uint8_t byte, vclock ready)
{
    if (answer_count == int(std::size(answers)))
        return;  // a full queue drops, as the DSP does
    answers[std::size_t(answer_head + answer_count) % std::size(answers)] = {byte, ready};
    answer_count++;
}

bool answer_ready(vclock now) { return answer_count > 0 && answers[answer_head].ready <= now; }

void reset_dsp_state()
{
    answer_head = answer_count = 0;
    args_wanted = args_have = 0;
    busy_until = 0;
    irq_asserted = false;
    if (irq_slot >= 0)
        vtimer_cancel(irq_slot);
    if (speaker_on) {
        speaker_on = false;
        update_output(vtime_now());
    }
}

void irq_fire()
{
    if (irq_asserted || irq_line < 0)
        return;  // the line is already high: no new edge
    irq_asserted = true;
    pic_raise(irq_line);
}

// A command with all its argument bytes.
void run_command(uint8_t c, uint8_t arg, vclock now)
{
    switch (c) {
    case 0x10:  // direct 8-bit output; the same byte again changes nothing
        if (arg != dac_value) {
            dac_value = arg;
            if (speaker_on)
                update_output(now);
        }
        break;
    case 0x20:  // direct 8-bit input
        queue_answer(capture_sample_at(now), now + ANSWER_TIME);
        break;
    case 0xD1:
        speaker_on = true;
        update_output(now);
        break;
    case 0xD3:
        speaker_on = false;
        update_output(now);
        break;
    case 0xE0:  // identification
        queue_answer(uint8_t(~arg), now + ANSWER_TIME);
        break;
    case 0xE1:  // version 2.01
        queue_answer(2, now + ANSWER_TIME);
        queue_answer(1, now + ANSWER_TIME);
        break;
    case 0xF2: vtimer_set(irq_slot, now + F2_IRQ_TIME); break;
    default: break;
    }
}

void dsp_byte(uint8_t v, vclock now)
{
    busy_until = now + BUSY_TIME;
    if (args_wanted > 0) {
        // Only the first argument byte matters to the commands acted on.
        if (args_have++ == 0 && args_wanted == 1)
            run_command(command, v, now);
        if (args_have == args_wanted)
            args_wanted = 0;
        return;
    }
    command = v;
    args_wanted = argument_count(v);
    args_have = 0;
    if (args_wanted == 0)
        run_command(v, 0, now);
}

// --- FM chip ---------------------------------------------------------------

vclock fm_t1_period() { return (vclock(256 - fm_t1_count) * FM_TICK_US * PIT_HZ + 999999) / 1000000; }

// Brings the timer flags up to now: timer 1 reloads and runs on after
// each overflow, setting its flag unless masked.
void fm_update(vclock now)
{
    if (!fm_t1_running || now < fm_t1_next)
        return;
    if (!fm_t1_masked)
        fm_flags |= 0xC0;
    vclock period = fm_t1_period();
    fm_t1_next += ((now - fm_t1_next) / period + 1) * period;
}

void fm_write(uint8_t reg, uint8_t v, vclock now)
{
    fm_update(now);
    if (reg == 2) {
        fm_t1_count = v;
    } else if (reg == 4) {
        if (v & 0x80) {  // IRQ reset: clears the flags only
            fm_flags = 0;
            return;
        }
        fm_t1_masked = v & 0x40;
        bool start = v & 0x01;
        if (start && !fm_t1_running)
            fm_t1_next = now + fm_t1_period();
        fm_t1_running = start;
    }
}

uint8_t fm_status(vclock now)
{
    fm_update(now);
    return uint8_t(fm_flags | 0x06);  // low bits as an OPL2 reads them
}

// --- Ports -----------------------------------------------------------------

uint8_t card_read(uint16_t port)
{
    vclock now = vtime_now();
    switch (port - base) {
    case FM_ADDRESS: return fm_present ? fm_status(now) : 0xFF;
    case DSP_READ_DATA:
        if (answer_ready(now)) {
            last_read = answers[answer_head].byte;
            answer_head = (answer_head + 1) % int(std::size(answers));
            answer_count--;
        }
        return last_read;
    case DSP_WRITE: return now < busy_until || in_reset ? 0xFF : 0x7F;
    case DSP_READ_STATUS: irq_asserted = false; return answer_ready(now) ? 0xFF : 0x7F;
    default: return 0xFF;
    }
}

void card_write(uint16_t port, uint8_t v)
{
    vclock now = vtime_now();
    switch (port - base) {
    case DSP_RESET:
        if (v & 1) {
            in_reset = true;
            reset_dsp_state();
        } else if (in_reset) {
            in_reset = false;
            queue_answer(0xAA, now + RESET_TIME);
        }
        break;
    case FM_ADDRESS:
        if (fm_present)
            fm_index = v;
        break;
    case FM_DATA:
        if (fm_present)
            fm_write(fm_index, v, now);
        break;
    case DSP_WRITE:
        if (!in_reset)
            dsp_byte(v, now);
        break;
    default: break;
    }
}

uint8_t adlib_read(uint16_t port) { return port == ADLIB_PORT ? fm_status(vtime_now()) : 0xFF; }

void adlib_write(uint16_t port, uint8_t v)
{
    if (port == ADLIB_PORT)
        fm_index = v;
    else
        fm_write(fm_index, v, vtime_now());
}

}  // namespace

void sb_power_on()
{
    present = machine_config.sb_present;
    fm_present = machine_config.sb_fm;
    base = machine_config.sb_port;
    // The card's IRQ 2 jumper drives the bus line an AT routes to IRQ 9,
    // which the BIOS hands on to INT 0Ah. Raising master line 2 reaches the
    // same vector behind the same master mask bit in one step.
    int irq = machine_config.sb_irq;
    irq_line = irq >= 1 && irq <= 15 ? irq : -1;
    in_reset = false;
    speaker_on = false;
    dac_value = 128;
    last_read = 0;
    fm_index = fm_t1_count = fm_flags = 0;
    fm_t1_running = fm_t1_masked = false;
    dac_source = -1;
    irq_slot = -1;
    if (present) {
        dac_source = mix_source_new(MIX_DAC, ANALOG_SB20);
        irq_slot = vtimer_new(irq_fire);
        reset_dsp_state();
        port_claim(base, 16, card_read, card_write);
    } else if (fm_present) {
        port_claim(base + FM_ADDRESS, 2, card_read, card_write);  // a card without its DSP
    }
    if (fm_present)
        port_claim(ADLIB_PORT, 2, adlib_read, adlib_write);
}

bool blaster_dsp_at(uint16_t port) { return present && port == base; }

void blaster_reset_dsp()
{
    if (!present)
        return;
    in_reset = false;
    reset_dsp_state();
}

void blaster_speaker(bool on)
{
    if (!present || speaker_on == on)
        return;
    speaker_on = on;
    update_output(vtime_now());
}

void blaster_dac_write(vfine when, uint8_t sample)
{
    // The same byte again changes nothing the DAC puts out.
    if (!present || sample == dac_value)
        return;
    dac_value = sample;
    if (speaker_on)
        mix_level_fine(dac_source, when, dac_value);
}

uint8_t blaster_output_level() { return speaker_on ? dac_value : 128; }

void blaster_raise_irq() { irq_fire(); }
