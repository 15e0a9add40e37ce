// Menus: the bar with the status labels, the pull-down menus and the dialog
// menus, as static tables of items holding their commands.
#pragma once
#include <cstdint>

// A command returns non-zero when the pull-down or dialog menu it belongs
// to is to close (commands of the bar's own items are not looked at).
typedef uint16_t (*menu_command)();

struct menu_item {
    const char *label;     // nullptr ends a menu
    int8_t column;         // x = 8 * column
    int8_t row;            // y = 9 * row
    int8_t hot;            // index of the hot letter in label, -1 none;
                           // in the terminator: the bar item to return to
    uint8_t mark;          // 1: a check mark (character 7) left of the label
    menu_command command;  // nullptr: the item only takes the highlight
};

// Bar items that other code names.
enum : int {
    TOP_FILE = 0,
    TOP_SOUND = 1,
    TOP_SCOPE = 2,
    TOP_BLOCK = 3,
    TOP_ZOOM = 4,
    TOP_UNZOOM = 5,
    TOP_OPTIONS = 6,
    TOP_ABOUT = 7,
    TOP_START_INDEX = 8,
    TOP_SAMPLE_RATE = 9,
    TOP_END_INDEX = 10,
    TOP_REPEAT = 11,
};
// Items whose marks other code sets.
enum : int {
    SCOPE_ITEM_FULL = 0,
    SCOPE_ITEM_HALF = 1,
    SCOPE_ITEM_QUARTER = 2,
    SCOPE_ITEM_TOGGLE = 3,
    SCOPE_ITEM_X1 = 4,
    OPTIONS_ITEM_SCOPE_SIZE = 0,
    OPTIONS_ITEM_GRAPH_SIZE = 1,
    OPTIONS_ITEM_BACKGROUND = 2,
    OPTIONS_ITEM_PLAY_BAR = 3,
};

extern menu_item top_menu[];
extern menu_item file_menu[];
extern menu_item sound_menu[];
extern menu_item scope_menu[];
extern menu_item block_menu[];
extern menu_item options_menu[];
extern menu_item about_menu[];
extern menu_item yes_no_menu[];
extern menu_item rate_menu[];

extern menu_item *current_menu;
extern uint16_t menu_selection;

void draw_menu();
void dim_hot_letters();
// index >= 0 moves the box there; -1 to the last item; any other negative
// value only toggles the box at menu_selection.
void move_highlight(int index);
void open_submenu(menu_item *menu);
void open_dialog_menu(menu_item *menu);
void return_to_top_menu();
// Runs an item's command as Enter, a hot letter or a click does.
void run_item_command(int index);

uint16_t show_about();
uint16_t choose_sample_rate();
uint16_t rate_item();
// The Sound menu's items: the device of the highlighted item's number.
uint16_t choose_device();
