// Stretches decoded side by side. On x - 128 the step
// x -> min(max(x + d, 0), 255) is a signed saturating byte addition, one
// instruction for 32 samples; so 32 stretches of a run go together, each
// from a guessed sample before it, one byte of a register each. A stretch's
// guessed samples become the true ones where both meet the same limit, and
// from there on they agree; the join then redoes each stretch's beginning
// from the true sample before it, eight at a time, until the two meet.
// Codes that keep meeting the limits meet within a few dozen samples.
#include "tools/unkombu/kombu_lanes.h"
#include "tools/unkombu/kombu_format.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

static constexpr uint32_t LANES = 32;
// Shorter stretches than this seldom meet their guess before they end.
static constexpr uint32_t SHORTEST_STRETCH = 32;

// One round of a 16 x 16 byte transpose within each 128-bit half: from[i]
// interleaved with from[i + 8] rotates the bits of (register, byte) by one,
// so four rounds transpose.
__attribute__((target("avx2"))) static inline void interleave(const __m256i *from, __m256i *to)
{
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        to[2 * i] = _mm256_unpacklo_epi8(from[i], from[i + 8]);
        to[2 * i + 1] = _mm256_unpackhi_epi8(from[i], from[i + 8]);
    }
}

__attribute__((target("avx2"))) static inline void transpose_halves(__m256i *v)
{
    __m256i t[16];
    interleave(v, t);
    interleave(t, v);
    interleave(v, t);
    interleave(t, v);
}

// Stretch l is deltas[l * stretch ..] and out[l * stretch ..], guessed to
// follow a sample of 128. Columns go 32 at a time: 32 x 32 bytes are
// transposed by loading halves of rows crosswise (row i and row 16 + i in
// the two halves of one register) and transposing both halves, so that
// register j holds step j of every stretch; the samples go back the same
// way.
__attribute__((target("avx2"))) static void guess_stretches(const int8_t *deltas, uint32_t stretch,
                                                            uint8_t *out)
{
    const __m256i bias = _mm256_set1_epi8(-128);
    __m256i x = _mm256_setzero_si256();
    alignas(32) uint8_t last[LANES][32];
    for (uint32_t c = 0; c < stretch; c += 32) {
        __m256i v[32];
#pragma GCC unroll 16
        for (uint32_t i = 0; i < 16; ++i)
            for (uint32_t half = 0; half < 2; ++half) {
                const int8_t *low = deltas + i * stretch + c + 16 * half;
                const int8_t *high = deltas + (16 + i) * stretch + c + 16 * half;
                v[16 * half + i] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(high),
                                                       reinterpret_cast<const __m128i *>(low));
            }
        transpose_halves(v);
        transpose_halves(v + 16);
#pragma GCC unroll 32
        for (int j = 0; j < 32; ++j) {
            x = _mm256_adds_epi8(x, v[j]);
            v[j] = _mm256_xor_si256(x, bias);
        }
        transpose_halves(v);
        transpose_halves(v + 16);
        // The last columns of a stretch that is no multiple of 32 long go
        // through `last`, so that they do not run into the next stretch.
        const bool whole = c + 32 <= stretch;
#pragma GCC unroll 16
        for (uint32_t i = 0; i < 16; ++i)
            for (uint32_t half = 0; half < 2; ++half) {
                uint32_t row = 16 * half + i;
                uint8_t *to = whole ? out + row * stretch + c : last[row];
                __m128i first = half ? _mm256_extracti128_si256(v[i], 1) : _mm256_castsi256_si128(v[i]);
                __m128i second =
                    half ? _mm256_extracti128_si256(v[16 + i], 1) : _mm256_castsi256_si128(v[16 + i]);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(to), first);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 16), second);
            }
        if (!whole)
            for (uint32_t row = 0; row < LANES; ++row)
                std::copy(last[row], last[row] + (stretch - c), out + row * stretch + c);
    }
}

// The true samples from `running` on, written over the guesses eight at a
// time. Where a group agrees with its stretch's guess the rest of that
// stretch is right already and the join goes on at the next one. Samples
// from `guessed` on have no guess.
__attribute__((target("avx2"))) static int join_stretches(const int8_t *deltas, uint32_t n, uint32_t stretch,
                                                          uint32_t guessed, int running, uint8_t *out)
{
    const __m128i zero = _mm_setzero_si128();
    uint32_t p = 0;
    while (p + 8 <= n) {
        const __m128i guess = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(out + p));
        __m128i d = _mm_cvtepi8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(deltas + p)));
        d = _mm_add_epi16(d, _mm_slli_si128(d, 2));
        d = _mm_add_epi16(d, _mm_slli_si128(d, 4));
        d = _mm_add_epi16(d, _mm_slli_si128(d, 8));
        __m128i v = _mm_add_epi16(d, _mm_set1_epi16(static_cast<short>(running)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi16(v, 8), zero)) == 0xFFFF) {
            v = _mm_packus_epi16(v, v);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + p), v);
        } else {
            for (uint32_t j = 0; j < 8; ++j) {
                running = kombu_add_delta(running, deltas[p + j]);
                out[p + j] = static_cast<uint8_t>(running);
            }
            v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(out + p));
        }
        unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, guess))) & 0xFF;
        same &= guessed <= p ? 0u : guessed - p >= 8 ? 0xFFu : (1u << (guessed - p)) - 1;
        uint32_t next = p + 8;
        if (same) {
            // The last agreement in the group: its stretch is right to its end.
            uint32_t agreed = p + 31 - static_cast<uint32_t>(__builtin_clz(same));
            next = std::max(next, (agreed / stretch + 1) * stretch);
        }
        p = next;
        running = out[p - 1];
    }
    for (; p < n; ++p) {
        running = kombu_add_delta(running, deltas[p]);
        out[p] = static_cast<uint8_t>(running);
    }
    return running;
}

bool kombu_lanes_available()
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}

int kombu_decode_lanes(const int8_t *deltas, uint32_t n, int running, uint8_t *out)
{
    uint32_t stretch = n / LANES >= SHORTEST_STRETCH ? n / LANES : 0;
    if (stretch)
        guess_stretches(deltas, stretch, out);
    return join_stretches(deltas, n, stretch, stretch * LANES, running, out);
}

#else

bool kombu_lanes_available() { return false; }

int kombu_decode_lanes(const int8_t *, uint32_t, int running, uint8_t *) { return running; }

#endif
