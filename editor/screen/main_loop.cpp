// The editor's interactive loop: the screen set up from the configuration,
// then waiting for a key or a click and playing the marked block, with the
// play bar following a background pass; the input dispatch of keys and
// clicks to menu commands, status fields and playback.
#include "editor/screen/main_loop.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "editor/screen/close_request.h"
#include "editor/command_line.h"
#include "editor/config/config_block.h"
#include "editor/playback/device_select.h"
#include "editor/playback/dma_block_play.h"
#include "editor/editing_state.h"
#include "editor/files/file_drop.h"
#include "editor/screen/keys.h"
#include "editor/screen/menu.h"
#include "editor/screen/mouse.h"
#include "editor/screen/status_fields.h"
#include "editor/undo.h"
#include "editor/screen/waveform.h"
#include "platform/core/cpu.h"
#include "platform/core/memory.h"
#include "platform/core/ports.h"
#include "platform/dos/dos.h"
#include "platform/screen/code_page.h"
#include "platform/screen/graphics.h"
#include "sound/output_module.h"
#include "sound/scope.h"

uint16_t bar_hidden = 1;
int16_t bar_column = 0;
int32_t bar_position = 0;
uint16_t mouse_repeat_delay = 6;
uint16_t retrace_port = 0x3DA;

namespace {

struct HitRectangle {
    StatusOp op;
    int16_t left, top, right, bottom;
};

// Click areas of the title bar, the Start/Stop button and the status line's
// buttons, tested in this order; hit_rectangles[op] is the area of op.
// clang-format off
constexpr HitRectangle hit_rectangles[STATUS_OP_COUNT] = {
    {STATUS_TITLE_BAR, 0, 0, 639, 15},
    {STATUS_START_STOP, 488, 17, 631, 26},
    {STATUS_START_DOWN, 0, 80, 23, 89},
    {STATUS_START_UP, 88, 80, 111, 89},
    {STATUS_RATE_DOWN, 144, 80, 167, 89},
    {STATUS_RATE_UP, 208, 80, 231, 89},
    {STATUS_END_DOWN, 264, 80, 287, 89},
    {STATUS_END_UP, 352, 80, 375, 89},
    {STATUS_INCREMENT_DOWN, 536, 80, 559, 89},
    {STATUS_INCREMENT_UP, 472, 80, 495, 89},
    {STATUS_BASE_DOWN, 576, 80, 583, 89},
    {STATUS_BASE_UP, 624, 80, 631, 89},
};
// clang-format on

constexpr bool hit_rectangles_in_op_order()
{
    for (int i = 0; i < STATUS_OP_COUNT; i++)
        if (hit_rectangles[i].op != i)
            return false;
    return true;
}
static_assert(hit_rectangles_in_op_order());

constexpr int PLAY_BAR_COLOUR = 15;
constexpr int32_t BAR_STEP = 150;           // samples of progress between bar moves
constexpr uint16_t FIRST_REPEAT_TICKS = 6;  // a held button repeats after these
constexpr int RETRACE_READS = 60000;
constexpr uint8_t RETRACE_BIT = 0x08;
constexpr int RIGHT_BUTTON_ALONE = 2;

int upper(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

bool playing() { return playback_state() != PLAY_IDLE; }

void discard_waiting_keys()
{
    while (dos_kbhit())
        if (dos_getch() == 0)
            dos_getch();
}

// "*" and "/": the block start steps, then the samples there are shown as
// a still trace of one sweep. The trace never reads past the sound.
void still_trace(StatusOp op)
{
    scope_resume();
    step_status_field(op);
    int32_t count = int32_t(SCOPE_RIGHT - scope_left + 1) * scope_x_scale;
    int32_t left = sample_length - block_start;
    if (count > left)
        count = left;
    if (count > 0)
        oscilliscope_bk(uint16_t(count), sample_buffer + block_start);
    scope_suspend();
}

// The play bar: an XOR line from the graph's top to its bottom.
void bar_line(int column)
{
    scope_suspend();
    graph_set_write_mode(GRAPH_XOR);
    graph_set_colour(PLAY_BAR_COLOUR);
    graph_line(column, GRAPH_TOP, column, graph_bottom);
    graph_set_write_mode(GRAPH_COPY);
    drawing_done();
}

void erase_bar()
{
    if (!bar_hidden)
        bar_line(bar_column);
    bar_hidden = 1;
}

void move_bar(int16_t column)
{
    wait_retrace();
    erase_bar();
    wait_retrace();
    bar_line(column);
    bar_column = column;
    bar_hidden = 0;
}

// While a background pass plays: the bar follows the position, and keys
// act as commands.
void track_play_bar()
{
    int32_t start = block_start;
    bar_position = play_position();
    while (playing()) {
        int32_t p = play_position();
        // The column only once the pass has moved on far enough: this runs
        // on every timer tick.
        if (play_bar_on && p - bar_position >= BAR_STEP) {
            int16_t c = index_to_column(start + p);
            if (c != bar_column && c <= graph_right) {
                move_bar(c);
                bar_position = p;
            }
        }
        if (keys_waiting() && dos_kbhit()) {
            handle_key(dos_getch());
            discard_waiting_keys();
        }
        if (!play_bar_on)
            erase_bar();
        if (quit_requested)
            break;
        if (playing())
            cpu_halt();
    }
}

void play_block()
{
    int32_t length = block_end - block_start;
    uint8_t *start = sample_buffer + block_start;
    if (dma_active) {
        mouse_show();
        play_dma_block();
        mouse_hide();
    } else if (length < 1) {
        return;  // an empty sound has nothing to play
    } else if (background_mode) {
        play_background(length, sample_rate, start);
    } else {
        do
            play_foreground(length, sample_rate, start);
        while (repeat_on == 1 && !keys_waiting() && mouse_buttons() <= 0 && !quit_requested);
    }
    track_play_bar();
    erase_bar();
}

void draw_status_line()
{
    char line[96];
    std::snprintf(line, sizeof line,
                  "[%c]%08ld[%c]    [%c]%05d[%c]    [%c]%08ld[%c]   [OFF]    [+]%05d[-]  [     ]", 27, 0L, 26,
                  27, int(sample_rate), 26, 27, long(sample_length), 26, int(increment));
    scope_suspend();
    graph_set_colour(7);
    graph_text(0, STATUS_Y, line);
    graph_text(488, 18, "<     > Start/Stop");
    std::snprintf(line, sizeof line, "Mem: %08ld", long(buffer_capacity));
    graph_text(524, 36, line);
    graph_set_colour(3);
    graph_text(480, 72, "Increment");
    graph_text(584, 72, "Base");
    graph_set_colour(15);
    graph_text(496, 18, "SPACE");
    drawing_done();
}

void start_screen()
{
    retrace_port = uint16_t(peek(BDA_SEG, BDA_CRTC_PORT) + 6);
    set_base_rate(config.base_rate);
    background_mode = config.background_mode;
    play_bar_on = config.play_bar_on;
    scope_on = config.scope_at_start;
    options_menu[OPTIONS_ITEM_BACKGROUND].mark = uint8_t(background_mode);
    options_menu[OPTIONS_ITEM_PLAY_BAR].mark = uint8_t(play_bar_on);
    scope_menu[SCOPE_ITEM_TOGGLE].mark = uint8_t(scope_on);
    select_device(int16_t(config.output_device));
    apply_scope_setup();
    draw_scope_frame();
    current_menu = top_menu;
    draw_waveform(0, view_length);
    draw_menu();
    move_highlight(-2);
    draw_status_line();
    step_base_rate(0);
    show_free_memory();
    mouse_reset();
    mouse_set_pointer_shape(8, 8, pointer_shape);
    show_file_title(file_name);
}

}  // namespace

void drawing_done()
{
    if (scope_on)
        scope_resume();
}

namespace {
char title_path[300];
}  // namespace

const char *file_title_path() { return title_path; }

void show_file_title(const char *path)
{
    if (path != title_path)
        std::snprintf(title_path, sizeof title_path, "%s", path ? path : "");
    if (!path || !*path) {
        graph_set_title("Sonivex");
        return;
    }
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':')
            name = p + 1;
    // The title is UTF-8; a byte of a name that is not (a name made under
    // another encoding) shows as the replacement character.
    std::string title = "Sonivex \xE2\x80\x94 ";
    for (size_t left = std::strlen(name); left > 0;) {
        uint32_t ch;
        size_t n = utf8_decode(name, left, &ch);
        title.append(n ? name : "\xEF\xBF\xBD", n ? n : 3);
        n = n ? n : 1;
        name += n;
        left -= n;
    }
    graph_set_title(title.c_str());
}

void main_loop()
{
    start_screen();
    while (!quit_requested || close_answered_no()) {
        bool repeating =
            repeat_on && background_mode && block_end > block_start && mouse_buttons() != RIGHT_BUTTON_ALONE;
        if (!repeating) {
            if (scope_on)
                scope_reset_trace(0);
            ignore_dropped_file();  // dropped during playback
            while (!quit_requested && wait_input_event() != RESULT_PLAY) {}
        }
        if (quit_requested)
            continue;  // the loop's test: a break may ask first
        if (scope_on)
            scope_resume();
        play_block();
    }
}

uint16_t wait_input_event()
{
    uint16_t code = 0;
    mouse_show();
    for (;;) {
        bool idle = true;
        if (dos_kbhit()) {
            idle = false;
            int key = dos_getch();
            mouse_hide();
            code = handle_key(key);
            mouse_show();
            discard_waiting_keys();
            ignore_dropped_file();  // dropped while a command had the editor
        } else {
            int x = 0, y = 0, buttons = 0;
            mouse_get_state(&x, &y, &buttons);
            if (buttons != 0) {
                idle = false;
                mouse_hide();
                code = handle_mouse_click(x, y, buttons);
                mouse_show();
                uint8_t tick = peekb(BDA_SEG, BDA_TICKS);
                while (mouse_repeat_delay != 0 && mouse_buttons() > 0 && !quit_requested) {
                    cpu_halt();
                    uint8_t now = peekb(BDA_SEG, BDA_TICKS);
                    if (now != tick) {
                        tick = now;
                        mouse_repeat_delay--;
                    }
                }
                mouse_repeat_delay = 1;
                ignore_dropped_file();
            } else {
                mouse_repeat_delay = FIRST_REPEAT_TICKS;
            }
        }
        if (code == RESULT_COMMAND || code == RESULT_PLAY || code == RESULT_LEFT || quit_requested) {
            mouse_hide();
            return code;
        }
        if (idle && !open_dropped_file())
            cpu_halt();
    }
}

namespace {

// A key and what it does: the action gets the key and returns the result
// code. The tables are searched in order; a key in neither runs the item
// whose hot letter it is.
struct KeyAction {
    int key;
    uint16_t (*action)(int key);
};

uint16_t extended_key(int) { return handle_extended_key(dos_getch()); }

uint16_t whole_sample(int key)
{
    unzoom();
    set_block_mark(0, MARK_START);
    set_block_mark(sample_length, MARK_END);
    return uint16_t(key);
}

uint16_t next_item(int key)
{
    move_highlight(menu_selection + 1);
    return uint16_t(key);
}

// Only at the bar: a menu or dialogue open works on the state as it stands.
uint16_t undo_redo(int key)
{
    if (current_menu == top_menu)
        key == CHAR_CTRL_Z ? undo_step() : redo_step();
    return 0;
}

uint16_t run_highlighted(int)
{
    if (!current_menu[menu_selection].command)
        return 0;
    run_item_command(menu_selection);
    return RESULT_COMMAND;
}

uint16_t leave(int)
{
    if (current_menu != top_menu)
        return_to_top_menu();
    if (repeat_on == 1)
        toggle_repeat();
    if (playing())
        stop_playback();
    return RESULT_LEFT;
}

uint16_t start_stop(int)
{
    if (playing())
        stop_playback();
    return RESULT_PLAY;
}

uint16_t step_trace(int key)
{
    if (!playing() && scope_on)
        still_trace(key == '*' ? STATUS_START_UP : STATUS_START_DOWN);
    return uint16_t(key);
}

uint16_t increment_down(int key)
{
    step_status_field(STATUS_INCREMENT_DOWN);
    return uint16_t(key);
}

uint16_t increment_up(int key)
{
    step_status_field(STATUS_INCREMENT_UP);
    return uint16_t(key);
}

uint16_t base_down(int key)
{
    step_base_rate(-1);
    return uint16_t(key);
}

uint16_t base_up(int key)
{
    step_base_rate(+1);
    return uint16_t(key);
}

// clang-format off
constexpr KeyAction key_actions[] = {
    {CHAR_EXTENDED, extended_key},
    {CHAR_BACKSPACE, whole_sample},
    {CHAR_TAB, next_item},
    {CHAR_CTRL_Z, undo_redo},
    {CHAR_CTRL_Y, undo_redo},
    {CHAR_ENTER, run_highlighted},
    {CHAR_ESC, leave},
    {CHAR_SPACE, start_stop},
    {'*', step_trace},
    {'/', step_trace},
    {'+', increment_up},
    {'-', increment_down},
    {'[', base_down},
    {']', base_up},
};
// clang-format on

uint16_t previous_item(int)
{
    move_highlight(menu_selection - 1);
    return 0;
}

uint16_t following_item(int)
{
    move_highlight(menu_selection + 1);
    return 0;
}

uint16_t field_left(int)
{
    step_selected_field(0);
    return 0;
}

uint16_t field_right(int)
{
    step_selected_field(1);
    return 0;
}

uint16_t back_to_bar(int)
{
    if (current_menu == top_menu)
        return 0;
    return_to_top_menu();
    return RESULT_LEFT;
}

// F1 to F4: 5500, 7333, 11000 and 22000 Hz.
uint16_t preset_rate(int scan)
{
    sample_rate = uint16_t(22000 / (SCAN_F4 + 1 - scan));
    set_sample_rate_field(sample_rate);
    return 0;
}

// clang-format off
constexpr KeyAction extended_key_actions[] = {
    {SCAN_SHIFT_TAB, previous_item},
    {SCAN_UP, previous_item},
    {SCAN_CTRL_LEFT, previous_item},
    {SCAN_DOWN, following_item},
    {SCAN_CTRL_RIGHT, following_item},
    {SCAN_LEFT, field_left},
    {SCAN_RIGHT, field_right},
    {SCAN_HOME, back_to_bar},
    {SCAN_F1, preset_rate},
    {SCAN_F2, preset_rate},
    {SCAN_F3, preset_rate},
    {SCAN_F4, preset_rate},
};
// clang-format on

}  // namespace

uint16_t handle_key(int key)
{
    key = upper(key);
    for (const KeyAction &k : key_actions)
        if (k.key == key)
            return k.action(key);
    for (int i = 0; current_menu[i].label; i++) {
        const menu_item &item = current_menu[i];
        if (item.hot < 0 || upper(uint8_t(item.label[item.hot])) != key)
            continue;
        move_highlight(i);
        if (!item.command)
            return uint16_t(key);
        run_item_command(i);
        return RESULT_COMMAND;
    }
    return uint16_t(key);
}

// Every other extended key does nothing.
uint16_t handle_extended_key(int scan)
{
    for (const KeyAction &k : extended_key_actions)
        if (k.key == scan)
            return k.action(scan);
    return 0;
}

uint16_t handle_mouse_click(int x, int y, int buttons)
{
    if (buttons != 1) {
        if (current_menu == top_menu)
            return 0;
        return_to_top_menu();
        return RESULT_LEFT;
    }
    for (const HitRectangle &r : hit_rectangles)
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)
            return step_status_field(r.op);
    if (current_menu == top_menu && x >= GRAPH_LEFT && x <= graph_right && y >= GRAPH_TOP &&
        y <= graph_bottom) {
        if (menu_selection == TOP_START_INDEX)
            set_block_mark(column_to_index(int16_t(x)), MARK_START);
        else if (menu_selection == TOP_END_INDEX)
            set_block_mark(column_to_index(int16_t(x)), MARK_END);
        return 1;
    }
    for (int i = 0; current_menu[i].label; i++) {
        const menu_item &item = current_menu[i];
        int length = int(std::strlen(item.label));
        if (x < 8 * item.column - 6 || x > 8 * (item.column + length + 1) - 2 || y < 9 * item.row ||
            y > 9 * item.row + 8)
            continue;
        move_highlight(i);
        if (!item.command)
            return 0;
        run_item_command(i);
        return RESULT_COMMAND;
    }
    return 0;
}

// Waits for the end of a vertical retrace; gives up after RETRACE_READS
// reads without one, so the bar moves without the signal. While the sound
// plays, the timer ticks at the base rate and a halt between reads costs a
// tick of at most 200 us against a retrace of over a millisecond.
void wait_retrace()
{
    int reads = 0;
    while (reads < RETRACE_READS && !(inportb(retrace_port) & RETRACE_BIT)) {
        reads++;
        if (playing())
            cpu_halt();
    }
    for (int more = 0; more < reads && (inportb(retrace_port) & RETRACE_BIT); more++)
        if (playing())
            cpu_halt();
}
