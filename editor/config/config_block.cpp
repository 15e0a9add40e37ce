#include "editor/config/config_block.h"

// The record lives in a section of its own so that it stays one piece of
// initialised writable data in the executable; "used" keeps it even where
// nothing in the program reads a field. Its marker is spelt out character by
// character: no string literal holds it, so it occurs once in the file.
__attribute__((used, section(".data.sonivex_config"))) ConfigBlock config = {
    {'D', 'a', 't', 'a', '.', 'C', 'o', 'n', 'f', 'i', 'g', '.', 'A', 'r', 'e', 'a'},
    {0, 0, 0, 0},
    16000,    // base_rate
    0,        // background_mode
    1,        // scope_at_start
    1,        // play_bar_on
    1048576,  // memory_limit
    2048,     // reserved_32
    2,        // graph_colour
    2,        // sb_port_digit (0x220)
    7,        // reserved_38
    0,        // output_device
    12500,    // max_record_rate
};
