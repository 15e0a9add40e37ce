// Starting, stopping and following a playback: the step from the sample
// rate and the base rate, the block-end arrangement, taking over INT 08h
// (and INT 09h) with the timer and the interrupt masks, and the page ring
// of expanded-memory playback.
#include "sound/output_module.h"
#include "sound/tick_handlers.h"
#include "platform/core/cpu.h"
#include "platform/core/ports.h"
#include "platform/core/vtime.h"
#include "platform/chips/io_ports.h"

void compute_step(uint16_t rate)
{
    snd.step_whole = uint16_t(rate / snd.base_rate);
    snd.step_frac = uint16_t(rate % snd.base_rate);
    snd.phase = int16_t(snd.base_rate);
}

void program_timer0(uint16_t divisor)
{
    outportb(PIT_CH0, uint8_t(divisor));
    outportb(PIT_CH0, uint8_t(divisor >> 8));
}

// The handlers end a block when the read pointer reaches the end rounded up
// to a 16-byte boundary of the address, so up to 15 samples beyond the
// block are output (the buffer keeps room for them).
static void arrange_block(uint8_t *start, int32_t length)
{
    uintptr_t end = reinterpret_cast<uintptr_t>(start + length);
    uintptr_t rounded = (end + 15) & ~uintptr_t(15);
    snd.read_ptr = start;
    snd.end_mark = start + length + (rounded - end);
}

static bool save_and_disable()
{
    bool was = interrupts_enabled();
    disable();
    return was;
}

static void restore_interrupt_flag(bool was)
{
    if (was)
        enable();
}

static void wait_until_idle()
{
    while (snd.play_state != PLAY_IDLE)
        cpu_halt();
}

void play_background(int32_t length, uint16_t rate, uint8_t *start)
{
    wait_until_idle();
    compute_step(rate);
    arrange_block(start, length);
    snd.position = 0;
    snd.saved_int08 = getvect(0x08);
    disable();
    setvect(0x08, background_handlers[snd.device]);
    program_timer0(uint16_t(PIT_HZ / snd.base_rate));
    snd.play_state = PLAY_RUNNING;
    snd.saved_master_mask = inportb(PIC1_MASK);
    outportb(PIC1_MASK, 0xFC);
    enable();
}

// Masks everything but the timer and the keyboard, slave included.
static void mask_all_but_timer_and_keyboard()
{
    snd.saved_slave_mask = inportb(PIC2_MASK);
    outportb(PIC2_MASK, 0xFF);
    snd.saved_master_mask = inportb(PIC1_MASK);
    outportb(PIC1_MASK, 0xFC);
}

void play_foreground(int32_t length, uint16_t rate, uint8_t *start)
{
    compute_step(rate);
    arrange_block(start, length);
    snd.saved_int08 = getvect(0x08);
    snd.saved_int09 = getvect(0x09);
    disable();
    setvect(0x08, foreground_handlers[snd.device]);
    setvect(0x09, foreground_keyboard_handler);
    program_timer0(uint16_t(PIT_HZ / snd.base_rate));
    snd.play_state = PLAY_RUNNING;
    mask_all_but_timer_and_keyboard();
    enable();
    wait_until_idle();
}

static void ems_map(uint8_t physical, uint16_t logical, uint16_t handle)
{
    Regs r;
    r.ax = uint16_t(0x4400 | physical);
    r.bx = logical;
    r.dx = handle;
    int86(0x67, r);
}

void play_expanded(int32_t length, uint16_t rate, uint16_t handle)
{
    compute_step(rate);
    snd.position = length;  // samples left
    Regs r;
    r.set_ah(0x41);  // page frame segment
    int86(0x67, r);
    snd.ems_frame_seg = r.bx;
    snd.ems_offset = 0;
    ems_map(0, 0, handle);
    Regs q;
    q.set_ah(0x4C);  // pages of the handle
    q.dx = handle;
    int86(0x67, q);
    snd.ems_pages = q.bx;

    snd.saved_int09 = getvect(0x09);
    snd.saved_int08 = getvect(0x08);
    disable();
    setvect(0x09, expanded_keyboard_handler);
    setvect(0x08, expanded_handlers[snd.device]);
    program_timer0(uint16_t(PIT_HZ / snd.base_rate));
    snd.play_state = PLAY_RUNNING;
    mask_all_but_timer_and_keyboard();
    enable();

    // Refill each physical page as soon as playback has left it, up to
    // three pages ahead. The check and the masking happen with interrupts
    // off so that a playback ending in between cannot have its restored
    // masks overwritten.
    uint8_t next_physical = 1;
    uint16_t next_logical = 1;
    for (;;) {
        if (snd.play_state == PLAY_IDLE)
            return;
        if ((snd.ems_offset >> 14) != next_physical && next_logical < snd.ems_pages) {
            disable();
            if (snd.play_state == PLAY_IDLE) {
                enable();
                return;
            }
            outportb(PIC1_MASK, 0xFF);
            ems_map(next_physical, next_logical, handle);
            outportb(PIC1_MASK, 0xFC);
            enable();
            next_logical++;
            next_physical = (next_physical + 1) & 3;
            continue;
        }
        cpu_halt();
    }
}

void stop_playback()
{
    bool was = save_and_disable();
    snd.read_ptr = snd.end_mark - 1;
    restore_interrupt_flag(was);
}

void stop_expanded()
{
    bool was = save_and_disable();
    if (snd.position > 10)
        snd.position = 10;  // samples left
    restore_interrupt_flag(was);
}

uint16_t playback_state() { return snd.play_state; }

int32_t play_position()
{
    bool was = save_and_disable();
    int32_t p = snd.position;
    restore_interrupt_flag(was);
    return p;
}

void change_play_rate(uint16_t rate) { compute_step(rate); }
