// Direct recording: the foreground loop asks the DSP for a sample, waits for
// the tick that marks the next sample period and stores the answer; the
// foreground keyboard handler ends it on a key press, and a close request
// (taken while the loop waits) the same way.
#include "sound/record_direct.h"
#include "sound/output_module.h"
#include "sound/scope.h"
#include "sound/sb_dsp.h"
#include "sound/tick_handlers.h"
#include "platform/core/cpu.h"
#include "platform/core/ports.h"
#include "platform/core/vtime.h"
#include "platform/chips/io_ports.h"

static bool recording;
static volatile bool stop_requested;  // by a close request

// A DSP that stops taking commands or answering ends the recording instead
// of holding the machine; the reset at the end then reports the failure.
static bool ask_for_sample() { return dsp_write_at(snd.sb_base, 0x20) == 0; }

int record_direct(int32_t length, uint16_t rate, uint8_t *start)
{
    uint16_t port = snd.sb_base;
    if (sb_direct_open(port) != 0)
        return -1;
    sb_direct_speaker_off();
    snd.read_ptr = start;
    snd.end_mark = start + length;

    snd.saved_int09 = getvect(0x09);
    snd.saved_int08 = getvect(0x08);
    disable();
    setvect(0x09, foreground_keyboard_handler);
    setvect(0x08, recording_tick_handler);
    program_timer0(uint16_t(PIT_HZ / rate));
    snd.play_state = PLAY_RUNNING;
    snd.saved_slave_mask = inportb(PIC2_MASK);
    outportb(PIC2_MASK, 0xFF);
    snd.saved_master_mask = inportb(PIC1_MASK);
    outportb(PIC1_MASK, 0xFC);
    recording = true;
    stop_requested = false;
    enable();

    for (;;) {
        if (!ask_for_sample())
            break;
        while (snd.play_state == PLAY_IDLE && !stop_requested)
            cpu_halt();
        if (snd.play_state == PLAY_KEY_STOP || stop_requested)
            break;
        snd.play_state = PLAY_IDLE;
        // The answer to the first command may not be there yet: take the
        // DSP's byte only once it says one waits.
        uint8_t *p = snd.read_ptr;
        int answer = dsp_read_at(snd.sb_base);
        if (answer < 0)
            break;
        uint8_t s = uint8_t(answer);
        *p = s;
        if (scope.enabled)
            scope_plot(s);
        snd.read_ptr = ++p;
        if (p >= snd.end_mark)
            break;
    }

    disable();
    recording = false;
    setvect(0x08, snd.saved_int08);
    program_timer0(0xFFFF);
    setvect(0x09, snd.saved_int09);
    outportb(PIC1_MASK, snd.saved_master_mask);
    outportb(PIC2_MASK, snd.saved_slave_mask);
    enable();
    snd.play_state = PLAY_IDLE;
    return sb_direct_open(port);
}

bool direct_recording_running() { return recording; }

void stop_direct_recording()
{
    if (recording)
        stop_requested = true;
}
