// The status line: block start and end, sample rate, Repeat, Increment and
// Base with their stepping rules and limits, and the Free memory field.
#include "editor/screen/status_fields.h"

#include <cstdio>
#include <cstring>

#include "editor/config/config_block.h"
#include "editor/editing_state.h"
#include "editor/screen/main_loop.h"
#include "editor/screen/menu.h"
#include "editor/screen/waveform.h"
#include "platform/screen/graphics.h"
#include "sound/output_module.h"
#include "sound/scope.h"

// Flipped between 0 and 1 by toggle_repeat.
uint16_t repeat_on = 0;
// Starts at 1000; the Increment buttons multiply or divide it by 10 and wrap between 1 and 10000.
uint16_t increment = 1000;
uint16_t background_mode = 0;
uint16_t play_bar_on = 1;

namespace {

constexpr uint16_t RATE_LOW = 1000, RATE_WRAP_LOW = 65000;
constexpr uint16_t BASE_MIN = 5000, BASE_MAX = 24000;
constexpr uint16_t INCREMENT_MAX = 10000;
constexpr int VALUE_COLOUR = 7;
constexpr int RATE_X = 168, REPEAT_X = 416, INCREMENT_X = 496, BASE_X = 584;

void print_number(int x, unsigned value)
{
    char text[8];
    // Five zero-padded digits, so every uint16_t value fits; 42 prints as 00042.
    std::snprintf(text, sizeof text, "%05u", value);
    print_field(x, STATUS_Y, VALUE_COLOUR, text);
}

// Up: the sum, or 1000 past 65535. Down: the difference when it stays at
// 1000 or more, else 65000.
void step_sample_rate(int direction)
{
    uint16_t rate;
    if (direction > 0)
        rate = uint32_t(sample_rate) + increment > 0xFFFF ? RATE_LOW : uint16_t(sample_rate + increment);
    else
        rate = sample_rate >= RATE_LOW + increment ? uint16_t(sample_rate - increment) : RATE_WRAP_LOW;
    sample_rate = rate;
    set_sample_rate_field(sample_rate);
}

}  // namespace

void print_field(int x, int y, int colour, const char *text)
{
    // The oscilloscope is paused during drawing, and drawing_done ends the step. The bar is 8
    // pixels per character wide and 8 high.
    scope_suspend();
    graph_set_fill_colour(8);
    graph_bar(x, y, x + 8 * int(std::strlen(text)) - 1, y + 7);
    graph_set_colour(colour);
    graph_text(x, y, text);
    drawing_done();
}

void show_sample_rate() { print_number(RATE_X, sample_rate); }

uint16_t step_status_field(StatusOp op)
{
    // Odd operations are the Up halves of the pairs and even ones the Down halves, so the parity
    // of op gives the direction.
    int d = (op & 1) ? 1 : -1;
    switch (op) {
    case STATUS_TITLE_BAR:
    case STATUS_START_STOP: return RESULT_PLAY;
    case STATUS_START_DOWN:
    // set_block_mark clamps to the view and keeps a mark that would cross the other one where it
    // was.
    case STATUS_START_UP: set_block_mark(block_start + d * int32_t(increment), MARK_START); break;
    case STATUS_RATE_DOWN:
    case STATUS_RATE_UP: step_sample_rate(d); break;
    case STATUS_END_DOWN:
    case STATUS_END_UP: set_block_mark(block_end + d * int32_t(increment), MARK_END); break;
    case STATUS_INCREMENT_DOWN:
        // From 1000 the steps go to 100, 10 and 1, and from 1 the value wraps to 10000.
        increment = increment > 1 ? uint16_t(increment / 10) : INCREMENT_MAX;
        print_number(INCREMENT_X, increment);
        break;
    case STATUS_INCREMENT_UP:
        // From 10000 the value wraps to 1.
        increment = increment < INCREMENT_MAX ? uint16_t(increment * 10) : 1;
        print_number(INCREMENT_X, increment);
        break;
    case STATUS_BASE_DOWN: step_base_rate(-1); break;
    case STATUS_BASE_UP: step_base_rate(+1); break;
    default: break;
    }
    return RESULT_COMMAND;
}

void step_selected_field(int direction)
{
    if (current_menu == top_menu) {
        switch (menu_selection) {
        // Direction 0 keeps the Down operation and 1 turns it into the pair's Up.
        case TOP_START_INDEX: step_status_field(StatusOp(STATUS_START_DOWN + direction)); break;
        case TOP_SAMPLE_RATE: step_status_field(StatusOp(STATUS_RATE_DOWN + direction)); break;
        case TOP_END_INDEX: step_status_field(StatusOp(STATUS_END_DOWN + direction)); break;
        default: break;
        }
    } else if (current_menu == block_menu && menu_selection == 0) {
        step_status_field(StatusOp(STATUS_BASE_DOWN + direction));
    }
}

void set_sample_rate_field(uint16_t rate)
{
    // A running pass changes speed only in background mode 1 while playback is not idle; otherwise
    // only the field changes.
    if (background_mode == 1 && playback_state() != PLAY_IDLE)
        change_play_rate(rate);
    print_number(RATE_X, rate);
}

// A step down past zero wraps to a large value and so lands on the top.
void step_base_rate(int step)
{
    // For example, base 24000 with increment 1000 and step +1 gives 25000, which is clamped to
    // 24000. Step 0 only clamps and redraws.
    uint16_t value = uint16_t(config.base_rate + increment * step);
    if (value > BASE_MAX)
        value = BASE_MAX;
    else if (value < BASE_MIN)
        value = BASE_MIN;
    config.base_rate = value;
    set_base_rate(value);
    print_number(BASE_X, value);
}

uint16_t toggle_repeat()
{
    // 1 - x swaps 0 and 1.
    repeat_on = uint16_t(1 - repeat_on);
    // Both texts are two characters wide, so either one fully covers the other.
    print_field(REPEAT_X, STATUS_Y, VALUE_COLOUR, repeat_on ? "N " : "FF");
    return 0;
}

void show_free_memory()
{
    char text[24];
    // Capacity minus the current length, as eight zero-padded digits.
    std::snprintf(text, sizeof text, "Free: %08ld", long(buffer_capacity - sample_length));
    print_field(516, 45, VALUE_COLOUR, text);
}
