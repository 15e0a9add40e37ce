// The editor's interactive loop and its input dispatch: keys and clicks to
// menu commands, status fields and playback; the play bar during a
// background pass.
#pragma once
#include <cstdint>

// Results that end a wait.
enum : uint16_t { RESULT_COMMAND = 13, RESULT_LEFT = 27, RESULT_PLAY = 32 };

extern uint16_t bar_hidden;      // 1 when no play bar is on the screen
extern int16_t bar_column;
extern int32_t bar_position;
extern uint16_t mouse_repeat_delay;
extern uint16_t retrace_port;

// Run once with the graphics screen open and the first sound in the buffer;
// returns when quit_requested is set.
void main_loop();
uint16_t wait_input_event();
uint16_t handle_key(int key);
uint16_t handle_extended_key(int scan);
uint16_t handle_mouse_click(int x, int y, int buttons);
void wait_retrace();
