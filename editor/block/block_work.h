// The work of the Block menu's commands on the sample buffer, apart from
// their prompts, lamp and redraw: each takes the values the user typed and
// changes sample_buffer and the editing state as the command does.
#pragma once
#include <cstdint>

// Silence-filled and moved runs of any length inside sample_buffer;
// far_move is right whatever the overlap.
void far_fill(int32_t position, uint16_t value, int32_t count);
void far_move(int32_t destination, int32_t source, int32_t count);
// " Not enough memory. Press a key." in the work area, a beep, a wait.
void show_not_enough_memory();

// The count samples from first on scaled by percent, clipped to 0..255.
void scale_samples(int32_t count, int32_t first, int16_t percent);
// Max Volume's scan: from position on (up to end) to the next sample louder
// than peak, which it raises; returns the gain for it and leaves position
// after it, or 0 when none is left.
uint16_t next_peak_gain(int32_t &position, int32_t end, uint8_t &peak);
// Fade Out over the block: percent 1 to 100 of the way down at its end.
void fade_out_samples(int32_t first, int32_t count, int32_t percent);
void reverse_samples(int32_t first, int32_t count);
void amigafy_samples(int32_t first, int32_t count);

// Echo of the block, delay samples later at volume percent; the block grows
// by delay. ERR_MEMORY, with nothing changed, when the tail passes the
// buffer's capacity.
int echo_block(int32_t delay, int16_t volume);

// The block's new length for a conversion from old_rate to new_rate, and
// the conversion itself (the block and everything after it).
int32_t converted_length(uint16_t old_rate, uint16_t new_rate, int32_t length);
void convert_block_rate(uint16_t old_rate, uint16_t new_rate, int32_t new_length);

void delete_block_samples();
void insert_silence(int32_t count);

// Ins File and Mix File around the loader: its error code. On an error the
// sound is as it was. Mix File keeps its own undo step: only the open file
// tells how far the mix reaches.
int insert_file_samples(const char *path);
int mix_file_samples(const char *path, int16_t percent);
