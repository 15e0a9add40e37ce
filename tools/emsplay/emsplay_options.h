// emsplay's command line: the settings it gives and the usage text that
// every command-line error ends with.
#pragma once
#include <cstdint>
#include "sound/device_select.h"  // current_device: the /D value until a device opens

struct EmsplaySettings {
    uint16_t sample_rate;
    uint16_t base_rate;
    uint16_t port_digit;  // Sound Blaster at 0x200 + 16 * digit
    bool amigafy;         // flip bit 7 of the loaded data
    const char *file_name;
};
extern EmsplaySettings settings;

// Reads the arguments in order; the first error ends the program through
// usage_and_exit.
void parse_emsplay_options(int argc, char **argv);
[[noreturn]] void usage_and_exit(const char *message);
