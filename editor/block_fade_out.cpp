// Block > Fade Out: the block ramped down towards its end.
#include <cstdlib>

#include "sound/device_select.h"
#include "editor/block_ops.h"
#include "editor/block_work.h"
#include "editor/editing_state.h"
#include "editor/prompts.h"
#include "editor/waveform.h"

namespace {

constexpr int32_t FADE_RUN = 4096;

// floors[y] = y * k / count for y = 0 to 128, built by adding: k < count
// leaves at most one carry per step.
void fill_floors(int64_t k, int32_t count, int32_t floors[129])
{
    int64_t whole = k / count, part = k % count, carry = 0;
    int32_t value = 0;
    floors[0] = 0;
    for (int y = 1; y <= 128; ++y) {
        value += int32_t(whole);
        carry += part;
        if (carry >= count) {
            carry -= count;
            ++value;
        }
        floors[y] = value;
    }
}

}  // namespace

void fade_out_samples(int32_t first, int32_t count, int32_t percent)
{
    // The new sample is (s - 128) * k / count + 128 with k falling from
    // count. Over a run of samples k moves little, and for most values s the
    // result is the same at both ends of the run, so throughout it (it is
    // monotonic in k): those come from a table made per run, the few others
    // are worked out one by one.
    uint8_t *p = sample_buffer + first;
    int32_t high[129], low[129];
    uint8_t result[256];
    bool settled[256];
    for (int32_t run = 0; run < count; run += FADE_RUN) {
        int32_t end = count - run < FADE_RUN ? count : run + FADE_RUN;
        fill_floors(count - int64_t(run) * percent / 100, count, high);
        fill_floors(count - int64_t(end - 1) * percent / 100, count, low);
        for (int s = 0; s < 256; ++s) {
            // Below silence the quotient truncates toward zero.
            int x = s - 128;
            int32_t at_first = x < 0 ? -high[-x] : high[x];
            int32_t at_last = x < 0 ? -low[-x] : low[x];
            result[s] = uint8_t(at_first + 128);
            settled[s] = at_first == at_last;
        }
        for (int32_t i = run; i < end; ++i) {
            uint8_t s = p[i];
            if (settled[s]) {
                p[i] = result[s];
            } else {
                int64_t k = count - int64_t(i) * percent / 100;
                p[i] = uint8_t((s - 128) * k / count + 128);
            }
        }
    }
}

uint16_t block_fade_out()
{
    stop_and_wait();
    char buffer[4];
    if (!input_field(160, PROMPT_Y, 3, 3, 0, " Percent Fade (1 to 100): ", buffer, DIGIT_CHARS,
                     CHARS_ALLOWED))
        return 1;
    int16_t percent = int16_t(std::atol(buffer));
    if (percent <= 0 || percent > 100) {
        beep();
        return 1;
    }
    show_busy();
    fade_out_samples(block_start, block_end - block_start, percent);
    draw_waveform(view_start, view_start + view_length);
    return 1;
}
