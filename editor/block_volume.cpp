// Block > Volume and Block > Max Volume: the block scaled by a percentage,
// typed or found from its loudest sample.
#include <cstdio>

#include "editor/block_ops.h"
#include "editor/block_work.h"
#include "editor/editing_state.h"

void scale_samples(int32_t count, int32_t first, int16_t percent)
{
    // Every sample value has one result: a table of 256 keeps the loop to a
    // lookup per sample.
    uint8_t result[256];
    for (int s = 0; s < 256; ++s) {
        int32_t v = (s - 128) * int32_t(percent) / 100 + 128;
        result[s] = uint8_t(v >= 255 ? 255 : v < 0 ? 0 : v);
    }
    uint8_t *p = sample_buffer + first;
    for (int32_t i = 0; i < count; ++i)
        p[i] = result[p[i]];
}

uint16_t next_peak_gain(int32_t &position, int32_t end, uint8_t &peak)
{
    while (position < end) {
        int s = sample_buffer[position++];
        uint8_t m = uint8_t(s < 128 ? 128 - s : s - 128);
        if (m > peak) {
            peak = m;
            return uint16_t(12800 / peak);
        }
    }
    return 0;
}
