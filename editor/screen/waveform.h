// The waveform graph with its two block marks, the oscilloscope frame beside
// it, zoom, and the Scope and Options menu commands that reshape them.
#pragma once
#include <cstdint>

// Graph geometry, screen pixels.
constexpr int16_t GRAPH_LEFT = 2;
constexpr int16_t GRAPH_TOP = 91;
extern int16_t graph_right;   // scope_left - 2 with the scope on, 636 off
extern int16_t graph_bottom;  // GRAPH_TOP + (255 >> graph_shift)
extern int16_t graph_centre;  // row of sample value 128
extern int16_t graph_shift;   // 0 full height, 1 half height

// Oscilloscope geometry and settings.
constexpr int16_t SCOPE_RIGHT = 636;
constexpr int16_t SCOPE_TOP = 91;
extern int16_t scope_left;     // 380, or 508 (Scope Size)
extern int16_t scope_bottom;   // SCOPE_TOP + (255 >> scope_mode)
extern int16_t scope_mode;     // 0 full, 1 half, 2 quarter
extern int16_t scope_x_scale;  // 1..3
extern int16_t scope_colour;
extern int16_t scope_background;
extern uint16_t scope_on;

enum : int { MARK_START = 0, MARK_END = 1 };

void draw_waveform(int32_t first, int32_t last);
int16_t index_to_column(int32_t index);
int32_t column_to_index(int16_t column);
void set_block_mark(int32_t index, int which);
void draw_scope_frame();
// scope_setup with the current geometry and settings.
void apply_scope_setup();

uint16_t zoom_to_block();
uint16_t unzoom();
uint16_t toggle_scope();
uint16_t set_scope_mode();
uint16_t set_scope_x_scale();
uint16_t toggle_scope_size();
uint16_t toggle_graph_size();
uint16_t toggle_background();
uint16_t toggle_play_bar();
