// DOS memory: the largest block a program can obtain is what the machine
// settings say is free, or what the run asked for when that is more.
#include "platform/dos/dos.h"
#include "platform/core/machine.h"

#include <cstdint>

uint32_t dos_largest_block()
{
    uint64_t bytes = uint64_t(machine_config.dos_free_kb) * 1024;
    return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
}

void dos_memory_wanted(uint32_t bytes)
{
    uint32_t kb = uint32_t((uint64_t(bytes) + 1023) / 1024);
    if (kb > machine_config.dos_free_kb)
        machine_config.dos_free_kb = kb;
}
