// Sound Blaster DSP access and detection. Every wait is bounded (512 DSP
// polls, 32 reads after a reset, 64 FM status polls, 65536 interrupt polls)
// so that a missing card costs time, never a hang.
#include "sound/sb_dsp.h"
#include "sound/output_module.h"
#include "platform/core/cpu.h"
#include "platform/core/ports.h"
#include "platform/chips/io_ports.h"

uint16_t sb_port = 0x220;
volatile uint16_t sb_irq = 0;
// Set by calibrate_delay; while they are 0, each fm_write delay runs 65536 rounds, because
// delay_loop wraps.
uint16_t fm_delay1 = 0, fm_delay2 = 0;

namespace {

constexpr int DSP_POLLS = 512;
constexpr int RESET_READS = 32;
constexpr int FM_POLLS = 64;
constexpr long IRQ_POLLS = 65536;
// dsp_write_wait sends 0xF2 after a probe; on a port where no DSP answers
// the busy bit never clears, so it gives up after this many polls.
constexpr long WRITE_WAIT_POLLS = 65536;

// The master interrupt mask, saved by sb_find_irq and by calibrate_delay; each puts it back before
// returning.
uint8_t saved_master_mask;
// Flipped by calibration_tick on each timer interrupt while the foreground loops read it, hence
// volatile.
volatile uint16_t calibration_flag;

}  // namespace

// A count-down loop of n rounds; 0 runs 65536.
static void delay_loop(uint16_t n)
{
    // The count drops after the round, so n = 0 wraps to 65535 and the loop runs 65536 times.
    do {
        cpu_loop_round();
        n--;
    } while (n != 0);
}

int dsp_read_at(uint16_t base)
{
    // Bit 7 of the read-status port set means a byte waits.
    for (int i = 0; i < DSP_POLLS; i++)
        if (inportb(base + DSP_READ_STATUS) & 0x80)
            return inportb(base + DSP_READ_DATA);
    return -1;
}

int dsp_write_at(uint16_t base, uint8_t v)
{
    for (int i = 0; i < DSP_POLLS; i++) {
        // Bit 7 clear on the write port means the DSP takes a byte.
        if (!(inportb(base + DSP_WRITE) & 0x80)) {
            outportb(base + DSP_WRITE, v);
            return 0;
        }
    }
    return -1;
}

int dsp_read() { return dsp_read_at(sb_port); }

int dsp_write(uint8_t v) { return dsp_write_at(sb_port, v); }

void dsp_write_wait(uint8_t v)
{
    for (long i = 0; i < WRITE_WAIT_POLLS; i++) {
        if (!(inportb(sb_port + DSP_WRITE) & 0x80)) {
            outportb(sb_port + DSP_WRITE, v);
            return;
        }
    }
}

int dsp_reset()
{
    outportb(sb_port + DSP_RESET, 1);
    delay_loop(256);
    outportb(sb_port + DSP_RESET, 0);
    for (int i = 0; i < RESET_READS; i++)
        if (dsp_read() == 0xAA)
            return 0;
    return 1;
}

int sb_direct_open(uint16_t base)
{
    snd.sb_base = base;
    disable();
    outportb(base + DSP_RESET, 1);
    delay_loop(256);
    outportb(base + DSP_RESET, 0);
    enable();
    // Unlike dsp_reset, which allows 32 reads, a single read of up to 512 polls must bring 0xAA.
    if (dsp_read_at(base) != 0xAA)
        return -1;
    if (dsp_write_at(base, 0xD1) != 0)
        return -1;
    return 0;
}

void sb_direct_speaker_off() { dsp_write_at(snd.sb_base, 0xD3); }

void fm_write(uint8_t reg, uint8_t value)
{
    outportb(sb_port + FM_ADDRESS, reg);
    delay_loop(fm_delay1);
    outportb(sb_port + FM_DATA, value);
    delay_loop(fm_delay2);
}

int fm_wait_status(uint8_t expected)
{
    for (int i = 0; i < FM_POLLS; i++)
        if ((inportb(sb_port + FM_ADDRESS) & 0xE0) == (expected & 0xE0))
            return 0;
    return -1;
}

static bool echo_test(uint8_t v)
{
    // True when the read port returns the byte just written to the reset port.
    outportb(sb_port + DSP_RESET, v);
    outportb(sb_port + DSP_READ_DATA, 0x00);
    return inportb(sb_port + DSP_READ_DATA) == v;
}

static bool dsp_identifies()
{
    if (dsp_reset() != 0)
        return false;
    // 0x39 is the bit complement of 0xC6; a DSP that gives it back counts as identified.
    if (dsp_write(0xE0) != 0 || dsp_write(0xC6) != 0)
        return false;
    return dsp_read() == 0x39;
}

int sb_probe()
{
    int result = 0;
    // An echoing port is reported as SB_ECHO with no DSP test or calibration, so SB_ECHO and
    // SB_DSP never come together.
    if (echo_test(0xC6) && echo_test(0x39)) {
        result = SB_ECHO;
    } else if (dsp_identifies()) {
        result = SB_DSP;
        calibrate_delay();
    }
    fm_write(0x01, 0x00);
    fm_write(0x04, 0x60);  // reset both timers
    fm_write(0x04, 0x80);  // and their flags
    // The FM test runs whatever the DSP result: status top bits 000 after the timer reset and 110
    // once timer 1 runs add SB_FM; an identified DSP with FM gives 4 + 2 = 6.
    if (fm_wait_status(0x00) != 0)
        return result;
    fm_write(0x02, 0xFF);
    fm_write(0x04, 0x21);  // start timer 1
    if (fm_wait_status(0xC0) != 0)
        return result;
    fm_write(0x04, 0x60);
    fm_write(0x04, 0x80);
    return result + SB_FM;
}

static void set_vector(int n, far_ptr p)
{
    disable();
    setvect(n, p);
    enable();
}

// There is one instance per candidate line, so whichever handler runs stores its own line in
// sb_irq.
template <uint16_t IRQ> static void irq_found(Regs &)
{
    sb_irq = IRQ;
    inportb(sb_port + DSP_READ_STATUS);  // acknowledges the DSP
    outportb(PIC1_COMMAND, PIC_EOI);
}

uint16_t sb_find_irq()
{
    static const int vectors[4] = {0x0A, 0x0B, 0x0D, 0x0F};
    static const isr_fn handlers[4] = {irq_found<2>, irq_found<3>, irq_found<5>, irq_found<7>};
    far_ptr saved[4];
    for (int i = 0; i < 4; i++) {
        saved[i] = getvect(vectors[i]);
        set_vector(vectors[i], isr_address(handlers[i]));
    }
    saved_master_mask = inportb(PIC1_MASK);
    // 0x53 clears mask bits 2, 3, 5 and 7, unmasking the four candidates and keeping the rest as
    // saved: a saved 0xFF becomes 0x53.
    outportb(PIC1_MASK, saved_master_mask & 0x53);
    sb_irq = 0;
    dsp_write_wait(0xF2);
    // Waits until a handler sets sb_irq or 65536 rounds pass; if none runs, sb_irq stays 0.
    for (long i = 0; i < IRQ_POLLS && sb_irq == 0; i++)
        cpu_loop_round();
    outportb(PIC1_MASK, saved_master_mask);
    for (int i = 3; i >= 0; i--)
        set_vector(vectors[i], saved[i]);
    return sb_irq;
}

static void calibration_tick(Regs &)
{
    calibration_flag = uint16_t(~calibration_flag);
    outportb(PIC1_COMMAND, PIC_EOI);
}

void calibrate_delay()
{
    far_ptr saved_int08 = getvect(0x08);
    disable();
    saved_master_mask = inportb(PIC1_MASK);
    outportb(PIC1_MASK, 0xFE);  // the timer alone
    outportb(PIT_MODE, 0x36);
    outportb(PIT_CH0, 7000 & 0xFF);  // about 170.5 Hz
    outportb(PIT_CH0, 7000 >> 8);
    setvect(0x08, calibration_tick);
    calibration_flag = 0;
    uint16_t count = 0;
    enable();
    // Waits for the first tick (flag nonzero) and then the second (flag back to 0), so counting
    // starts right at a tick.
    while (calibration_flag == 0)
        cpu_halt();
    while (calibration_flag != 0)
        cpu_halt();
    // Rounds of a loop shaped like the delay loop, over one timer period.
    do {
        cpu_loop_round();
        count++;
    } while (calibration_flag == 0);
    // The third tick ended the count, so count holds the rounds in one timer period of about 5.9
    // ms; the timer goes back to divisor 0xFFFF and the old mask.
    disable();
    outportb(PIC1_MASK, saved_master_mask);
    outportb(PIT_MODE, 0x36);
    outportb(PIT_CH0, 0xFF);
    outportb(PIT_CH0, 0xFF);
    enable();
    set_vector(0x08, saved_int08);
    // Delays come from the rounds per period: a count of 2000 gives 18000 >> 10 = 17 rounds for
    // fm_delay1 and 119 for fm_delay2.
    fm_delay1 = uint16_t(uint16_t(9 * count) >> 10);
    fm_delay2 = uint16_t(7 * fm_delay1);
}
