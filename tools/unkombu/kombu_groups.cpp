// Eight codes at a time in vector registers, where the processor has them.
#include "tools/unkombu/kombu_groups.h"
#include "tools/unkombu/kombu_format.h"
#include "tools/unkombu/kombu_lanes.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include "tools/unkombu/kombu_group_samples.h"

// Decoding eight codes at a time. Lane j of a 16-bit vector gets the
// little-endian word holding code j, multiplied so that the code ends at bit
// 15; one shift brings it down, signed for modes 5 to 7, unsigned as an
// index into a 16-entry table for modes 1 to 4.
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

// The differences of `groups` groups of codes as bytes, two groups at a
// time (every difference of modes 1 to 7 fits a signed byte).
template <int MODE>
__attribute__((target("avx2"))) static void group_delta_bytes(const uint8_t *in, uint32_t groups,
                                                              const GroupStep &c, int8_t *out)
{
    const __m256i pick = _mm256_broadcastsi128_si256(c.pick);
    const __m256i scale = _mm256_broadcastsi128_si256(c.scale);
    const __m256i table = _mm256_broadcastsi128_si256(c.table);
    uint32_t g = 0;
    for (; g + 2 <= groups; g += 2, in += 2 * MODE, out += 16) {
        __m256i raw = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(in + MODE),
                                          reinterpret_cast<const __m128i *>(in));
        __m256i w = _mm256_mullo_epi16(_mm256_shuffle_epi8(raw, pick), scale);
        __m256i b;
        if constexpr (MODE >= 5) {
            __m256i d = _mm256_srai_epi16(w, 16 - MODE);
            if constexpr (MODE < 7)
                d = _mm256_add_epi16(d, d);
            b = _mm256_packs_epi16(d, d);
        } else {
            __m256i code = _mm256_srli_epi16(w, 16 - MODE);
            b = _mm256_shuffle_epi8(table, _mm256_packus_epi16(code, code));
        }
        __m256i both = _mm256_permute4x64_epi64(b, 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(both));
    }
    if (g < groups) {
        __m128i d = group_deltas<MODE>(in, c);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packs_epi16(d, d));
    }
}

// Decodes `groups` groups of eight codes from group `group` of a chunk on:
// where the processor has AVX2 their differences go as bytes to the
// stretches side by side; else each group takes its plain sums unless they
// pass a limit, and then goes one by one.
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
    const uint8_t *in = chunk + group * MODE;
    if (kombu_lanes_available()) {
        alignas(32) int8_t bytes[KOMBU_LANES_PAD + KOMBU_CHUNK_CODES + KOMBU_LANES_PAD];
        int8_t *const differences = bytes + KOMBU_LANES_PAD;
        // What the pads hold never reaches a sample.
        std::fill_n(bytes, KOMBU_LANES_PAD, int8_t{0});
        for (uint32_t g = 0; g < groups;) {
            uint32_t n = std::min(groups - g, uint32_t{KOMBU_CHUNK_CODES / 8});
            group_delta_bytes<MODE>(in, n, step, differences);
            std::fill_n(differences + 8 * n, KOMBU_LANES_PAD, int8_t{0});
            running = kombu_decode_lanes(differences, 8 * n, running, out);
            g += n;
            in += n * MODE;
            out += 8 * n;
        }
        return running;
    }
    for (uint32_t g = 0; g < groups; ++g, in += MODE, out += 8)
        running = kombu_group_samples(group_deltas<MODE>(in, step), running, out);
    return running;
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
