// The work area's building blocks: clearing it, the one-line input field,
// the Yes/No question, the Busy lamp, waiting for a key or click, stopping
// playback before a modal command; File > Exit and the Other rate prompt.
#pragma once
#include <cstdint>

constexpr int WORK_LEFT = 1, WORK_TOP = 26, WORK_RIGHT = 515, WORK_BOTTOM = 71;
constexpr int PROMPT_Y = 36;
extern const char DIGIT_CHARS[];       // allowed set for numbers
extern const char FILENAME_EXCLUDED[]; // excluded set for names (nothing printable)
enum : int { CHARS_EXCLUDED = 0, CHARS_ALLOWED = 1 };

extern uint16_t yes_no_answer_code;    // 'Y' or 'N'

void clear_work_area();
// 1 on Enter, 0 on Esc; buffer holds max_length + 1 bytes. The text is
// UTF-8: max_length counts bytes, the field shows characters in the
// font's code page (a placeholder for those it lacks).
uint16_t input_field(int x, int y, int max_length, int text_colour, int fill_colour,
                     const char *prompt, char *buffer, const char *char_set, int mode);
// A number of up to digits (at most 6) digits typed at the prompt line:
// false on Esc; an empty field is 0.
bool input_number(int x, int digits, const char *prompt, long &value);
void ask_yes_no(int column, int row, int bar_item, const char *question);
uint16_t yes_no_answer();
void show_busy();
// Until the mouse buttons are up (a click that opened a dialogue does not
// also answer it), or the run ends.
void wait_no_button();
void wait_key_or_click();
void stop_and_wait();
// A message in colour 12 at (x, y) in the work area, a beep, a wait for a
// key or click.
void show_message(int x, int y, const char *text);

uint16_t confirm_exit();
uint16_t rate_other();
uint16_t yes_no_item();
