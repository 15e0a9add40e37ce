// The work area's dialogues: clearing it, the one-line input field, the
// Yes/No question, the Busy lamp, messages, waiting for a key or a click,
// stopping playback before a modal command; File > Exit and the Other rate.
#include "editor/screen/prompts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sound/device_select.h"
#include "editor/editing_state.h"
#include "editor/screen/keys.h"
#include "editor/screen/main_loop.h"
#include "editor/screen/menu.h"
#include "editor/screen/mouse.h"
#include "editor/screen/status_fields.h"
#include "editor/screen/typed_text.h"
#include "editor/screen/waveform.h"
#include "editor/files/unsaved_changes.h"
#include "platform/core/cpu.h"
#include "platform/dos/dos.h"
#include "platform/screen/code_page.h"
#include "platform/screen/graphics.h"
#include "sound/output_module.h"
#include "sound/scope.h"

const char DIGIT_CHARS[] = "0123456789";
// A name may hold any character a Linux file name may (the blank, the
// wildcards, letters beyond ASCII); a path's "/" separates as on Linux.
const char FILENAME_EXCLUDED[] = "";

uint16_t yes_no_answer_code = 'N';

bool input_number(int x, int digits, const char *prompt, long &value)
{
    char buffer[NUMBER_DIGITS_MAX + 1];
    if (!input_field(x, PROMPT_Y, std::min(digits, NUMBER_DIGITS_MAX), 3, 0, prompt, buffer, DIGIT_CHARS,
                     CHARS_ALLOWED))
        return false;
    value = std::atol(buffer);
    return true;
}

int buffer_size_digits(int minimum)
{
    int digits = 1;
    for (int32_t n = buffer_capacity; n >= 10; n /= 10)
        digits++;
    return std::max(minimum, digits);
}

namespace {

constexpr int PROMPT_COLOUR = 3;
constexpr int FRAME_COLOUR = 12;
constexpr int MESSAGE_COLOUR = 12;
constexpr int RATE_MIN = 1000, RATE_MAX = 65535;
// The input box shows at most this many characters; a longer text scrolls
// sideways so that the cursor stays in view.
constexpr int FIELD_VISIBLE = 40;
// The most characters a field's text can hold: one a byte.
constexpr int PATH_GLYPHS = 255;

// A key, or 0 when the run is ending (a break, the window closed): the
// dialogues then give up as if Esc had been pressed.
int read_key()
{
    while (!dos_kbhit()) {
        if (quit_requested)
            return 0;
        cpu_halt();
    }
    return dos_getch();
}

void draw_cursor(int f, int y, int pos)
{
    scope_suspend();
    graph_set_write_mode(GRAPH_XOR);
    graph_rectangle(f + 8 * pos - 1, y + 7, f + 8 * pos + 8, y + 8);
    graph_set_write_mode(GRAPH_COPY);
    drawing_done();
}

// Characters (not bytes) of UTF-8 text up to byte `end`.
int cells(const char *text, int end)
{
    int n = 0;
    for (int i = 0; i < end; ++i)
        n += (uint8_t(text[i]) & 0xC0) != 0x80;
    return n;
}

// The byte where the character after (or before) byte pos starts.
int next_char(const char *text, int pos, int len)
{
    do
        ++pos;
    while (pos < len && (uint8_t(text[pos]) & 0xC0) == 0x80);
    return pos;
}
int previous_char(const char *text, int pos)
{
    do
        --pos;
    while (pos > 0 && (uint8_t(text[pos]) & 0xC0) == 0x80);
    return pos;
}

// Redraws the field from character cell `from` on: its fill, and the text
// in the font's code page. The box shows width + 1 cells from character
// first on; text past them is not drawn.
void redraw_field(int f, int y, int text_colour, int fill_colour, const char *buffer, int from, int first,
                  int width)
{
    char shown[PATH_GLYPHS + 1];
    int total = int(font_text(buffer, shown, sizeof shown));
    int end = std::min(total + 1, first + width + 1);  // one past the last cell drawn
    if (end <= from)
        return;
    int last = std::min(end, total);
    shown[std::max(last, from)] = 0;
    scope_suspend();
    graph_set_fill_colour(fill_colour);
    graph_bar(f + 8 * (from - first), y, f + 8 * (end - first), y + 7);
    graph_set_colour(text_colour);
    graph_text(f + 8 * (from - first), y, shown + from);
    drawing_done();
}

// Whether a typed character goes into a field of that set and mode. The
// sets name ASCII characters only; every other character counts as outside
// them.
bool fits_set(uint32_t ch, const char *char_set, int mode)
{
    bool in_set = ch < 0x80 && std::strchr(char_set, int(ch)) != nullptr;
    return ch >= 32 && ch != 0x7F && in_set == (mode == CHARS_ALLOWED);
}

}  // namespace

void wait_no_button()
{
    while (mouse_buttons() > 0 && !quit_requested)
        cpu_halt();
}

void clear_work_area()
{
    scope_suspend();
    graph_set_fill_colour(8);
    graph_bar(WORK_LEFT, WORK_TOP, WORK_RIGHT, GRAPH_TOP - 20);
    graph_set_colour(9);
    graph_line(0, 20, 0, 100);
    drawing_done();
}

uint16_t input_field(int x, int y, int max_length, int text_colour, int fill_colour, const char *prompt,
                     char *buffer, const char *char_set, int mode)
{
    clear_work_area();
    int f = x + 8 * int(std::strlen(prompt));
    int width = std::min(max_length, FIELD_VISIBLE);
    int first = 0;  // the first character in view
    scope_suspend();
    graph_set_colour(PROMPT_COLOUR);
    graph_text(x, y, prompt);
    graph_set_fill_colour(fill_colour);
    graph_bar(f, y, f + 8 * width + 8, y + 8);
    graph_set_colour(FRAME_COLOUR);
    graph_rectangle(f - 1, y - 1, f + 8 * width + 9, y + 9);
    graph_set_colour(text_colour);
    drawing_done();

    // pos and len count bytes of the UTF-8 text; the screen shows characters.
    buffer[0] = 0;
    int pos = 0, len = 0;
    TypedText typed{};
    for (;;) {
        int pos_cell = cells(buffer, pos);
        graph_set_colour(text_colour);
        draw_cursor(f, y, pos_cell - first);
        int key = read_key();
        draw_cursor(f, y, pos_cell - first);
        if (quit_requested)
            return 0;
        int old_len = len;
        int changed_from = pos_cell;  // the first cell to redraw
        uint32_t chars[TYPED_MAX];
        int count =
            key >= 32 && key < 256 ? typed_key(typed, uint8_t(key), chars) : typed_flush(typed, chars);
        for (int i = 0; i < count; ++i) {
            char bytes[4];
            int n = int(utf8_encode(chars[i], bytes));
            if (len + n > max_length || !fits_set(chars[i], char_set, mode))
                continue;
            std::memmove(buffer + pos + n, buffer + pos, size_t(len - pos + 1));
            std::memcpy(buffer + pos, bytes, size_t(n));
            len += n;
            pos += n;
        }
        if (key == CHAR_EXTENDED) {
            switch (read_key()) {
            case SCAN_HOME: pos = 0; break;
            case SCAN_END: pos = len; break;
            case SCAN_LEFT:
                if (pos > 0)
                    pos = previous_char(buffer, pos);
                break;
            case SCAN_RIGHT:
                if (pos < len)
                    pos = next_char(buffer, pos, len);
                break;
            case SCAN_DEL:
                if (pos < len) {
                    int end = next_char(buffer, pos, len);
                    std::memmove(buffer + pos, buffer + end, size_t(len - end + 1));
                    len -= end - pos;
                }
                break;
            default: break;
            }
        } else if (key == CHAR_BACKSPACE) {
            if (pos > 0) {
                int start = previous_char(buffer, pos);
                std::memmove(buffer + start, buffer + pos, size_t(len - pos + 1));
                len -= pos - start;
                pos = start;
                changed_from = cells(buffer, pos);
            }
        } else if (key == CHAR_ENTER || key == CHAR_ESC) {
            return key == CHAR_ENTER ? 1 : 0;
        }
        if (len != old_len)
            redraw_field(f, y, text_colour, fill_colour, buffer, changed_from, first, width);
        int old_first = first;
        first = std::clamp(first, cells(buffer, pos) - width, cells(buffer, pos));
        if (first != old_first)
            redraw_field(f, y, text_colour, fill_colour, buffer, first, first, width);
    }
}

void ask_yes_no(int column, int row, int bar_item, const char *question, const char *note)
{
    int h = int(std::strlen(question)) / 2;
    yes_no_answer_code = 'N';
    clear_work_area();
    scope_suspend();
    graph_set_colour(PROMPT_COLOUR);
    graph_text(8 * column, 9 * row, question);
    if (note) {
        graph_set_colour(MESSAGE_COLOUR);
        graph_text(8 * column, 9 * (row + 2), note);
    }
    drawing_done();
    yes_no_menu[0].column = int8_t(column + h - 4);
    yes_no_menu[1].column = int8_t(column + h + 1);
    yes_no_menu[0].row = yes_no_menu[1].row = int8_t(row + 1);
    yes_no_menu[2].hot = int8_t(bar_item);
    open_dialog_menu(yes_no_menu);
    wait_no_button();
    while (current_menu == yes_no_menu && !quit_requested)
        wait_input_event();
}

uint16_t yes_no_answer() { return yes_no_answer_code; }

uint16_t yes_no_item()
{
    yes_no_answer_code = menu_selection == 0 ? 'Y' : 'N';
    return 1;
}

void show_busy()
{
    scope_suspend();
    graph_set_colour(9);
    graph_set_fill_colour(9);
    graph_fill_ellipse(34, 40, 22, 8);
    graph_set_colour(15);
    graph_text(19, 37, "Busy");
    drawing_done();
}

void wait_key_or_click()
{
    wait_no_button();
    while (!dos_kbhit() && mouse_buttons() <= 0 && !quit_requested)
        cpu_halt();
    if (dos_kbhit() && dos_getch() == CHAR_EXTENDED)
        dos_getch();
    wait_no_button();
}

void stop_and_wait()
{
    if (playback_state() != PLAY_IDLE)
        stop_playback();
    while (playback_state() != PLAY_IDLE)
        cpu_halt();
    if (scope_on)
        scope_reset_trace(0);
}

void show_message(int x, int y, const char *text, const char *second_line)
{
    clear_work_area();
    scope_suspend();
    graph_set_colour(MESSAGE_COLOUR);
    graph_text(x, y, text);
    if (second_line)
        graph_text(x, y + 9, second_line);
    drawing_done();
    beep();
    wait_key_or_click();
}

void ask_exit_question()
{
    ask_yes_no(2, 4, TOP_FILE, " Exit Sonivex ? ",
               unsaved_changes() ? " The sound has unsaved changes." : nullptr);
}

uint16_t confirm_exit()
{
    stop_and_wait();
    ask_exit_question();
    if (yes_no_answer() == 'Y') {
        quit_requested = 1;
        if (playback_state() != PLAY_IDLE)
            stop_playback();
    }
    return 1;
}

uint16_t rate_other()
{
    char prompt[40];
    std::snprintf(prompt, sizeof prompt, " Rate (%u - %uHz): ", unsigned(RATE_MIN), unsigned(RATE_MAX));
    long value;
    if (input_number(80, 5, prompt, value)) {
        if (value >= RATE_MIN && value <= RATE_MAX) {
            sample_rate = uint16_t(value);
            show_sample_rate();
        } else {
            beep();
        }
    }
    return 1;
}
