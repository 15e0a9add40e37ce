// Block > Sample Rate: the block resampled from the sound's rate to another
// by dropping or repeating samples; what follows moves with its end.
#include <cstdint>
#include <cstdio>

#include "sound/device_select.h"
#include "editor/block/block_ops.h"
#include "editor/block/block_work.h"
#include "editor/editing_state.h"
#include "editor/screen/prompts.h"
#include "editor/screen/status_fields.h"
#include "editor/screen/waveform.h"
#include "editor/undo.h"

int32_t converted_length(uint16_t old_rate, uint16_t new_rate, int32_t length)
{
    // The ratio first, rounded to a 64-bit significand, then the product:
    // this order (not new * (length + 1) / old) settles the lengths that
    // fall on a whole number.
    long double ratio = static_cast<long double>(new_rate) / old_rate;
    long double x = ratio * static_cast<long double>(length + 1);
    // A long block raised a lot passes any buffer: the caller refuses it.
    if (x >= INT32_MAX)
        return INT32_MAX;
    int32_t result = int32_t(x);
    // A block is never emptied: the commands after this one need a sample.
    return result < 1 ? 1 : result;
}

namespace {

// Where the source is, from where it was before the conversion's second
// step, at each step of a stretch that the pattern repeats (the first step
// starts from an accumulator of new_rate, outside the range it keeps to
// after, and never takes the extra sample). The accumulator comes back to
// where it was after at most new_rate steps; short periods are repeated
// so that each pass over the table is long.
constexpr int32_t PERIOD_MAX = 65535, SPAN_MIN = 1024;
int32_t step_offset[PERIOD_MAX + SPAN_MIN];

// direction is 1 for a source moving up, -1 down. Returns the number of
// steps in the table and sets how far the source moves over them.
int32_t fill_step_offsets(uint32_t q, uint32_t r, uint32_t new_rate, int32_t direction, int32_t &advance)
{
    uint32_t start = new_rate - r, acc = start;
    int32_t moved = 0, span = 0;
    do {
        step_offset[span++] = direction * moved;
        moved += int32_t(q);
        if (acc < r) {
            acc += new_rate;
            ++moved;
        }
        acc -= r;
    } while (acc != start || span < SPAN_MIN);
    advance = direction * moved;
    return span;
}

}  // namespace

void convert_block_rate(uint16_t old_rate, uint16_t new_rate, int32_t new_length)
{
    // Each step copies one sample and moves the source on by q, or q + 1
    // where the remainder adds up. The steps follow a repeating pattern,
    // taken from a table so that copying is not held up by working out
    // where the next sample comes from; unrolled, the copying runs at a
    // couple of cycles a sample.
    int32_t diff = new_length - (block_end - block_start);
    uint32_t q = old_rate / new_rate, r = old_rate % new_rate;
    int32_t advance;
    int32_t span = fill_step_offsets(q, r, new_rate, diff < 0 ? 1 : -1, advance);
    const int32_t *step = step_offset;
    uint8_t *p = sample_buffer;
    if (diff < 0) {
        // Every q-th sample, one more where the remainder adds up; then the
        // rest of the sound, from the boundary sample on, closes up. The
        // first step copies the first sample onto itself.
        int32_t dst = block_start + 1, src = block_start + int32_t(q);
        for (; src + step[span - 1] < block_end; src += advance, dst += span) {
            const uint8_t *in = p + src;
            uint8_t *out = p + dst;
#pragma GCC unroll 8
            for (int32_t t = 0; t < span; ++t)
                out[t] = in[step[t]];
        }
        for (int32_t t = 0; src + step[t] < block_end; ++t)
            p[dst++] = p[src + step[t]];
        far_move(block_end + diff, block_end, sample_length - block_end);
    } else {
        // The rest of the sound moves up first; then the block is spread
        // from its new top down, starting with the boundary sample. Here q
        // is 0: the source moves down by one where the remainder adds up.
        // A block at the sound's end has for its boundary the first place
        // of the free space, which is silence: whatever a sound taken away
        // left there must not come back.
        if (block_end == sample_length)
            p[block_end] = 128;
        far_move(block_end + 1 + diff, block_end + 1, sample_length - block_end - 1);
        int32_t dst = block_end + diff, src = block_end;
        p[dst--] = p[src];
        for (; dst - (span - 1) > block_start; src += advance, dst -= span) {
            const uint8_t *in = p + src;
            uint8_t *out = p + dst;
#pragma GCC unroll 8
            for (int32_t t = 0; t < span; ++t)
                out[-t] = in[step[t]];
        }
        for (int32_t t = 0; dst > block_start; ++t)
            p[dst--] = p[src + step[t]];
    }
    sample_length += diff;
    if (view_start + view_length < block_end + diff)
        view_length = block_end + diff - view_start;
    if (view_start + view_length > sample_length)
        view_length = sample_length - view_start;
    block_end += diff;
}

uint16_t block_rate_convert()
{
    constexpr long RATE_MIN = 1000, RATE_MAX = 65535;
    stop_and_wait();
    std::snprintf(message_text, sizeof message_text, " New Rate (%u - %uHz): ", unsigned(RATE_MIN),
                  unsigned(RATE_MAX));
    long new_rate;
    if (!input_number(160, 5, message_text, new_rate))
        return 1;
    if (new_rate < RATE_MIN || new_rate > RATE_MAX || new_rate == sample_rate) {
        beep();
        return 1;
    }
    int32_t length = block_end - block_start;
    int32_t new_length = converted_length(sample_rate, uint16_t(new_rate), length);
    int32_t diff = new_length - length;
    if (diff > -10 && diff < 10)
        return 1;
    if (int64_t(sample_length) + diff > buffer_capacity) {
        show_not_enough_memory();
        return 1;
    }
    show_busy();
    undo_begin(block_start, block_end - block_start);
    convert_block_rate(sample_rate, uint16_t(new_rate), new_length);
    undo_end();
    show_free_memory();
    draw_waveform(view_start, view_start + view_length);
    return 1;
}
