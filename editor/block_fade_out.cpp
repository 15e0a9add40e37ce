// Block > Fade Out: the block ramped down towards its end.
#include "editor/block_ops.h"
#include "editor/block_work.h"
#include "editor/editing_state.h"

void fade_out_samples(int32_t first, int32_t count, int32_t percent)
{
    uint8_t *p = sample_buffer + first;
    for (int32_t i = 0; i < count; ++i) {
        int64_t k = count - int64_t(i) * percent / 100;
        p[i] = uint8_t((p[i] - 128) * k / count + 128);
    }
}
