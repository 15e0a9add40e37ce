// The editor's interactive loop and its input dispatch: keys and clicks to
// menu commands, status fields and playback; the play bar during a
// background pass.
#pragma once
#include <cstdint>

// Results that end a wait.
enum : uint16_t { RESULT_COMMAND = 13, RESULT_LEFT = 27, RESULT_PLAY = 32 };

extern uint16_t bar_hidden;  // 1 when no play bar is on the screen
extern int16_t bar_column;
extern int32_t bar_position;
extern uint16_t mouse_repeat_delay;
extern uint16_t retrace_port;

// Run once with the graphics screen open and the first sound in the buffer;
// returns when quit_requested is set (after a break with unsaved changes,
// once File > Exit's question was answered Yes).
void main_loop();
uint16_t wait_input_event();
uint16_t handle_key(int key);
uint16_t handle_extended_key(int scan);
uint16_t handle_mouse_click(int x, int y, int buttons);
void wait_retrace();

// Ends a drawing step: the graphics controller goes back to the scope's XOR
// drawing when the scope is on. Every drawing step begins with
// scope_suspend() and ends here, so the timer interrupt's trace and the
// screen code never share the controller.
void drawing_done();
// The window's title names the file being edited; the path it was given
// ("" for none), so that undoing a load can name the file again.
void show_file_title(const char *path);
const char *file_title_path();
