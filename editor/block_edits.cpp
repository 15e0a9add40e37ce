// Block > Delete, Blank and Insert, and the fills and moves over the sample
// buffer that the editing commands share.
#include <cstring>

#include "editor/block_ops.h"
#include "editor/block_work.h"
#include "editor/editing_state.h"

// The buffer is one flat block of memory: a fill or move of any length is a
// single step, and memmove is right whatever the overlap.
void far_fill(int32_t position, uint16_t value, int32_t count)
{
    if (count > 0)
        std::memset(sample_buffer + position, uint8_t(value), size_t(count));
}

void far_move(int32_t destination, int32_t source, int32_t count)
{
    if (count > 0 && destination != source)
        std::memmove(sample_buffer + destination, sample_buffer + source, size_t(count));
}

void delete_block_samples()
{
    int32_t length = block_end - block_start;
    far_move(block_start, block_end, sample_length - block_end);
    sample_length -= length;
    if (sample_length < 1) {
        sample_length = 1;
        block_start = 0;
        block_end = 1;
        far_fill(0, 128, 1);
    }
    view_start = 0;
    view_length = sample_length;
    if (block_start >= sample_length)
        block_start = sample_length - 1;
    block_end = block_start + 1;
}

void insert_silence(int32_t count)
{
    far_move(block_start + count, block_start, sample_length - block_start);
    sample_length += count;
    block_end += count;
    view_length += count;
    far_fill(block_start, 128, count);
    // Playback may run up to 15 samples past a block's end; the buffer's
    // reserve holds them even when the sound fills it.
    far_fill(sample_length, 128, 15);
}
