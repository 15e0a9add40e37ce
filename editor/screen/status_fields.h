// The status line under the labels: start and end index, sample rate,
// Repeat, Increment and Base, their buttons and stepping rules; the Free
// field.
#pragma once
#include <cstdint>

extern uint16_t repeat_on;
extern uint16_t increment;  // 1, 10, 100, 1000 or 10000
extern uint16_t background_mode;
extern uint16_t play_bar_on;

constexpr int STATUS_Y = 81;

// A value on its own dark grey background.
void print_field(int x, int y, int colour, const char *text);
// What a click on the status line's buttons does, one operation for each of
// the main loop's click areas. The Down/Up pairs stay next to each other, so
// a field's Down operation plus a direction (0 down, 1 up) is the one to run.
enum StatusOp : int {
    STATUS_TITLE_BAR,   // start or stop playback
    STATUS_START_STOP,  // the same, from the Start/Stop button
    STATUS_START_DOWN,  // block start - increment
    STATUS_START_UP,    // block start + increment
    STATUS_RATE_DOWN,
    STATUS_RATE_UP,
    STATUS_END_DOWN,        // block end - increment
    STATUS_END_UP,          // block end + increment
    STATUS_INCREMENT_DOWN,  // increment / 10
    STATUS_INCREMENT_UP,    // increment * 10
    STATUS_BASE_DOWN,
    STATUS_BASE_UP,
    STATUS_OP_COUNT
};

// RESULT_PLAY for the title bar and the Start/Stop button, else RESULT_COMMAND.
uint16_t step_status_field(StatusOp op);
void step_selected_field(int direction);  // 0 left, 1 right
void set_sample_rate_field(uint16_t rate);
// The rate field as sample_rate stands, without touching a running pass.
void show_sample_rate();
void step_base_rate(int step);  // -1, 0 (redraw), +1
uint16_t toggle_repeat();
void show_free_memory();
