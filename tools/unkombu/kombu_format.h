#pragma once
// The KOMBU packed sound format: a 32-byte header, the first sample, then
// delta codes of `mode` bits in chunks of 2000 x mode bytes (16000 codes),
// least significant bit first, the bit position starting afresh per chunk.
#include <cstdint>
#include <type_traits>

constexpr int KOMBU_HEADER_SIZE = 32;
constexpr int KOMBU_CHUNK_UNIT = 2000;  // chunk bytes per bit of code width
constexpr int KOMBU_CHUNK_CODES = 16000;
constexpr int KOMBU_PACKED_BUFFER = 16000;  // the largest chunk the unpacker holds (mode 8)
constexpr int KOMBU_NAME_SIZE = 14;

struct KombuHeader {
    uint32_t count;                  // coded samples after the first one
    int16_t mode;                    // code width in bits
    char name[KOMBU_NAME_SIZE + 1];  // default output name, always terminated
};

// False when the magic "KOMBU  \x1A" is wrong.
bool kombu_read_header(const uint8_t *raw, KombuHeader *header);
// Modes whose chunks fit the packed buffer (0 to 8); others are refused unread.
bool kombu_chunk_fits(int mode);
// Modes with a code table (1 to 7).
bool kombu_mode_known(int mode);
// The sample difference a code stands for, from its low `mode` bits; mode 1 to 7.
int16_t decode_delta(unsigned code, int mode);

// The next sample: the limit a step can pass depends only on its direction,
// so it is known before the sum, and the chain from sample to sample is an
// addition, a compare and a conditional move.
inline int kombu_add_delta(int running, int delta)
{
    int sample = running + delta;
    int limit = delta < 0 ? 0 : 255;
    return static_cast<unsigned>(sample) > 255 ? limit : sample;
}

// Calls f with the mode (1 to 7; anything else as 7) as a compile-time
// constant, for decoders made for one code width.
template <typename F> inline auto kombu_with_mode(int mode, F f)
{
    switch (mode) {
    case 1: return f(std::integral_constant<int, 1>{});
    case 2: return f(std::integral_constant<int, 2>{});
    case 3: return f(std::integral_constant<int, 3>{});
    case 4: return f(std::integral_constant<int, 4>{});
    case 5: return f(std::integral_constant<int, 5>{});
    case 6: return f(std::integral_constant<int, 6>{});
    default: return f(std::integral_constant<int, 7>{});
    }
}
