// Block > Amigafy: signed samples to unsigned and back, the top bit flipped.
#include "editor/block_ops.h"
#include "editor/block_work.h"
#include "editor/editing_state.h"

void amigafy_samples(int32_t first, int32_t count)
{
    uint8_t *p = sample_buffer + first;
    for (int32_t i = 0; i < count; ++i)
        p[i] ^= 0x80;
}
