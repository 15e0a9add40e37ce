// Block > Volume and Block > Max Volume: the block scaled by a percentage,
// typed or found from its loudest sample.
#include <cstdio>

#include "editor/block/block_ops.h"
#include "editor/block/block_work.h"
#include "editor/editing_state.h"
#include "editor/screen/prompts.h"
#include "editor/screen/status_fields.h"
#include "editor/screen/waveform.h"
#include "editor/undo.h"

namespace {

constexpr int16_t SCALE_LIMIT = 12800;  // the largest gain Max Volume finds
constexpr int SCALE_RUN = 32;
constexpr int32_t SCAN_RUN = 64;

uint8_t magnitude(uint8_t s) { return uint8_t(s >= 128 ? s - 128 : 128 - s); }

}  // namespace

void scale_samples(int32_t count, int32_t first, int16_t percent)
{
    uint8_t *p = sample_buffer + first;
    int32_t i = 0;
    // With percent = 100 a + b, x * percent / 100 = x * a + x * b / 100
    // (both terms truncate the same way); for the gains used, up to 12800,
    // every term fits 16 bits, so the compiler works on many samples at once.
    if (percent >= -SCALE_LIMIT && percent <= SCALE_LIMIT) {
        int16_t a = int16_t(percent / 100), b = int16_t(percent % 100);
        for (; i + SCALE_RUN <= count; i += SCALE_RUN) {
            uint8_t *q = p + i;
            for (int j = 0; j < SCALE_RUN; ++j) {
                int16_t x = int16_t(q[j] - 128);
                int16_t v = int16_t(x * a + int16_t(x * b) / 100 + 128);
                q[j] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    for (; i < count; ++i) {
        int32_t v = (p[i] - 128) * int32_t(percent) / 100 + 128;
        p[i] = uint8_t(v >= 255 ? 255 : v < 0 ? 0 : v);
    }
}

uint16_t next_peak_gain(int32_t &position, int32_t end, uint8_t &peak)
{
    const uint8_t *p = sample_buffer;
    while (position < end) {
        // Runs with nothing louder than the peak are passed over whole: once
        // the peak has settled that is nearly every run.
        if (end - position >= SCAN_RUN) {
            uint8_t loudest = 0;
            for (int32_t j = 0; j < SCAN_RUN; ++j) {
                uint8_t m = magnitude(p[position + j]);
                loudest = m > loudest ? m : loudest;
            }
            if (loudest <= peak) {
                position += SCAN_RUN;
                continue;
            }
        }
        uint8_t m = magnitude(p[position++]);
        if (m > peak) {
            peak = m;
            return uint16_t(12800 / peak);
        }
    }
    return 0;
}

uint16_t block_volume()
{
    stop_and_wait();
    long percent;
    if (!input_number(216, 3, " Volume (%): ", percent) || percent == 100 || percent == 0)
        return 1;
    show_busy();
    undo_begin(block_start, block_end - block_start);
    scale_samples(block_end - block_start, block_start, int16_t(percent));
    undo_end();
    draw_waveform(view_start, view_start + view_length);
    return 1;
}

uint16_t block_max_volume()
{
    stop_and_wait();
    show_busy();
    // The gain is shown afresh at every new peak, so it counts down while
    // the scan runs; a full-scale sample ends the scan at once.
    int32_t position = block_start;
    uint8_t peak = 0;
    uint16_t gain = 100;
    while (uint16_t next = next_peak_gain(position, block_end, peak)) {
        gain = next;
        std::snprintf(message_text, sizeof message_text, "[%3d] ", gain);
        print_field(16, 54, 15, message_text);
        if (gain == 100)
            break;
    }
    if (gain == 100)
        return 1;
    undo_begin(block_start, block_end - block_start);
    scale_samples(block_end - block_start, block_start, int16_t(gain));
    undo_end();
    draw_waveform(view_start, view_start + view_length);
    return 1;
}
