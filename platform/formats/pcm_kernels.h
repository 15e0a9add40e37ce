// PCM groups to 8-bit samples many at a time where the processor has AVX2:
// the layouts most files have (8-bit groups of 2 or 4 samples, 16- and
// 24-bit groups of 1, 2 or 4), with the plain code's rounding exactly.
#pragma once
#include <cstddef>
#include <cstdint>

// Converts whole groups of count samples of sample_bytes each from src
// (bytes long) to one sample each at to: the mean rounded to the nearest,
// halves upward, plus 128, clipped. Returns how many of the groups it did,
// from the first; the rest (none at all for another layout or processor)
// is left to the caller.
size_t pcm_groups_fast(uint32_t sample_bytes, uint32_t count, const uint8_t *src, size_t bytes, size_t groups,
                       uint8_t *to);
