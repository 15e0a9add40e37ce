// Block > Mix File and Block > Ins File on any bytes: the loader in mixing
// mode and the loader into a gap. Neither writes outside the buffer nor
// before the block start; a failed one leaves the sound as it was; an
// insert keeps the samples around the file's.
#include "editor/block/block_work.h"
#include "editor/editing_state.h"
#include "fuzz/fuzz_sound_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t CAPACITY = 1 << 16;
constexpr int32_t LENGTH = 3000;
constexpr int32_t BLOCK_START = 100;
constexpr size_t GUARD = 64;

std::vector<uint8_t> memory(GUARD + CAPACITY + SAMPLE_RESERVE + GUARD);
std::vector<uint8_t> original(LENGTH);

void set_sound()
{
    std::memset(memory.data(), 0xA5, memory.size());
    sample_buffer = memory.data() + GUARD;
    for (int32_t i = 0; i < LENGTH; ++i)
        original[size_t(i)] = uint8_t(i * 7 + i / 256);
    std::memcpy(sample_buffer, original.data(), original.size());
    buffer_capacity = CAPACITY;
    sample_length = LENGTH;
    block_start = BLOCK_START;
    block_end = BLOCK_START + 100;
    view_start = 0;
    view_length = LENGTH;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void check_guards()
{
    for (size_t i = 0; i < GUARD; i++)
        check(memory[i] == 0xA5 && memory[memory.size() - 1 - i] == 0xA5);
    check(sample_length >= LENGTH && sample_length <= buffer_capacity);
    check(block_start == BLOCK_START && block_end <= sample_length);
}

bool same(int32_t at, const uint8_t *want, int32_t count)
{
    return std::memcmp(sample_buffer + at, want, size_t(count)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = sound_file(data, size);
    if (!path)
        return 0;

    // Volumes below 0 and above 100 as well, taken from the input.
    int16_t percent = int16_t(size ? data[size / 2] * 3 - 300 : 100);
    set_sound();
    if (mix_file_samples(path, percent) != 0)
        check(sample_length == LENGTH && same(0, original.data(), LENGTH));
    else
        check(same(0, original.data(), BLOCK_START));
    check_guards();

    set_sound();
    if (insert_file_samples(path) != 0) {
        check(sample_length == LENGTH && same(0, original.data(), LENGTH));
    } else {
        int32_t inserted = sample_length - LENGTH;
        check(same(0, original.data(), BLOCK_START));
        check(same(BLOCK_START + inserted, original.data() + BLOCK_START, LENGTH - BLOCK_START));
    }
    check_guards();
    std::remove(path);
    return 0;
}
