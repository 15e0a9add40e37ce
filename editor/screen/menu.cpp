// Drawing the current menu, the red XOR highlight box, opening and closing
// pull-down and dialog menus; the About box, the sample-rate menu and the
// Sound menu's device command.
#include "editor/screen/menu.h"

#include <cstdio>
#include <cstring>

#include "editor/playback/device_select.h"
#include "editor/editing_state.h"
#include "editor/screen/main_loop.h"
#include "editor/screen/prompts.h"
#include "editor/screen/status_fields.h"
#include "platform/screen/graphics.h"
#include "sound/scope.h"

// current_menu is the table that is drawn and answers input; menu_selection is the index, within
// it, of the item under the highlight box.
menu_item *current_menu = top_menu;
uint16_t menu_selection = 0;

namespace {

constexpr int HIGHLIGHT_COLOUR = 4;
constexpr int BAR_LABEL_COLOUR = 3;
constexpr int MENU_LABEL_COLOUR = 2;
constexpr int HOT_COLOUR = 15;
constexpr char CHECK_MARK[] = "\x07";

// Counts items up to the nullptr-label terminator, so the result is also the terminator's own
// index.
int item_count(const menu_item *menu)
{
    int n = 0;
    while (menu[n].label)
        n++;
    return n;
}

void draw_hot_letter(const menu_item &item, int colour)
{
    // Redraws only the hot character over its own cell of the label, so a colour change touches
    // that one letter.
    char hot[2] = {item.label[item.hot], 0};
    graph_set_colour(colour);
    graph_text(8 * (item.column + item.hot), 9 * item.row, hot);
}

// The box toggles: drawing it again removes it.
void toggle_box(int index)
{
    const menu_item &item = current_menu[index];
    int length = int(std::strlen(item.label));
    scope_suspend();
    graph_set_write_mode(GRAPH_XOR);
    graph_set_colour(HIGHLIGHT_COLOUR);
    // The box reaches 7 pixels past each end of the label and one pixel above and below its
    // 8-pixel text row.
    graph_rectangle(8 * item.column - 7, 9 * item.row - 1, 8 * (item.column + length) + 7, 9 * item.row + 8);
    graph_set_write_mode(GRAPH_COPY);
    drawing_done();
}

}  // namespace

void draw_menu()
{
    scope_suspend();
    for (const menu_item *item = current_menu; item->label; item++) {
        if (item->mark == 1) {
            graph_set_colour(HOT_COLOUR);
            graph_text(8 * (item->column - 1), 9 * item->row, CHECK_MARK);
        }
        graph_set_colour(current_menu == top_menu ? BAR_LABEL_COLOUR : MENU_LABEL_COLOUR);
        graph_text(8 * item->column, 9 * item->row, item->label);
        if (item->hot >= 0)
            draw_hot_letter(*item, HOT_COLOUR);
    }
    drawing_done();
}

void dim_hot_letters()
{
    scope_suspend();
    for (const menu_item *item = current_menu; item->label; item++)
        if (item->hot >= 0)
            draw_hot_letter(*item, BAR_LABEL_COLOUR);
    drawing_done();
}

void move_highlight(int index)
{
    // For index >= 0 the old box is erased by toggling it a second time before the new one is
    // drawn; an index equal to the item count, the terminator, wraps to 0.
    if (index == -1)
        index = item_count(current_menu) - 1;
    if (index < 0)
        index = menu_selection;
    else
        toggle_box(menu_selection);
    if (!current_menu[index].label)
        index = 0;
    menu_selection = uint16_t(index);
    toggle_box(index);
}

void open_submenu(menu_item *menu)
{
    dim_hot_letters();
    // The bar's box is toggled off while current_menu still names the bar, since toggle_box reads
    // its place from current_menu.
    move_highlight(-2);
    open_dialog_menu(menu);
}

void open_dialog_menu(menu_item *menu)
{
    current_menu = menu;
    draw_menu();
    // The new table has no box yet, so -2 only draws one on item 0, and nothing is erased.
    menu_selection = 0;
    move_highlight(-2);
}

void return_to_top_menu()
{
    // The terminator's hot field names the bar item to highlight again; for example, file_menu's
    // terminator gives TOP_FILE, 0.
    menu_selection = uint16_t(current_menu[item_count(current_menu)].hot);
    current_menu = top_menu;
    clear_work_area();
    draw_menu();
    move_highlight(-2);
}

void run_item_command(int index)
{
    menu_item *menu = current_menu;
    menu_command command = menu[index].command;
    if (!command)
        return;
    uint16_t close = command();
    // The bar's own items are not looked at; a dialog may have returned to
    // the bar already.
    if (menu != top_menu && current_menu != top_menu && close != 0)
        return_to_top_menu();
}

uint16_t show_about()
{
    // The last line stops short of the Ok item beside it.
    static const char *const lines[4] = {
        "Sonivex 1.0, the 8-bit sound editor.",
        "Free software: copy it, change it and pass it on;",
        "it comes with no warranty. Bugs and wishes:",
        "the project's issue list.",
    };
    open_submenu(about_menu);
    scope_suspend();
    for (int i = 0; i < 4; i++) {
        graph_set_colour(i == 0 ? 15 : 3);
        graph_text(16, 9 * (3 + i), lines[i]);
    }
    drawing_done();
    return 0;
}

uint16_t choose_sample_rate()
{
    stop_and_wait();
    clear_work_area();
    open_dialog_menu(rate_menu);
    wait_no_button();
    // rate_item and rate_other return 1, so run_item_command goes back to the bar, current_menu
    // changes and this loop ends.
    while (current_menu == rate_menu && !quit_requested)
        wait_input_event();
    return 0;
}

uint16_t rate_item()
{
    int i = menu_selection;
    // This follows rate_menu's order: i=0 gives 22000/4 = 5500, i=1 gives 7333, i=3 gives 22000,
    // i=4 gives 8000, i=5 gives 12000 and i=6 gives 16000.
    sample_rate = i < 4 ? uint16_t(22000 / (4 - i)) : uint16_t((i - 4) * 4000 + 8000);
    show_sample_rate();
    return 1;
}

uint16_t choose_device()
{
    stop_and_wait();
    // The highlighted item's index in sound_menu serves as the device number.
    select_device(int16_t(menu_selection));
    return 1;
}
