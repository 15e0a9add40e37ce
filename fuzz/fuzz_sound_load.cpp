// The sound-file loader on any bytes, through the machine's DOS as the
// editor reads: the load never writes outside the space it is given and
// the reserve the sample buffer keeps after it.
#include "editor/editing_state.h"
#include "editor/files/sound_file_load.h"
#include "fuzz/fuzz_sound_file.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t SPACE = 1 << 16;
constexpr size_t GUARD = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = sound_file(data, size);
    if (!path)
        return 0;
    std::vector<uint8_t> buffer(SPACE + SAMPLE_RESERVE + 2 * GUARD, 0xA5);
    load_sound_file(path, SPACE, buffer.data() + GUARD);
    for (size_t i = 0; i < GUARD; i++)
        if (buffer[i] != 0xA5 || buffer[GUARD + SPACE + SAMPLE_RESERVE + i] != 0xA5)
            std::abort();
    std::remove(path);
    return 0;
}
