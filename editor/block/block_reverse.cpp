// Block > Reverse: the block back to front.
#include <algorithm>
#include <cstring>

#include "editor/block/block_ops.h"
#include "editor/block/block_work.h"
#include "editor/editing_state.h"
#include "editor/screen/prompts.h"
#include "editor/screen/waveform.h"
#include "editor/undo.h"

void reverse_samples(int32_t first, int32_t count)
{
    // Eight bytes from each end change places with their order turned,
    // until fewer than sixteen are left in the middle.
    uint8_t *low = sample_buffer + first, *high = low + count;
    while (high - low >= 16) {
        high -= 8;
        uint64_t a, b;
        std::memcpy(&a, low, 8);
        std::memcpy(&b, high, 8);
        a = __builtin_bswap64(a);
        b = __builtin_bswap64(b);
        std::memcpy(low, &b, 8);
        std::memcpy(high, &a, 8);
        low += 8;
    }
    std::reverse(low, high);
}

uint16_t block_reverse()
{
    stop_and_wait();
    show_busy();
    undo_begin(block_start, block_end - block_start);
    reverse_samples(block_start, block_end - block_start);
    undo_end();
    draw_waveform(view_start, view_start + view_length);
    return 1;
}
