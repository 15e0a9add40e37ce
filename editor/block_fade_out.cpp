// Block > Fade Out: the block ramped down towards its end.
#include <cstdlib>

#include "editor/beep.h"
#include "editor/block_ops.h"
#include "editor/block_work.h"
#include "editor/editing_state.h"
#include "editor/prompts.h"
#include "editor/waveform.h"

void fade_out_samples(int32_t first, int32_t count, int32_t percent)
{
    uint8_t *p = sample_buffer + first;
    for (int32_t i = 0; i < count; ++i) {
        int64_t k = count - int64_t(i) * percent / 100;
        p[i] = uint8_t((p[i] - 128) * k / count + 128);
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
