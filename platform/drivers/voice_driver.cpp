// The CT-VOICE driver. The real one programs the DSP for single-cycle DMA
// and chains the blocks of a Creative Voice buffer from its interrupt
// handler; here the transfer is a timer slot that moves one sample per
// event between memory and the card at the rate the time constant gives
// (1000000 / (256 - TC) Hz), so the program only ever sees the status word.
// The DSP clocks its samples from its own crystal: each one reaches the DAC
// (or leaves the ADC) at its exact time, between timer clocks, and only the
// event that moves it waits for the clock.
#include "platform/drivers/voice_driver.h"
#include "platform/bytes/byte_order.h"
#include "platform/core/cpu.h"
#include "platform/core/machine.h"
#include "platform/core/power_order.h"
#include "platform/core/ports.h"
#include "platform/audio/mixer.h"
#include "platform/chips/sound_blaster.h"
#include "platform/core/vtime.h"
#include "platform/chips/io_ports.h"

#include <numeric>

namespace {

constexpr uint16_t FAIL = 0xFFFF;
constexpr uint16_t RUNNING = 0xFFFF;  // status word during a transfer
constexpr uint32_t MAX_BLOCK_LENGTH = 0xFFFFFF;
constexpr int VOICE_HEADER = 6;         // type, 24-bit length, TC, pack
constexpr int NEXT_HEADER = 4;          // a continuation block's: type, length
constexpr unsigned DEFAULT_SPAN = 125;  // 8000 Hz until a block says otherwise

enum Transfer { XFER_NONE, XFER_OUTPUT, XFER_INPUT };

uint16_t port = 0x220;
uint16_t irq = 7;
bool ready;               // initialised
far_ptr saved_vector;     // the card's vector before init
uint8_t saved_line_mask;  // the card's mask bit before init
volatile uint16_t *status;
int slot = -1;

Transfer xfer = XFER_NONE;
bool output_ending;  // the last sample has gone out
// The run of samples in hand: sample i moves at seg_t0 + i sample periods.
const uint8_t *seg_data;
uint32_t seg_count, seg_index;
unsigned seg_span = DEFAULT_SPAN;  // 256 - TC: microseconds per sample
vfine seg_t0;
const uint8_t *walk;  // next voice block to read
// Input: sound-data blocks written into the buffer as they fill, the
// first with the 6-byte header, then continuation blocks.
uint8_t *input_buffer;
uint32_t input_size;
uint32_t input_pos;    // where the next sample goes
uint32_t input_block;  // the header of the block being filled
uint32_t input_count;  // samples in that block
uint8_t input_tc;

void set_status(uint16_t v)
{
    if (status)
        *status = v;
}

// Sample i's exact time, and the clock its event runs at: i * span
// microseconds in fine clocks, to the nearest. The ratio in lowest terms is
// applied as whole periods of its denominator plus the remainder, so every
// product fits in 64 bits and the divisions are by constants (no library
// division at every sample).
vfine sample_fine(uint32_t i)
{
    constexpr uint64_t g = std::gcd(vfine_of(PIT_HZ), uint64_t(1000000)), num = vfine_of(PIT_HZ) / g,
                       den = 1000000 / g;
    static_assert(den % 2 == 1 && (den - 1) * num < uint64_t(1) << 63, "the remainder's product fits");
    uint64_t us = uint64_t(i) * seg_span;
    return seg_t0 + us / den * num + (us % den * num + den / 2) / den;
}

vclock sample_time(uint32_t i) { return sample_fine(i) >> VFINE_SHIFT; }

// Takes the next block with samples, starting at time t. Blocks other than
// sound data (1) and continuation (2) are stepped over by their length;
// packed data is played as it stands. False at the terminator.
bool next_sound_block(vfine t)
{
    for (;;) {
        uint8_t type = walk[0];
        if (type == 0)
            return false;
        uint32_t len = le24(walk + 1);
        const uint8_t *body = walk + 4;
        walk = body + len;
        uint32_t count = 0;
        if (type == 1 && len >= 2) {
            seg_span = 256 - body[0];
            seg_data = body + 2;
            count = len - 2;
        } else if (type == 2) {
            seg_data = body;
            count = len;
        }
        if (count > 0) {
            seg_t0 = t;
            seg_index = 0;
            seg_count = count;
            return true;
        }
    }
}

// The header of the block being filled, as it stands.
void close_input_block()
{
    uint8_t *h = input_buffer + input_block;
    if (input_block == 0) {
        h[0] = 1;
        put_le24(h + 1, input_count + 2);
        h[4] = input_tc;
        h[5] = 0;
    } else {
        h[0] = 2;
        put_le24(h + 1, input_count);
    }
}

bool input_block_full()
{
    return input_count == (input_block == 0 ? MAX_BLOCK_LENGTH - 2 : MAX_BLOCK_LENGTH);
}

// Whether another sample fits with the terminator after it (and, when the
// block is full, the header of the next block before it).
bool input_room()
{
    uint64_t need = uint64_t(input_pos) + 2 + (input_block_full() ? NEXT_HEADER : 0);
    return need <= input_size;
}

void input_sample(uint8_t v)
{
    if (input_block_full()) {
        close_input_block();
        input_block = input_pos;
        input_pos += NEXT_HEADER;
        input_count = 0;
    }
    input_buffer[input_pos++] = v;
    input_count++;
}

void finish_input()
{
    close_input_block();
    input_buffer[input_pos] = 0;
}

// The driver's own handler on the card's line: the real one chains the
// next DMA block here; this one only acknowledges the end of a transfer,
// which is what wakes a program waiting on the status word.
void card_interrupt(Regs &)
{
    inportb(uint16_t(port + DSP_READ_STATUS));
    outportb(PIC1_COMMAND, PIC_EOI);
}

void install_handler()
{
    int vector = 8 + irq;
    disable();
    saved_vector = getvect(vector);
    setvect(vector, card_interrupt);
    uint8_t mask = inportb(PIC1_MASK);
    saved_line_mask = uint8_t(mask & (1u << irq));
    outportb(PIC1_MASK, uint8_t(mask & ~(1u << irq)));
    enable();
}

void remove_handler()
{
    if (!saved_vector)
        return;
    disable();
    setvect(8 + irq, saved_vector);
    // The line goes back to how the driver found it: masked, on a machine
    // whose BIOS leaves unused lines masked.
    outportb(PIC1_MASK, uint8_t(inportb(PIC1_MASK) | saved_line_mask));
    enable();
    saved_vector = 0;
}

void stop_transfer()
{
    if (xfer == XFER_NONE)
        return;
    vtimer_cancel(slot);
    if (xfer == XFER_INPUT)
        finish_input();
    xfer = XFER_NONE;
    set_status(0);
}

// A transfer that ran to its end: the card interrupts, as DMA would.
void end_transfer()
{
    stop_transfer();
    blaster_raise_irq();
}

// Schedules the next output sample, walking on to the next block when the
// current one is used up; at the terminator, the end of the last sample.
void schedule_output()
{
    while (seg_index == seg_count) {
        vfine end = sample_fine(seg_count);
        if (!next_sound_block(end)) {
            output_ending = true;
            vclock at = end >> VFINE_SHIFT;
            if (at <= vtime_now())
                end_transfer();
            else
                vtimer_set(slot, at);
            return;
        }
    }
    vtimer_set(slot, sample_time(seg_index));
}

void transfer_event()
{
    if (xfer == XFER_OUTPUT) {
        if (output_ending) {
            end_transfer();
            return;
        }
        blaster_dac_write(sample_fine(seg_index), seg_data[seg_index]);
        seg_index++;
        schedule_output();
    } else if (xfer == XFER_INPUT) {
        input_sample(capture_sample_at_fine(sample_fine(seg_index)));
        seg_index++;
        if (!input_room())
            end_transfer();
        else
            vtimer_set(slot, sample_time(seg_index));
    }
}

uint16_t start_output(const uint8_t *voice)
{
    if (!voice)
        return 1;
    stop_transfer();
    walk = voice;
    seg_span = DEFAULT_SPAN;
    seg_t0 = vfine_of(vtime_now());
    seg_index = seg_count = 0;
    output_ending = false;
    xfer = XFER_OUTPUT;
    set_status(RUNNING);
    schedule_output();
    return 0;
}

// Recording into a buffer of `size` bytes: the samples after the 6-byte
// block header and a terminator after them, so at least one sample needs
// 8 bytes. The length field is 24 bits, which bounds a block: a longer
// recording goes on in continuation blocks, as output reads them.
uint16_t start_input(uint8_t *buffer, uint32_t size, uint16_t rate)
{
    if (!buffer || rate == 0 || size < VOICE_HEADER + 2)
        return 1;
    stop_transfer();
    int tc = 256 - int(1000000 / rate);
    input_tc = uint8_t(tc < 0 ? 0 : tc > 255 ? 255 : tc);
    input_buffer = buffer;
    input_size = size;
    input_pos = VOICE_HEADER;
    input_block = 0;
    input_count = 0;
    seg_span = 256 - input_tc;
    seg_t0 = vfine_of(vtime_now());
    seg_index = 0;
    xfer = XFER_INPUT;
    set_status(RUNNING);
    vtimer_set(slot, sample_time(0));
    return 0;
}

// The card must answer at the port set, and the line set must be the one
// its jumper drives (the real driver finds out by a test interrupt).
uint16_t initialise()
{
    stop_transfer();
    remove_handler();
    ready = false;
    if (!blaster_dsp_at(port))
        return 1;
    if (irq != machine_config.sb_irq)
        return 3;
    blaster_reset_dsp();
    install_handler();
    ready = true;
    return 0;
}

uint16_t dispatch(uint16_t function, const Regs &r, void *es_di)
{
    if (function == 0 || function >= 10)
        return FAIL;
    if (function >= 4 && !ready)
        return FAIL;
    switch (function) {
    case 1:
        if (r.ax < 0x210 || r.ax > 0x260 || (r.ax & 0xF) != 0)
            return FAIL;
        port = r.ax;
        return 0;
    case 2:
        if (r.ax != 2 && r.ax != 3 && r.ax != 5 && r.ax != 7)
            return FAIL;
        irq = r.ax;
        return 0;
    case 3: return initialise();
    case 4: blaster_speaker(r.ax != 0); return 0;
    case 5:
        status = static_cast<volatile uint16_t *>(es_di);
        set_status(xfer == XFER_NONE ? 0 : RUNNING);
        return 0;
    case 6: return start_output(static_cast<const uint8_t *>(es_di));
    case 7: return start_input(static_cast<uint8_t *>(es_di), uint32_t(r.dx) << 16 | r.cx, r.ax);
    case 8: stop_transfer(); return 0;
    default:  // 9
        stop_transfer();
        blaster_speaker(false);
        remove_handler();
        ready = false;
        return 0;
    }
}

}  // namespace

void voice_driver_power_on()
{
    port = 0x220;
    irq = 7;
    ready = false;
    saved_vector = 0;
    status = nullptr;
    xfer = XFER_NONE;
    seg_span = DEFAULT_SPAN;
    slot = vtimer_new(transfer_event);
}

uint16_t ctvoice_call(uint16_t function, Regs &r, void *es_di)
{
    r.ax = dispatch(function, r, es_di);
    return r.ax;
}
