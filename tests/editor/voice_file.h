// A Creative Voice File as the tests build one: the header, one sound-data
// block of the samples at a time constant, and the terminator.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "editor/files/sound_file_load.h"

inline std::vector<uint8_t> voice_file(const std::vector<uint8_t> &samples, uint8_t time_constant = 156)
{
    size_t n = samples.size() + 2;
    const uint8_t head[12] = {
        0x1A,          0x00, 0x0A, 0x01, 0x29, 0x11, 0x01, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16),
        time_constant, 0x00};
    // Laid out in a vector of the whole size: GCC's bounds checks misread
    // the same built by inserts.
    std::vector<uint8_t> f(VOICE_SIGNATURE_SIZE + sizeof head + samples.size() + 1, 0);
    auto at = std::copy(VOICE_SIGNATURE, VOICE_SIGNATURE + VOICE_SIGNATURE_SIZE, f.begin());
    at = std::copy(head, head + sizeof head, at);
    std::copy(samples.begin(), samples.end(), at);  // the terminator 0 follows
    return f;
}
