// The Block menu's commands that change samples.
#pragma once
#include <cstdint>

// Returns 1 on every path; a typed volume of 0 or 100 changes nothing.
uint16_t block_volume();
uint16_t block_max_volume();
uint16_t block_fade_out();
uint16_t block_reverse();
uint16_t block_amigafy();
uint16_t block_echo();
// Refuses changes under ten samples and growth beyond the buffer's capacity.
uint16_t block_rate_convert();
uint16_t block_delete();
uint16_t block_blank();
uint16_t block_insert();
uint16_t block_mix_file();
uint16_t block_insert_file();
