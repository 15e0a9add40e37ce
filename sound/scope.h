// The live oscilloscope: one XOR point per tick drawn straight into EGA
// display memory through the graphics controller, one pixel per trace
// column, with a table of the pixel each column shows now.
#pragma once
#include <cstdint>

constexpr int SCOPE_MAX_COLUMNS = 641;

struct ScopeState {
    uint16_t x_left;
    uint16_t width;          // x_right - x_left: columns 0..width
    uint16_t bottom_offset;  // bottom row * 80
    uint8_t shift;           // sample s is (s >> shift) rows above the bottom
    uint8_t x_scale;         // one point every x_scale ticks
    uint8_t xor_colour;      // trace colour ^ background colour
    int8_t scale_countdown;
    uint16_t scope_column;
    volatile uint16_t enabled;  // interrupt-time plotting allowed
    uint16_t trace_history[SCOPE_MAX_COLUMNS];
};
extern ScopeState scope;

void scope_setup(int x_left, int x_right, int bottom_row, int shift, int x_scale, int trace_colour,
                 int background_colour);
void scope_reset_trace(int fresh);
void scope_suspend();
void scope_resume();
void scope_plot(uint8_t sample);
void oscilliscope_bk(uint16_t count, const uint8_t *samples);
