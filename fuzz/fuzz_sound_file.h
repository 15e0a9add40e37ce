// The fuzz input as a file the editor's loader opens by name, on a machine
// powered on once: one file per process, written afresh for each input.
#pragma once
#include "platform/core/machine.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The file's path, or nullptr when it cannot be written.
inline const char *sound_file(const uint8_t *data, size_t size)
{
    static std::string path = "/tmp/sonivex_fuzz_sound_" + std::to_string(getpid()) + ".voc";
    static bool started = [] {
        machine_power_on_for_test(MachineConfig{});
        return true;
    }();
    (void)started;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return nullptr;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path.c_str();
}
