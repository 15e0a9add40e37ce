#include "editor/files/unsaved_changes.h"

#include <cstdint>
#include <cstring>

#include "editor/editing_state.h"

namespace {

// The clean sound by its length and a fingerprint of its samples. Measured
// when asked rather than flagged by each command, so that no way of
// changing the buffer is missed, those the undo history cannot hold
// included.
int32_t clean_length;
uint64_t clean_print;

// A 64-bit multiply-and-shift hash over the samples, eight at a time: a
// few milliseconds for the largest buffer.
uint64_t fingerprint()
{
    constexpr uint64_t K = 0x9E3779B97F4A7C15ull;
    uint64_t h = uint64_t(sample_length) * K;
    size_t n = size_t(sample_length), i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, sample_buffer + i, 8);
        h = (h ^ w) * K;
        h ^= h >> 29;
    }
    for (; i < n; i++)
        h = (h ^ sample_buffer[i]) * K;
    return h ^ (h >> 32);
}

}  // namespace

void note_sound_clean()
{
    clean_length = sample_length;
    clean_print = sample_buffer ? fingerprint() : 0;
}

bool unsaved_changes()
{
    if (!sample_buffer)
        return false;
    return sample_length != clean_length || fingerprint() != clean_print;
}
