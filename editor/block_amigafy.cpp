// Block > Amigafy: signed samples to unsigned and back, the top bit flipped.
#include "editor/block_ops.h"
#include "editor/block_work.h"
#include "editor/editing_state.h"
#include "editor/sound_file_load.h"

void amigafy_samples(int32_t first, int32_t count)
{
    flip_sign_bits(sample_buffer + first, count);
}
