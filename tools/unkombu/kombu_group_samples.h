#pragma once
// Eight samples from their differences in a vector register (SSSE3), for
// the decoders of both instruction sets.
#include "tools/unkombu/kombu_format.h"

#include <cstdint>
#include <immintrin.h>

// The samples after `running` by the eight 16-bit differences in d, each
// limited to 0..255, into out[0 .. 7]; returns the last one. While the
// plain sums stay inside 0..255 nothing is limited and they are the samples
// (sounds mostly go that way); else they go one by one.
__attribute__((target("ssse3"))) inline int kombu_group_samples(__m128i d, int running, uint8_t *out)
{
    __m128i v = _mm_add_epi16(d, _mm_slli_si128(d, 2));
    v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi16(v, _mm_slli_si128(v, 8));
    v = _mm_add_epi16(v, _mm_set1_epi16(static_cast<short>(running)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi16(v, 8), _mm_setzero_si128())) == 0xFFFF) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(v, v));
        return _mm_extract_epi16(v, 7);
    }
    alignas(16) int16_t step[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(step), d);
    for (int j = 0; j < 8; ++j) {
        running = kombu_add_delta(running, step[j]);
        out[j] = static_cast<uint8_t>(running);
    }
    return running;
}
