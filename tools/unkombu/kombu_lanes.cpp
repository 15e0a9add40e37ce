// Stretches decoded side by side. On x - 128 the step
// x -> min(max(x + d, 0), 255) is a signed saturating byte addition, one
// instruction for 32 samples; so 32 stretches of a run go together, one
// byte of a register each. Each stretch but the first starts from a guessed
// sample 32 differences before its beginning (its lead). The join then
// takes the stretches in turn, knowing the true sample before each:
// - guessed samples become the true ones where both meet the same limit,
//   and from there on they agree: codes that keep meeting the limits have
//   mostly agreed by the time the stretch begins;
// - a stretch whose guesses never met a limit is its sums moved by the
//   difference of the two starts, unless that takes them past a limit
//   (sounds mostly go that way);
// - otherwise the stretch is redone from its true start, eight samples at a
//   time, until they meet the guesses.
#include "tools/unkombu/kombu_lanes.h"
#include "tools/unkombu/kombu_format.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include "tools/unkombu/kombu_group_samples.h"

static constexpr uint32_t LANES = 32;
// Shorter stretches would spend more on their lead than on themselves.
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

// 32 x 32 bytes, row r at rows + r * stride, into v with register j holding
// column j: halves of rows are loaded crosswise (row i and row 16 + i in the
// two halves of one register), then both halves transposed.
__attribute__((target("avx2"))) static inline void load_columns(const int8_t *rows, uint32_t stride,
                                                                __m256i *v)
{
#pragma GCC unroll 16
    for (uint32_t i = 0; i < 16; ++i)
        for (uint32_t half = 0; half < 2; ++half)
            v[16 * half + i] =
                _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(rows + (16 + i) * stride + 16 * half),
                                    reinterpret_cast<const __m128i *>(rows + i * stride + 16 * half));
    transpose_halves(v);
    transpose_halves(v + 16);
}

// The way back: register j holds column j; row r goes to rows + r * stride.
__attribute__((target("avx2"))) static inline void store_rows(__m256i *v, uint8_t *rows, uint32_t stride)
{
    transpose_halves(v);
    transpose_halves(v + 16);
#pragma GCC unroll 16
    for (uint32_t i = 0; i < 16; ++i) {
        uint8_t *low = rows + i * stride, *high = rows + (16 + i) * stride;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(low), _mm256_castsi256_si128(v[i]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(low + 16), _mm256_castsi256_si128(v[16 + i]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(high), _mm256_extracti128_si256(v[i], 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(high + 16), _mm256_extracti128_si256(v[16 + i], 1));
    }
}

// What the guesses of the stretches leave to the join: the sample each
// lead ends on, and the lowest and highest guessed sample of each stretch.
struct Guesses {
    alignas(32) uint8_t lead[32];
    alignas(32) uint8_t low[32];
    alignas(32) uint8_t high[32];
};

// Stretch l is deltas[l * stretch ..] and out[l * stretch ..]. Stretch 0
// starts from `running`. The lowest and highest samples take in the columns
// past a stretch's end in the last 32, which can only make moving it rarer.
__attribute__((target("avx2"))) static void guess_stretches(const int8_t *deltas, uint32_t stretch,
                                                            int running, uint8_t *out, Guesses *g)
{
    const __m256i bias = _mm256_set1_epi8(-128);
    __m256i x = _mm256_setzero_si256();  // a guess of 128 before every lead
    __m256i v[32];
    // The leads: the 32 differences before each stretch.
    load_columns(deltas - 32, stretch, v);
#pragma GCC unroll 32
    for (uint32_t j = 0; j < 32; ++j)
        x = _mm256_adds_epi8(x, v[j]);
    _mm256_store_si256(reinterpret_cast<__m256i *>(g->lead), _mm256_xor_si256(x, bias));
    g->lead[0] = static_cast<uint8_t>(running);
    x = _mm256_xor_si256(_mm256_load_si256(reinterpret_cast<const __m256i *>(g->lead)), bias);

    __m256i low = _mm256_set1_epi8(127), high = bias;
    alignas(32) uint8_t last[32 * 32];
    for (uint32_t c = 0; c < stretch; c += 32) {
        load_columns(deltas + c, stretch, v);
        const uint32_t columns = std::min(32u, stretch - c);
#pragma GCC unroll 32
        for (uint32_t j = 0; j < 32; ++j) {
            x = _mm256_adds_epi8(x, v[j]);
            v[j] = _mm256_xor_si256(x, bias);
            low = _mm256_min_epi8(low, x);
            high = _mm256_max_epi8(high, x);
        }
        if (columns == 32) {
            store_rows(v, out + c, stretch);
        } else {
            // The last columns of a stretch that is no multiple of 32 long
            // go through `last`, so that they do not run into the next one.
            store_rows(v, last, 32);
            for (uint32_t row = 0; row < 32; ++row)
                std::copy(last + 32 * row, last + 32 * row + columns, out + row * stretch + c);
        }
    }
    _mm256_store_si256(reinterpret_cast<__m256i *>(g->low), _mm256_xor_si256(low, bias));
    _mm256_store_si256(reinterpret_cast<__m256i *>(g->high), _mm256_xor_si256(high, bias));
}

// Guessed samples that never met a limit are the sums of their differences
// from the lead's sample: where the true sample before the stretch differs
// by `shift` and stays inside 0..255 with it, adding `shift` makes them
// right.
__attribute__((target("avx2"))) static void shift_samples(uint8_t *out, uint32_t n, int shift)
{
    const __m256i by = _mm256_set1_epi8(static_cast<char>(shift));
    uint32_t p = 0;
    for (; p + 32 <= n; p += 32) {
        __m256i *at = reinterpret_cast<__m256i *>(out + p);
        _mm256_storeu_si256(at, _mm256_add_epi8(_mm256_loadu_si256(at), by));
    }
    for (; p < n; ++p)
        out[p] = static_cast<uint8_t>(out[p] + shift);
}

// The true samples of out[from .. to - 1] after `running`, written over the
// guesses eight at a time until a group agrees with them somewhere (or, when
// there are no guesses, to the end).
__attribute__((target("avx2"))) static int walk(const int8_t *deltas, uint32_t from, uint32_t to,
                                                bool guessed, int running, uint8_t *out)
{
    uint32_t p = from;
    for (; p + 8 <= to; p += 8) {
        const __m128i guess = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(out + p));
        __m128i d = _mm_cvtepi8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(deltas + p)));
        running = kombu_group_samples(d, running, out + p);
        __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(out + p));
        if (guessed && (_mm_movemask_epi8(_mm_cmpeq_epi8(v, guess)) & 0xFF))
            return out[to - 1];
    }
    for (; p < to; ++p) {
        running = kombu_add_delta(running, deltas[p]);
        out[p] = static_cast<uint8_t>(running);
    }
    return running;
}

bool kombu_try_lanes = true;

bool kombu_lanes_available()
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has && kombu_try_lanes;
}

int kombu_decode_lanes(const int8_t *deltas, uint32_t n, int running, uint8_t *out)
{
    const uint32_t stretch = n / LANES >= SHORTEST_STRETCH ? n / LANES : 0;
    uint32_t p = 0;
    if (stretch) {
        Guesses g;
        guess_stretches(deltas, stretch, running, out, &g);
        // Stretch 0 started from the true sample; every other one is right
        // from its beginning when its lead ended where the one before does.
        for (uint32_t l = 1; l < LANES; ++l) {
            p += stretch;
            running = out[p - 1];
            int shift = running - g.lead[l];
            if (shift == 0)
                continue;
            if (g.low[l] > 0 && g.high[l] < 255 && g.low[l] + shift >= 0 && g.high[l] + shift <= 255)
                shift_samples(out + p, stretch, shift);
            else
                walk(deltas, p, p + stretch, true, running, out);
        }
        p += stretch;
        running = out[p - 1];
    }
    return walk(deltas, p, n, false, running, out);
}

#else

bool kombu_try_lanes = true;

bool kombu_lanes_available() { return false; }

int kombu_decode_lanes(const int8_t *, uint32_t, int running, uint8_t *) { return running; }

#endif
