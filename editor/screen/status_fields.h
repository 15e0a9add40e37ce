// The status line under the labels: start and end index, sample rate,
// Repeat, Increment and Base, their buttons and stepping rules; the Free
// field.
#pragma once
#include <cstdint>

extern uint16_t repeat_on;
extern uint16_t increment;     // 1, 10, 100, 1000 or 10000
extern uint16_t background_mode;
extern uint16_t play_bar_on;

constexpr int STATUS_Y = 81;

// A value on its own dark grey background.
void print_field(int x, int y, int colour, const char *text);
// op 0..11 as the click areas of the main loop; 32 for 0 and 1, else 13.
uint16_t step_status_field(int op);
void step_selected_field(int direction);   // 0 left, 1 right
void set_sample_rate_field(uint16_t rate);
// The rate field as sample_rate stands, without touching a running pass.
void show_sample_rate();
void step_base_rate(int step);             // -1, 0 (redraw), +1
uint16_t toggle_repeat();
void show_free_memory();
