// Eight codes at a time in vector registers, where the processor has them.
#include "tools/unkombu/kombu_groups.h"
#include "tools/unkombu/kombu_format.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// Decoding eight codes at a time. Lane j of a 16-bit vector gets the
// little-endian word holding code j, multiplied so that the code ends at bit
// 15; one shift brings it down, signed for modes 5 to 7, unsigned as an
// index into a 16-entry table for modes 1 to 4. While the plain sums of a
// group stay inside 0..255 nothing is limited and the sums alone are the
// samples; sounds mostly go that way.
struct GroupStep {
    __m128i pick, scale, table;
};

template <int MODE>
__attribute__((target("ssse3"))) static inline __m128i group_deltas(const uint8_t *in, const GroupStep &c)
{
    __m128i w = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in)), c.pick);
    w = _mm_mullo_epi16(w, c.scale);
    if constexpr (MODE >= 5) {
        __m128i d = _mm_srai_epi16(w, 16 - MODE);
        return MODE < 7 ? _mm_add_epi16(d, d) : d;
    } else {
        __m128i code = _mm_srli_epi16(w, 16 - MODE);
        __m128i b = _mm_shuffle_epi8(c.table, _mm_packus_epi16(code, code));
        return _mm_srai_epi16(_mm_unpacklo_epi8(b, b), 8);
    }
}

// A group that meets a limit, sample by sample.
__attribute__((target("ssse3"))) static inline __m128i limited_one_by_one(__m128i d, __m128i run,
                                                                          uint8_t *out)
{
    alignas(16) int16_t step[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(step), d);
    int r = _mm_cvtsi128_si32(run) & 0xFFFF;
    for (int j = 0; j < 8; ++j) {
        r = kombu_add_delta(r, step[j]);
        out[j] = static_cast<uint8_t>(r);
    }
    return _mm_set1_epi16(static_cast<short>(r));
}

// Samples that keep meeting the limits, two groups at a time, without a
// branch. Each step x -> min(max(x + d, 0), 255) is of the form
// x -> min(max(x + a, lo), hi), and so is any sequence of them: following
// (a1, lo1, hi1) by (a2, lo2, hi2) gives (a1 + a2, clamp(lo1 + a2, lo2, hi2),
// clamp(hi1 + a2, lo2, hi2)). Doubling steps give every lane the composition
// of the steps up to it, and so its sample from the one before: three within
// each half of a 256-bit vector (a group each), then the first half's whole
// onto every lane of the second.
template <int MODE>
__attribute__((target("avx2"))) static int limited_pairs(const uint8_t *in, uint32_t pairs,
                                                         const GroupStep &c, int running, uint8_t *out)
{
    const __m256i pick = _mm256_broadcastsi128_si256(c.pick);
    const __m256i scale = _mm256_broadcastsi128_si256(c.scale);
    const __m256i table = _mm256_broadcastsi128_si256(c.table);
    const __m256i no_low[4] = {
        _mm256_setr_epi16(-32768, 0, 0, 0, 0, 0, 0, 0, -32768, 0, 0, 0, 0, 0, 0, 0),
        _mm256_setr_epi16(-32768, -32768, 0, 0, 0, 0, 0, 0, -32768, -32768, 0, 0, 0, 0, 0, 0),
        _mm256_setr_epi16(-32768, -32768, -32768, -32768, 0, 0, 0, 0, -32768, -32768, -32768, -32768, 0, 0, 0,
                          0),
        _mm256_setr_epi16(-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, 0, 0, 0, 0, 0, 0, 0,
                          0)};
    const __m256i no_high[4] = {
        _mm256_setr_epi16(32767, 0, 0, 0, 0, 0, 0, 0, 32767, 0, 0, 0, 0, 0, 0, 0),
        _mm256_setr_epi16(32767, 32767, 0, 0, 0, 0, 0, 0, 32767, 32767, 0, 0, 0, 0, 0, 0),
        _mm256_setr_epi16(32767, 32767, 32767, 32767, 0, 0, 0, 0, 32767, 32767, 32767, 32767, 0, 0, 0, 0),
        _mm256_setr_epi16(32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 0, 0, 0, 0, 0, 0, 0, 0)};
    __m256i run = _mm256_set1_epi16(static_cast<short>(running));
    for (uint32_t p = 0; p < pairs; ++p, in += 2 * MODE, out += 16) {
        __m256i raw = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in))),
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + MODE)), 1);
        __m256i w = _mm256_mullo_epi16(_mm256_shuffle_epi8(raw, pick), scale);
        __m256i d;
        if constexpr (MODE >= 5) {
            d = _mm256_srai_epi16(w, 16 - MODE);
            if constexpr (MODE < 7)
                d = _mm256_add_epi16(d, d);
        } else {
            __m256i code = _mm256_srli_epi16(w, 16 - MODE);
            __m256i b = _mm256_shuffle_epi8(table, _mm256_packus_epi16(code, code));
            d = _mm256_srai_epi16(_mm256_unpacklo_epi8(b, b), 8);
        }
        __m256i a = d, lo = _mm256_setzero_si256(), hi = _mm256_set1_epi16(255);
        for (int s = 0; s < 4; ++s) {
            __m256i a_before, lo_before, hi_before;
            if (s == 0) {
                a_before = _mm256_slli_si256(a, 2), lo_before = _mm256_slli_si256(lo, 2),
                hi_before = _mm256_slli_si256(hi, 2);
            } else if (s == 1) {
                a_before = _mm256_slli_si256(a, 4), lo_before = _mm256_slli_si256(lo, 4),
                hi_before = _mm256_slli_si256(hi, 4);
            } else if (s == 2) {
                a_before = _mm256_slli_si256(a, 8), lo_before = _mm256_slli_si256(lo, 8),
                hi_before = _mm256_slli_si256(hi, 8);
            } else {
                // The first half's last lane, spread over the second half.
                a_before = _mm256_permute2x128_si256(a, a, 0x08);
                lo_before = _mm256_permute2x128_si256(lo, lo, 0x08);
                hi_before = _mm256_permute2x128_si256(hi, hi, 0x08);
                a_before = _mm256_shufflehi_epi16(a_before, 0xFF);
                lo_before = _mm256_shufflehi_epi16(lo_before, 0xFF);
                hi_before = _mm256_shufflehi_epi16(hi_before, 0xFF);
                a_before = _mm256_unpackhi_epi64(a_before, a_before);
                lo_before = _mm256_unpackhi_epi64(lo_before, lo_before);
                hi_before = _mm256_unpackhi_epi64(hi_before, hi_before);
            }
            lo_before = _mm256_or_si256(lo_before, no_low[s]);
            hi_before = _mm256_or_si256(hi_before, no_high[s]);
            __m256i new_lo = _mm256_min_epi16(_mm256_max_epi16(_mm256_adds_epi16(lo_before, a), lo), hi);
            __m256i new_hi = _mm256_min_epi16(_mm256_max_epi16(_mm256_adds_epi16(hi_before, a), lo), hi);
            a = _mm256_add_epi16(a_before, a);
            lo = new_lo;
            hi = new_hi;
        }
        __m256i v = _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(run, a), lo), hi);
        __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(packed));
        __m256i last = _mm256_shufflehi_epi16(v, 0xFF);
        last = _mm256_unpackhi_epi64(last, last);
        run = _mm256_permute2x128_si256(last, last, 0x11);
    }
    return _mm_cvtsi128_si32(_mm256_castsi256_si128(run)) & 0xFFFF;
}

static bool have_avx2()
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}

// Decodes `groups` groups of eight codes from group `group` of a chunk on.
// The plain sums are tried first; after two groups that needed limiting
// (a sound at full scale, or noise) the rest go without a guess, in pairs
// where the processor has AVX2.
template <int MODE>
__attribute__((target("ssse3"))) static int decode_groups(const uint8_t *chunk, uint32_t group,
                                                          uint32_t groups, const int16_t *deltas, int running,
                                                          uint8_t *out)
{
    alignas(16) uint8_t pick[16];
    alignas(16) uint16_t scale[8];
    alignas(16) int8_t table[16] = {};
    for (int j = 0; j < 8; ++j) {
        int bit = j * MODE;
        pick[2 * j] = static_cast<uint8_t>(bit >> 3);
        pick[2 * j + 1] = static_cast<uint8_t>((bit >> 3) + 1);
        scale[j] = static_cast<uint16_t>(1u << (16 - MODE - (bit & 7)));
    }
    if (MODE <= 4)
        for (int c = 0; c < (1 << MODE); ++c)
            table[c] = static_cast<int8_t>(deltas[c]);
    const GroupStep step = {_mm_load_si128(reinterpret_cast<const __m128i *>(pick)),
                            _mm_load_si128(reinterpret_cast<const __m128i *>(scale)),
                            _mm_load_si128(reinterpret_cast<const __m128i *>(table))};
    const __m128i zero = _mm_setzero_si128();
    __m128i run = _mm_set1_epi16(static_cast<short>(running));
    const uint8_t *in = chunk + group * MODE;
    uint32_t g = 0;
    for (int limited = 0; g < groups && limited < 2; ++g, in += MODE, out += 8) {
        __m128i d = group_deltas<MODE>(in, step);
        __m128i sum = _mm_add_epi16(d, _mm_slli_si128(d, 2));
        sum = _mm_add_epi16(sum, _mm_slli_si128(sum, 4));
        sum = _mm_add_epi16(sum, _mm_slli_si128(sum, 8));
        __m128i v = _mm_add_epi16(sum, run);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi16(v, 8), zero)) == 0xFFFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(v, v));
            __m128i last = _mm_shufflehi_epi16(v, 0xFF);
            run = _mm_unpackhi_epi64(last, last);
        } else {
            run = limited_one_by_one(d, run, out);
            ++limited;
        }
    }
    if (g < groups && have_avx2()) {
        uint32_t pairs = (groups - g) / 2;
        int r = limited_pairs<MODE>(in, pairs, step, _mm_cvtsi128_si32(run) & 0xFFFF, out);
        run = _mm_set1_epi16(static_cast<short>(r));
        g += 2 * pairs;
        in += 2 * pairs * MODE;
        out += 16 * pairs;
    }
    for (; g < groups; ++g, in += MODE, out += 8)
        run = limited_one_by_one(group_deltas<MODE>(in, step), run, out);
    return _mm_cvtsi128_si32(run) & 0xFFFF;
}

bool kombu_groups_available()
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return has;
}

int kombu_decode_groups(const uint8_t *chunk, uint32_t group, uint32_t groups, int mode,
                        const int16_t *deltas, int running, uint8_t *out)
{
    return kombu_with_mode(mode, [&](auto width) {
        return decode_groups<decltype(width)::value>(chunk, group, groups, deltas, running, out);
    });
}

#else

bool kombu_groups_available() { return false; }

int kombu_decode_groups(const uint8_t *, uint32_t, uint32_t, int, const int16_t *, int running, uint8_t *)
{
    return running;
}

#endif
