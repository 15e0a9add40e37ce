// The editor's settings record. It is part of the program's own initialised
// data: the configuration utility finds it in the executable by its marker
// and rewrites the 44 bytes in place, so its layout is a file format.
#pragma once
#include <cstddef>
#include <cstdint>

struct ConfigBlock {
    char marker[16];           // "Data.Config.Area", no terminator inside
    uint8_t reserved_16[4];    // zero; byte 16 ends the marker text
    uint16_t base_rate;        // output timer rate in Hz
    uint16_t background_mode;  // 1: playback from the editor runs in the background
    uint16_t scope_at_start;   // 1: oscilloscope on at start
    uint16_t play_bar_on;      // 1: play bar drawn during playback
    int32_t memory_limit;      // largest sample buffer in bytes
    uint16_t reserved_32;
    uint16_t graph_colour;   // waveform colour 0..15
    uint16_t sb_port_digit;  // Sound Blaster port 0x200 + 16 * digit
    uint16_t reserved_38;
    uint16_t output_device;    // device selected at start, 0..5
    uint16_t max_record_rate;  // highest recording rate offered, Hz
} __attribute__((packed));

static_assert(sizeof(ConfigBlock) == 44);
static_assert(offsetof(ConfigBlock, reserved_16) == 16);
static_assert(offsetof(ConfigBlock, base_rate) == 20);
static_assert(offsetof(ConfigBlock, background_mode) == 22);
static_assert(offsetof(ConfigBlock, scope_at_start) == 24);
static_assert(offsetof(ConfigBlock, play_bar_on) == 26);
static_assert(offsetof(ConfigBlock, memory_limit) == 28);
static_assert(offsetof(ConfigBlock, reserved_32) == 32);
static_assert(offsetof(ConfigBlock, graph_colour) == 34);
static_assert(offsetof(ConfigBlock, sb_port_digit) == 36);
static_assert(offsetof(ConfigBlock, reserved_38) == 38);
static_assert(offsetof(ConfigBlock, output_device) == 40);
static_assert(offsetof(ConfigBlock, max_record_rate) == 42);

// The one instance. Options and menu toggles change it in memory only.
extern ConfigBlock config;
