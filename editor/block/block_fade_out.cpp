// Block > Fade Out: the block ramped down towards its end.
#include <algorithm>

#include "sound/device_select.h"
#include "editor/block/block_ops.h"
#include "editor/block/block_work.h"
#include "editor/editing_state.h"
#include "editor/screen/prompts.h"
#include "editor/screen/waveform.h"
#include "editor/undo.h"

namespace {

// The largest fraction top / bottom at or below k / count (0 <= k < count)
// whose bottom is at most 128: down the Stern-Brocot tree, taking each run
// of steps towards k / count at once. When the next mediant's bottom passes
// 128, lower and upper are neighbours and nothing with a bottom up to 128
// lies between them.
void fraction_below(int64_t k, int64_t count, int64_t &top, int64_t &bottom)
{
    constexpr int64_t LIMIT = 128;
    int64_t lp = 0, lq = 1, up = 1, uq = 1;
    while (lq + uq <= LIMIT) {
        if ((lp + up) * count <= k * (lq + uq)) {
            // Raise lower while it stays at or below k / count.
            int64_t t = (k * lq - lp * count) / (up * count - k * uq);
            t = std::min(t, (LIMIT - lq) / uq);
            lp += t * up;
            lq += t * uq;
        } else {
            // Lower upper while it stays above; an exact lower stops it
            // only at the limit.
            int64_t gap = k * lq - lp * count;
            int64_t t = (LIMIT - uq) / lq;
            if (gap > 0)
                t = std::min(t, (up * count - k * uq + gap - 1) / gap - 1);
            up += t * lp;
            uq += t * lq;
        }
    }
    top = lp;
    bottom = lq;
}

// One sample scaled towards silence by gain / 65536, its distance from
// silence truncated. The distance is at most 128, so the product splits
// into the gain's two bytes without leaving 16 bits.
uint8_t scaled_sample(uint8_t s, uint16_t gain)
{
    uint16_t below = s < 128, distance = below ? uint16_t(128 - s) : uint16_t(s - 128);
    uint16_t low = uint16_t(distance * (gain & 0xFF)) >> 8;
    uint16_t scaled = uint16_t(distance * (gain >> 8) + low) >> 8;
    return uint8_t(below ? 128 - scaled : 128 + scaled);
}

// Whole groups of 16 in a fixed-length loop, which the compiler turns into
// vector multiplies.
void scale_towards_silence(uint8_t *p, int32_t n, uint16_t gain)
{
    constexpr int32_t GROUP = 16;
    int32_t i = 0;
    for (; i + GROUP <= n; i += GROUP)
        for (int32_t j = 0; j < GROUP; ++j)
            p[i + j] = scaled_sample(p[i + j], gain);
    for (; i < n; ++i)
        p[i] = scaled_sample(p[i], gain);
}

}  // namespace

void fade_out_samples(int32_t first, int32_t count, int32_t percent)
{
    // The new sample is (s - 128) * k / count + 128 with k falling from
    // count: for a distance a = |s - 128| of up to 128 it keeps the sign
    // and floor(a * k / count). That whole mapping stays the same while
    // k / count stays at or above the largest fraction with a bottom up to
    // 128 below it, which gives where it changes: a few thousand stretches
    // at most, whatever the length. Within one, a gain g / 65536 at or just
    // above that fraction gives the same floors for every a up to 128 (the
    // next such fraction is at least 1/16384 higher), so each stretch is
    // one pass of multiplies.
    uint8_t *p = sample_buffer + first;
    int32_t i = 0;
    while (i < count) {
        int64_t k = count - int64_t(i) * percent / 100, top = 1, bottom = 1;
        if (k < count)  // otherwise every sample stays as it is
            fraction_below(k, count, top, bottom);
        // The stretch lasts while count - i * percent / 100 >= k_min.
        int64_t k_min = (top * count + bottom - 1) / bottom;
        int64_t end = ((count - k_min + 1) * 100 - 1) / percent + 1;
        int32_t n = int32_t(std::min<int64_t>(end, count) - i);
        if (top < bottom)
            scale_towards_silence(p + i, n, uint16_t((top * 65536 + bottom - 1) / bottom));
        i += n;
    }
}

uint16_t block_fade_out()
{
    stop_and_wait();
    long percent;
    if (!input_number(160, 3, " Percent Fade (1 to 100): ", percent))
        return 1;
    if (percent <= 0 || percent > 100) {
        beep();
        return 1;
    }
    show_busy();
    undo_begin(block_start, block_end - block_start);
    fade_out_samples(block_start, block_end - block_start, int32_t(percent));
    undo_end();
    draw_waveform(view_start, view_start + view_length);
    return 1;
}
