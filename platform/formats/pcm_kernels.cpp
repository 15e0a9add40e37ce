// With X the sum of a group's c = 2^k stored values (8-bit ones less 128)
// and a the shift that brings them to the 24-bit scale (16, 8, 0), the
// rounded mean plus 128 is (2X + (c << (16 - a)) + (128 << s)) >> s with
// s = 17 + k - a. Eight sums are formed at a time in 32-bit lanes; four such
// make 32 samples, packed with the clipping the packs do.
#include "platform/formats/pcm_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#if defined(__x86_64__)

namespace {

#define AVX2 __attribute__((target("avx2"), always_inline)) inline

AVX2 __m256i load(const uint8_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }

// Pairs of neighbouring lanes of a and b summed, in order.
AVX2 __m256i pair_sums(__m256i a, __m256i b)
{
    return _mm256_permute4x64_epi64(_mm256_hadd_epi32(a, b), 0xD8);
}

// 24-bit samples, sign-extended: four from 12 bytes at lo in the low lane,
// four from hi in the high one (each lane reading 16). Two loads into the
// lanes spare the shuffle unit, which the byte shuffle needs.
AVX2 __m256i s24(const uint8_t *lo, const uint8_t *hi)
{
    const __m256i spread = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2,
                                            -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(lo))),
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(hi)), 1);
    return _mm256_srai_epi32(_mm256_shuffle_epi8(v, spread), 8);
}

// Pairs of 24-bit samples summed without the shuffle unit: each pair's sum
// in the even lane of a and b, b's moved to the odd lanes. Loaded as below,
// the eight groups come out as 0 2 1 3 | 4 6 5 7, which the last shuffle
// of the bytes puts right.
AVX2 __m256i s24_pairs(const uint8_t *p)
{
    __m256i a = s24(p, p + 24), b = s24(p + 12, p + 36);
    a = _mm256_add_epi32(a, _mm256_srli_epi64(a, 32));
    b = _mm256_add_epi32(b, _mm256_srli_epi64(b, 32));
    return _mm256_blend_epi32(a, _mm256_slli_epi64(b, 32), 0xAA);
}

// Eight group sums X from the groups at p.
template <uint32_t BYTES, uint32_t COUNT> AVX2 __m256i sums(const uint8_t *p)
{
    if constexpr (BYTES == 1) {
        // Bytes widened to 16 bits, then pairs summed.
        const __m256i ones = _mm256_set1_epi16(1);
        __m256i a = _mm256_madd_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))), ones);
        if constexpr (COUNT == 2)
            return a;
        __m256i b = _mm256_madd_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16))), ones);
        return pair_sums(a, b);
    } else if constexpr (BYTES == 2) {
        const __m256i ones = _mm256_set1_epi16(1);
        if constexpr (COUNT == 1)
            return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
        __m256i a = _mm256_madd_epi16(load(p), ones);
        if constexpr (COUNT == 2)
            return a;
        return pair_sums(a, _mm256_madd_epi16(load(p + 32), ones));
    } else {
        if constexpr (COUNT == 1)
            return s24(p, p + 12);
        if constexpr (COUNT == 2)
            return s24_pairs(p);
        return pair_sums(pair_sums(s24(p, p + 12), s24(p + 24, p + 36)),
                         pair_sums(s24(p + 48, p + 60), s24(p + 72, p + 84)));
    }
}

template <uint32_t BYTES, uint32_t COUNT>
__attribute__((target("avx2"))) size_t groups_avx2(const uint8_t *src, size_t bytes, size_t groups,
                                                   uint8_t *to)
{
    constexpr uint32_t k = COUNT == 1 ? 0 : COUNT == 2 ? 1 : 2;
    constexpr int a = BYTES == 1 ? 16 : BYTES == 2 ? 8 : 0;
    constexpr int s = 17 + int(k) - a;
    constexpr int zero = BYTES == 1 ? 128 : 0;  // 8-bit samples are unsigned
    const __m256i bias = _mm256_set1_epi32(int(COUNT << (16 - a)) - 2 * zero * int(COUNT) + (128 << s));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    // Bytes 1 and 2 of every four swapped, for the order s24_pairs leaves.
    const __m256i unswap = _mm256_setr_epi8(0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15, 0, 2, 1, 3,
                                            4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15);
    constexpr size_t STEP = 8 * COUNT * BYTES;  // the bytes of eight groups
    // A 24-bit lane reads 4 bytes past its 12.
    constexpr size_t OVER = BYTES == 3 ? 4 : 0;
    size_t g = 0;
    for (; g + 32 <= groups && (g + 32) * COUNT * BYTES + OVER <= bytes; g += 32) {
        const uint8_t *p = src + g * COUNT * BYTES;
        __m256i q[4];
        for (int i = 0; i < 4; ++i) {
            __m256i x = sums<BYTES, COUNT>(p + size_t(i) * STEP);
            q[i] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(x, x), bias), s);
        }
        __m256i words = _mm256_packus_epi16(_mm256_packs_epi32(q[0], q[1]), _mm256_packs_epi32(q[2], q[3]));
        if constexpr (BYTES == 3 && COUNT == 2)
            words = _mm256_shuffle_epi8(words, unswap);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + g), _mm256_permutevar8x32_epi32(words, order));
    }
    return g;
}

using Kernel = size_t (*)(const uint8_t *src, size_t bytes, size_t groups, uint8_t *to);

// By sample bytes (1 to 3) and log2 of the count (0 to 2); 8-bit single
// samples need no converting.
// clang-format off
const Kernel KERNELS[3][3] = {
    {nullptr, groups_avx2<1, 2>, groups_avx2<1, 4>},
    {groups_avx2<2, 1>, groups_avx2<2, 2>, groups_avx2<2, 4>},
    {groups_avx2<3, 1>, groups_avx2<3, 2>, groups_avx2<3, 4>},
};
// clang-format on

}  // namespace

size_t pcm_groups_fast(uint32_t sample_bytes, uint32_t count, const uint8_t *src, size_t bytes, size_t groups,
                       uint8_t *to)
{
    static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    if (!avx2 || sample_bytes < 1 || sample_bytes > 3 || (count != 1 && count != 2 && count != 4))
        return 0;
    Kernel kernel = KERNELS[sample_bytes - 1][count / 2];
    return kernel ? kernel(src, bytes, groups, to) : 0;
}

#else

size_t pcm_groups_fast(uint32_t, uint32_t, const uint8_t *, size_t, size_t, uint8_t *) { return 0; }

#endif
