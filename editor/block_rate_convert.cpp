// Block > Sample Rate: the block resampled from the sound's rate to another
// by dropping or repeating samples; what follows moves with its end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "sound/device_select.h"
#include "editor/block_ops.h"
#include "editor/block_work.h"
#include "editor/editing_state.h"
#include "editor/prompts.h"
#include "editor/status_fields.h"
#include "editor/waveform.h"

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

void convert_block_rate(uint16_t old_rate, uint16_t new_rate, int32_t new_length)
{
    int32_t diff = new_length - (block_end - block_start);
    uint32_t q = old_rate / new_rate, r = old_rate % new_rate, acc = new_rate;
    uint8_t *p = sample_buffer;
    if (diff < 0) {
        // Every q-th sample, one more where the remainder adds up; then the
        // rest of the sound, from the boundary sample on, closes up.
        int32_t dst = block_start, src = block_start;
        while (src < block_end) {
            p[dst++] = p[src];
            src += int32_t(q);
            if (acc < r) {
                acc += new_rate;
                ++src;
            }
            acc -= r;
        }
        far_move(block_end + diff, block_end, sample_length - block_end);
    } else {
        // The rest of the sound moves up first; then the block is spread
        // from its new top down, starting with the boundary sample.
        far_move(block_end + 1 + diff, block_end + 1, sample_length - block_end - 1);
        int32_t dst = block_end + diff, src = block_end;
        while (dst > block_start) {
            p[dst--] = p[src];
            if (acc < r) {
                acc += new_rate;
                --src;
            }
            acc -= r;
        }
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
    char buffer[6];
    if (!input_field(160, PROMPT_Y, 5, 3, 0, message_text, buffer, DIGIT_CHARS, CHARS_ALLOWED))
        return 1;
    long new_rate = std::atol(buffer);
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
    convert_block_rate(sample_rate, uint16_t(new_rate), new_length);
    show_free_memory();
    draw_waveform(view_start, view_start + view_length);
    return 1;
}
