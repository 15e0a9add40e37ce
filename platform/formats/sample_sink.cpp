// Samples into a sink: stored ones read straight to their place, added ones
// through a piece that stays in the processor's cache until it is added.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/formats/sound_format.h"

namespace {

constexpr int32_t READ_PIECE = 1 << 20;  // straight into the destination
constexpr int32_t ADD_PIECE = 1 << 18;   // into add_piece when adding

uint8_t add_piece[ADD_PIECE];

}  // namespace

bool format_head(FormatFile &f, uint8_t *head, long n)
{
    return format_seek(f, 0) == 0 && format_read(f, head, n) == n;
}

// Sixteen bytes at a time where the processor has SSE2 (every x86-64),
// eight at a time elsewhere.
void flip_sign_bits(uint8_t *p, long n)
{
    long i = 0;
#if defined(__SSE2__)
    const __m128i top = _mm_set1_epi8(char(0x80));
    for (; i + 16 <= n; i += 16) {
        __m128i *at = reinterpret_cast<__m128i *>(p + i);
        _mm_storeu_si128(at, _mm_xor_si128(_mm_loadu_si128(at), top));
    }
#endif
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        w ^= 0x8080808080808080ull;
        std::memcpy(p + i, &w, sizeof w);
    }
    for (; i < n; ++i)
        p[i] ^= 0x80;
}

void sink_place(SampleSink &s, int32_t at, const uint8_t *samples, long n)
{
    if (s.add)
        s.add(samples, n, s.dest + at);
    else
        std::memcpy(s.dest + at, samples, size_t(n));
}

int32_t sink_bytes(FormatFile &f, SampleSink &s, int32_t at, int32_t count, bool is_signed)
{
    int32_t asked = count;
    if (sink_passing(s)) {
        format_skip(f, count);
        return count;
    }
    uint8_t *dest = s.dest + at;
    // Stored samples are read straight to their place.
    int32_t most = s.add ? ADD_PIECE : READ_PIECE;
    while (count > 0) {
        int32_t piece = count < most ? count : most;
        uint8_t *to = s.add ? add_piece : dest;
        long got = format_read(f, to, piece);
        if (got <= 0)
            break;
        if (is_signed)
            flip_sign_bits(to, got);
        if (s.add)
            s.add(add_piece, got, dest);
        dest += got;
        count -= int32_t(got);
        if (got < piece)  // a short read ends the samples quietly
            break;
    }
    // What the file did not hold is silence, not whatever was there.
    if (count > 0 && !s.add)
        std::memset(dest, 128, size_t(count));
    return asked - count;
}
