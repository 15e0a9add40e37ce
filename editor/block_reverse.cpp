// Block > Reverse: the block back to front.
#include <algorithm>

#include "editor/block_ops.h"
#include "editor/block_work.h"
#include "editor/editing_state.h"

void reverse_samples(int32_t first, int32_t count)
{
    std::reverse(sample_buffer + first, sample_buffer + first + count);
}
