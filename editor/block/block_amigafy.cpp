// Block > Amigafy: signed samples to unsigned and back, the top bit flipped.
#include "editor/block/block_ops.h"
#include "editor/block/block_work.h"
#include "editor/editing_state.h"
#include "editor/screen/prompts.h"
#include "platform/formats/sound_format.h"
#include "editor/screen/waveform.h"
#include "editor/undo.h"

// Flips count bytes from first in place and checks no range; block_amigafy passes the block.
void amigafy_samples(int32_t first, int32_t count) { flip_sign_bits(sample_buffer + first, count); }

uint16_t block_amigafy()
{
    stop_and_wait();
    show_busy();
    // Names the block to undo before the flip changes it; undo_end closes the step.
    undo_begin(block_start, block_end - block_start);
    amigafy_samples(block_start, block_end - block_start);
    undo_end();
    draw_waveform(view_start, view_start + view_length);
    return 1;
}
