// The sound-file loader on any bytes, through the machine's DOS as the
// editor reads: the load never writes outside the space it is given and
// the reserve the sample buffer keeps after it.
#include "editor/editing_state.h"
#include "editor/files/sound_file_load.h"
#include "platform/core/machine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int32_t SPACE = 1 << 16;
constexpr size_t GUARD = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string path = "/tmp/sonivex_fuzz_load_" + std::to_string(getpid()) + ".voc";
    static bool started = [] {
        machine_power_on_for_test(MachineConfig{});
        return true;
    }();
    (void)started;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::vector<uint8_t> buffer(SPACE + SAMPLE_RESERVE + 2 * GUARD, 0xA5);
    load_sound_file(path.c_str(), SPACE, buffer.data() + GUARD);
    for (size_t i = 0; i < GUARD; i++)
        if (buffer[i] != 0xA5 || buffer[GUARD + SPACE + SAMPLE_RESERVE + i] != 0xA5)
            std::abort();
    std::remove(path.c_str());
    return 0;
}
