// The sound being edited and the program-wide editing state. Counts and
// indexes are 32-bit signed; rates 16-bit unsigned; flags 16-bit words.
#pragma once
#include <cstdint>
#include "sound/device_select.h"  // current_device

// The buffer holds buffer_capacity usable samples plus a reserve of
// SAMPLE_RESERVE bytes after them (silence after a full load, the DMA end
// byte, the samples playback reads past a block's end).
constexpr int32_t SAMPLE_RESERVE = 20;

extern uint8_t *sample_buffer;
extern int32_t buffer_capacity;
extern int32_t sample_length;
extern int32_t loaded_length;
extern uint16_t sample_rate;  // 0 until settled at start
extern uint16_t file_rate;    // rate of the last file read, 0 = none
extern int32_t block_start;
extern int32_t block_end;  // one past the last sample of the block
extern int32_t view_start;
extern int32_t view_length;
extern uint16_t dma_active;
extern uint16_t play_only;
extern uint16_t mix_mode;
extern int16_t mix_percent;
extern volatile uint16_t quit_requested;  // also set from the break handler
extern char message_text[200];

// Allocates the sample buffer once: the memory the program can obtain,
// limited to config.memory_limit. 0, or ERR_MEMORY with buffer_capacity 0.
int allocate_sample_buffer();
// Frees it (end of the run).
void free_sample_buffer();
