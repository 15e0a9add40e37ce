// The work area's building blocks: clearing it, the one-line input field,
// the Yes/No question, the Busy lamp, waiting for a key or click, stopping
// playback before a modal command; File > Exit and the Other rate prompt.
#pragma once
#include <cstdint>

constexpr int WORK_LEFT = 1, WORK_TOP = 26, WORK_RIGHT = 515, WORK_BOTTOM = 71;
constexpr int PROMPT_Y = 36;
extern const char DIGIT_CHARS[];        // allowed set for numbers
extern const char FILENAME_EXCLUDED[];  // excluded set for names (nothing printable)
enum : int { CHARS_EXCLUDED = 0, CHARS_ALLOWED = 1 };

extern uint16_t yes_no_answer_code;  // 'Y' or 'N'

void clear_work_area();
// 1 on Enter, 0 on Esc; buffer holds max_length + 1 bytes. The text is
// UTF-8: max_length counts bytes, the field shows characters in the
// font's code page (a placeholder for those it lacks).
uint16_t input_field(int x, int y, int max_length, int text_colour, int fill_colour, const char *prompt,
                     char *buffer, const char *char_set, int mode);
// A number of up to digits (at most NUMBER_DIGITS_MAX) digits typed at the
// prompt line: false on Esc; an empty field is 0.
constexpr int NUMBER_DIGITS_MAX = 10;
bool input_number(int x, int digits, const char *prompt, long &value);
// The digits of a field whose upper limit is the buffer's size (a /M
// buffer may need more than the field's usual minimum).
int buffer_size_digits(int minimum);
// A note, when given, stands in colour 12 two rows under the question.
void ask_yes_no(int column, int row, int bar_item, const char *question, const char *note = nullptr);
uint16_t yes_no_answer();
void show_busy();
// Until the mouse buttons are up (a click that opened a dialogue does not
// also answer it), or the run ends.
void wait_no_button();
void wait_key_or_click();
void stop_and_wait();
// A message in colour 12 at (x, y) in the work area (and a second line
// under it when given), a beep, a wait for a key or click.
void show_message(int x, int y, const char *text, const char *second_line = nullptr);

// File > Exit's question, with a line under it when the sound has unsaved
// changes; the answer is yes_no_answer().
void ask_exit_question();
uint16_t confirm_exit();
uint16_t rate_other();
uint16_t yes_no_item();
