// The timer-interrupt handlers that put samples out, one per device in each
// of three families (background counts the position, foreground does not,
// expanded memory reads the page frame and counts samples down), and the
// keyboard handlers that stop them. All run with interrupts disabled.
#include "sound/tick_handlers.h"
#include "sound/output_module.h"
#include "sound/scope.h"
#include "sound/sb_dsp.h"
#include "platform/core/memory.h"
#include "platform/core/ports.h"
#include "platform/chips/io_ports.h"

namespace {

void end_of_interrupt() { outportb(PIC1_COMMAND, PIC_EOI); }

// The per-device output step. The speaker's channel 2 is in mode 0 with
// low-byte access: each write is a pulse of (s >> 2) + 1 timer clocks.
template <int DEV> void output(uint8_t s)
{
    if constexpr (DEV == DEV_SPEAKER_A || DEV == DEV_SPEAKER_B) {
        if constexpr (DEV == DEV_SPEAKER_A)
            outportb(PIT_CH2, 0x00);
        outportb(PIT_CH2, uint8_t((s >> 2) + 1));
    } else if constexpr (DEV == DEV_SB_DIRECT) {
        // A DSP that stops taking bytes drops the sample rather than
        // holding the machine inside the interrupt.
        if (dsp_write_at(snd.sb_base, 0x10) == 0)
            dsp_write_at(snd.sb_base, s);
    } else {  // either printer DAC, at lpt_port
        outportb(snd.lpt_port, s);
    }
}

void finish_buffer(bool foreground)
{
    setvect(0x08, snd.saved_int08);
    program_timer0(0xFFFF);
    if (foreground)
        setvect(0x09, snd.saved_int09);
    outportb(PIC1_MASK, snd.saved_master_mask);
    if (foreground)
        outportb(PIC2_MASK, snd.saved_slave_mask);
    snd.play_state = PLAY_IDLE;
    end_of_interrupt();
}

// One tick of a buffer playback. Returns false when the block has ended.
template <int DEV, bool COUNT> bool buffer_tick()
{
    uint8_t *p = snd.read_ptr;
    uint8_t s = *p;
    output<DEV>(s);
    if (scope.enabled)
        scope_plot(s);
    uint16_t whole = snd.step_whole;
    if constexpr (COUNT)
        snd.position = snd.position + whole;
    p += whole;
    if (p >= snd.end_mark)
        return false;
    int16_t phase = int16_t(snd.phase - snd.step_frac);
    if (phase <= 0) {
        phase = int16_t(phase + snd.base_rate);
        if constexpr (COUNT)
            snd.position = snd.position + 1;
        p += 1;
        if (p >= snd.end_mark)
            return false;
    }
    snd.phase = phase;
    snd.read_ptr = p;
    return true;
}

template <int DEV> void background_tick(Regs &)
{
    if (buffer_tick<DEV, true>())
        end_of_interrupt();
    else
        finish_buffer(false);
}

template <int DEV> void foreground_tick(Regs &)
{
    if (buffer_tick<DEV, false>())
        end_of_interrupt();
    else
        finish_buffer(true);
}

void finish_expanded()
{
    setvect(0x08, snd.saved_int08);
    program_timer0(0xFFFF);
    setvect(0x09, snd.saved_int09);
    enable();
    outportb(PIC1_MASK, snd.saved_master_mask);
    outportb(PIC2_MASK, snd.saved_slave_mask);
    snd.play_state = PLAY_IDLE;
}

// Exactly the given number of samples leaves: the count goes down by the
// steps taken and the playback ends as soon as it reaches 0.
template <int DEV> bool expanded_step()
{
    uint16_t off = snd.ems_offset;
    output<DEV>(real_ptr(snd.ems_frame_seg, 0)[off]);
    uint16_t whole = snd.step_whole;
    snd.position = snd.position - whole;
    if (snd.position <= 0)
        return false;
    off = uint16_t(off + whole);
    int16_t phase = int16_t(snd.phase - snd.step_frac);
    if (phase <= 0) {
        phase = int16_t(phase + snd.base_rate);
        snd.position = snd.position - 1;
        if (snd.position <= 0)
            return false;
        off = uint16_t(off + 1);
    }
    snd.phase = phase;
    snd.ems_offset = off;
    return true;
}

template <int DEV> void expanded_tick(Regs &)
{
    if (!expanded_step<DEV>())
        finish_expanded();
    end_of_interrupt();
}

bool key_went_down() { return (inportb(KBC_STATUS) & 0x01) && !(inportb(KBC_DATA) & 0x80); }

}  // namespace

const isr_fn background_handlers[TIMER_DEV_COUNT] = {
    background_tick<DEV_SPEAKER_A>, background_tick<DEV_SPEAKER_B>, background_tick<DEV_SB_DIRECT>,
    background_tick<DEV_LPT1_DAC>,  background_tick<DEV_LPT2_DAC>,
};
const isr_fn foreground_handlers[TIMER_DEV_COUNT] = {
    foreground_tick<DEV_SPEAKER_A>, foreground_tick<DEV_SPEAKER_B>, foreground_tick<DEV_SB_DIRECT>,
    foreground_tick<DEV_LPT1_DAC>,  foreground_tick<DEV_LPT2_DAC>,
};
const isr_fn expanded_handlers[TIMER_DEV_COUNT] = {
    expanded_tick<DEV_SPEAKER_A>, expanded_tick<DEV_SPEAKER_B>, expanded_tick<DEV_SB_DIRECT>,
    expanded_tick<DEV_LPT1_DAC>,  expanded_tick<DEV_LPT2_DAC>,
};

// A key press moves the read pointer to the byte before the end mark, so
// the next tick ends the playback. The BIOS routine then stores the key for
// the caller; ticks that come while it runs only acknowledge, so no sample
// leaves from inside this handler. The tick handler is put back as it was:
// direct recording uses this handler with its own tick.
void foreground_keyboard_handler(Regs &r)
{
    if (key_went_down()) {
        snd.play_state = PLAY_KEY_STOP;
        snd.read_ptr = snd.end_mark - 1;
    }
    far_ptr tick = getvect(0x08);
    setvect(0x08, ack_only_handler);
    enable();
    call_isr(snd.saved_int09, r);
    disable();
    setvect(0x08, tick);
}

void expanded_keyboard_handler(Regs &r)
{
    if (key_went_down())
        stop_expanded();
    call_isr(snd.saved_int09, r);
}

void ack_only_handler(Regs &) { end_of_interrupt(); }

void recording_tick_handler(Regs &)
{
    snd.play_state = PLAY_RUNNING;
    end_of_interrupt();
}
