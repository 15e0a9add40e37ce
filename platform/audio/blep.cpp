// Band-limited step synthesis. A DAC's output is a staircase and the
// speaker's a train of pulses; sampling either at 48 kHz folds everything
// above 24 kHz (the staircase's images, the pulse carrier's harmonics)
// down into the audible band. Low-passing the continuous signal first gives
// none of that, and for a signal made of steps the low-passed signal is a
// sum of low-passed steps: one table, S(x), the integral of a windowed sinc.
//
// The sinc's cut-off (22 kHz) and its Kaiser window (beta 8.5, 31 frames)
// keep the band up to 18 kHz flat and take everything above 26 kHz down by
// more than 80 dB, so what still folds lands above 22 kHz. The table holds,
// for each of 513 positions across a frame, the step's increase from frame
// to frame in 32 integers that sum exactly to 1 << 20. A step between two
// tabulated positions mixes their rows linearly, in integers: rounding a
// step's position to the nearest row would repeat the same small timing
// errors with the same period as the edges themselves, and a periodic
// error is a tone (a speaker's steady carrier showed it at -72 dBFS).
// Every step still sums exactly to its height, so a held level comes out
// exact once a step has passed and a held stretch keeps its mean level.
#include "platform/audio/blep.h"

#include <cmath>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr double CUTOFF = 22000.0 / 48000;  // cycles per frame
constexpr double BETA = 8.5;
constexpr double HALF = (BLEP_TAPS - 1) / 2.0;  // the window's half-width, frames
constexpr int ROW_SHIFT = BLEP_SHIFT - 8;       // a row sums to 1 << ROW_SHIFT
static_assert(BLEP_BETWEEN == 1 << (BLEP_SHIFT - ROW_SHIFT), "mixing two rows adds 8 bits");

using Row = int32_t[BLEP_TAPS];

double bessel_i0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 50 && term > 1e-17 * sum; k++) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

double kernel(double x)
{
    double z = x / HALF;
    if (z <= -1 || z >= 1)
        return 0;
    double sinc = x == 0 ? 2 * CUTOFF : std::sin(2 * M_PI * CUTOFF * x) / (M_PI * x);
    return sinc * bessel_i0(BETA * std::sqrt(1 - z * z));
}

// Filled on first use; a plain array, so that it outlives every static
// destructor (the machine's last sound is rendered at exit).
Row rows[BLEP_PHASES + 1];

const Row *table()
{
    static const bool filled = [] {
        // S on a grid of 1 / BLEP_PHASES frames from -HALF to HALF, by
        // Simpson's rule on half steps.
        const int n = BLEP_TAPS - 1;
        const int points = n * BLEP_PHASES;
        const double h = 1.0 / BLEP_PHASES;
        std::vector<double> s(size_t(points) + 1, 0.0);
        double left = kernel(-HALF);
        for (int i = 0; i < points; i++) {
            double x = -HALF + i * h, right = kernel(x + h);
            s[size_t(i) + 1] = s[size_t(i)] + h / 6 * (left + 4 * kernel(x + h / 2) + right);
            left = right;
        }
        double total = s[size_t(points)];
        auto step = [&](int i) { return i <= 0 ? 0.0 : i >= points ? 1.0 : s[size_t(i)] / total; };

        // Row r is a step at r / BLEP_PHASES - 1/2 frames from the frame m
        // nearest it (the last row, half a frame on, closes the gap to the
        // next frame); tap j is frame m - BLEP_AHEAD + j, which gets
        // S(j - BLEP_AHEAD - phase) - S(j - BLEP_AHEAD - 1 - phase).
        for (int r = 0; r <= BLEP_PHASES; r++) {
            int32_t *row = rows[r];
            int64_t sum = 0;
            int big = 0;
            for (int j = 0; j < BLEP_TAPS; j++) {
                double d = step((j + 1) * BLEP_PHASES - r) - step(j * BLEP_PHASES - r);
                row[j] = int32_t(std::lround(d * (1 << ROW_SHIFT)));
                sum += row[j];
                if (row[j] > row[big])
                    big = j;
            }
            row[big] += int32_t((int64_t(1) << ROW_SHIFT) - sum);
        }
        return true;
    }();
    return filled ? rows : nullptr;
}

// A step's share of n consecutive frames, from two rows mixed in
// proportion. A mixed row entry stays within 2^29 (rows within 2^20, weights
// up to 256), so the mix is exact in 32 bits; the step's height widens it.
void add_taps_plain(int64_t *dst, const int32_t *r0, const int32_t *r1, int32_t w0, int32_t w1, int32_t d,
                    int n)
{
    for (int j = 0; j < n; j++)
        dst[j] += int64_t(r0[j] * w0 + r1[j] * w1) * d;
}

#if defined(__x86_64__)
// The same eight frames at a time, the mix as r0 * BLEP_BETWEEN + (r1 - r0)
// * w1 (the same integers, one multiply); a step of one up or down
// (UNIT 1 or -1), all the speaker makes, needs no multiply by its height.
// Which of the three is settled before the loop, not in it.
template <int UNIT>
__attribute__((target("avx2"))) void add_taps_avx2_unit(int64_t *dst, const int32_t *r0, const int32_t *r1,
                                                        int32_t w0, int32_t w1, int32_t d, int n)
{
    const __m256i u1 = _mm256_set1_epi32(w1);
    const __m256i h = _mm256_set1_epi64x(d);
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(r0 + j));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(r1 + j));
        __m256i m = _mm256_add_epi32(_mm256_slli_epi32(a, BLEP_SHIFT - ROW_SHIFT),
                                     _mm256_mullo_epi32(_mm256_sub_epi32(b, a), u1));
        if constexpr (UNIT == -1)
            m = _mm256_sub_epi32(_mm256_setzero_si256(), m);
        __m256i lo = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(m));
        __m256i hi = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(m, 1));
        if constexpr (UNIT == 0) {
            lo = _mm256_mul_epi32(lo, h);
            hi = _mm256_mul_epi32(hi, h);
        }
        __m256i *at = reinterpret_cast<__m256i *>(dst + j);
        _mm256_storeu_si256(at, _mm256_add_epi64(_mm256_loadu_si256(at), lo));
        _mm256_storeu_si256(at + 1, _mm256_add_epi64(_mm256_loadu_si256(at + 1), hi));
    }
    if (j < n)
        add_taps_plain(dst + j, r0 + j, r1 + j, w0, w1, d, n - j);
}

__attribute__((target("avx2"))) void add_taps_avx2(int64_t *dst, const int32_t *r0, const int32_t *r1,
                                                   int32_t w0, int32_t w1, int32_t d, int n)
{
    if (d == 1)
        add_taps_avx2_unit<1>(dst, r0, r1, w0, w1, d, n);
    else if (d == -1)
        add_taps_avx2_unit<-1>(dst, r0, r1, w0, w1, d, n);
    else
        add_taps_avx2_unit<0>(dst, r0, r1, w0, w1, d, n);
}

void add_taps(int64_t *dst, const int32_t *r0, const int32_t *r1, int32_t w0, int32_t w1, int32_t d, int n)
{
    static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    (avx2 ? add_taps_avx2 : add_taps_plain)(dst, r0, r1, w0, w1, d, n);
}
#else
void add_taps(int64_t *dst, const int32_t *r0, const int32_t *r1, int32_t w0, int32_t w1, int32_t d, int n)
{
    add_taps_plain(dst, r0, r1, w0, w1, d, n);
}
#endif

}  // namespace

void blep_step(Blep &b, uint64_t pos, int32_t d, uint64_t next)
{
    static const Row *const table_rows = table();
    uint64_t m = (pos + BLEP_UNITS / 2) / BLEP_UNITS;
    uint64_t within = pos + BLEP_UNITS / 2 - m * BLEP_UNITS;
    const int32_t *r0 = table_rows[within / BLEP_BETWEEN], *r1 = r0 + BLEP_TAPS;
    int64_t w1 = int64_t(within % BLEP_BETWEEN), w0 = BLEP_BETWEEN - w1;
    int64_t f = int64_t(m) - BLEP_AHEAD;
    int j = 0;
    int64_t gone = 0;
    for (; j < BLEP_TAPS && f + j < int64_t(next); j++)
        gone += r0[j] * w0 + r1[j] * w1;
    if (gone)
        b.pending[next & (BLEP_RING - 1)] += gone * d;
    // The rest in at most two runs that are contiguous in the ring.
    while (j < BLEP_TAPS) {
        uint64_t at = uint64_t(f + j) & (BLEP_RING - 1);
        int n = BLEP_TAPS - j;
        if (uint64_t(n) > BLEP_RING - at)
            n = int(BLEP_RING - at);
        add_taps(b.pending + at, r0 + j, r1 + j, int32_t(w0), int32_t(w1), d, n);
        j += n;
    }
    uint64_t end = uint64_t(f + BLEP_TAPS);
    if (end < next + 1)
        end = next + 1;
    if (end > b.busy_until)
        b.busy_until = end;
}
