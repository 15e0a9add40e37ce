// The menu tree: the bar with the status labels, the six pull-down menus
// and the dialog menus. Only the mark flags, the Yes/No menu's places and
// its terminator change at run time.
#include "editor/block/block_ops.h"
#include "editor/files/file_selector.h"
#include "editor/screen/main_loop.h"
#include "editor/screen/menu.h"
#include "editor/screen/prompts.h"
#include "editor/playback/record_command.h"
#include "editor/files/save_dialogue.h"
#include "editor/screen/status_fields.h"
#include "editor/screen/waveform.h"

namespace {

uint16_t open_file_menu()
{
    open_submenu(file_menu);
    return 0;
}
uint16_t open_sound_menu()
{
    open_submenu(sound_menu);
    return 0;
}
uint16_t open_scope_menu()
{
    open_submenu(scope_menu);
    return 0;
}
uint16_t open_block_menu()
{
    open_submenu(block_menu);
    return 0;
}
uint16_t open_options_menu()
{
    open_submenu(options_menu);
    return 0;
}
uint16_t close_about() { return 1; }

}  // namespace

// The tables read one record to a line, as the menus stand on screen.
// clang-format off
menu_item top_menu[] = {
    {"File", 2, 2, 0, 0, open_file_menu},
    {"Sound", 8, 2, 3, 0, open_sound_menu},
    {"Scope", 15, 2, 1, 0, open_scope_menu},
    {"Block", 22, 2, 0, 0, open_block_menu},
    {"Zoom", 29, 2, 0, 0, zoom_to_block},
    {"Unzoom", 35, 2, 0, 0, unzoom},
    {"Options", 43, 2, 0, 0, open_options_menu},
    {"About", 52, 2, 0, 0, show_about},
    {"Start Index", 1, 8, 0, 0, nullptr},
    {"Sample Rate", 18, 8, 3, 0, nullptr},
    {"End Index", 35, 8, 0, 0, nullptr},
    {"Repeat", 50, 8, 0, 0, toggle_repeat},
    {nullptr, 0, 0, 0, 0, nullptr},
};
// clang-format on

// clang-format off
menu_item file_menu[] = {
    {"Select File", 2, 3, 0, 0, select_file},
    {"Open Path/File", 2, 4, 0, 0, open_path_dialog},
    {"Sample Rate", 2, 5, 7, 0, choose_sample_rate},
    {"Exit", 2, 6, 1, 0, confirm_exit},
    {"Save As VOC", 18, 3, 8, 0, save_as_voc},
    {"Save As Raw", 18, 4, 10, 0, save_as_raw},
    {"Save As WAV", 18, 5, 5, 0, save_as_wav},
    {"Save As 8SVX", 18, 6, 8, 0, save_as_8svx},
    {nullptr, 0, 0, TOP_FILE, 0, nullptr},
};
// clang-format on

// clang-format off
menu_item sound_menu[] = {
    {"PC Speaker A", 8, 3, 11, 0, choose_device},
    {"PC Speaker B", 8, 4, 11, 0, choose_device},
    {"SBlaster Direct", 8, 5, 0, 0, choose_device},
    {"DAC at LPT1", 25, 3, 10, 0, choose_device},
    {"DAC at LPT2", 25, 4, 10, 0, choose_device},
    {"SBlaster DMA", 25, 5, 9, 0, choose_device},
    {nullptr, 0, 0, TOP_SOUND, 0, nullptr},
};
// clang-format on

// clang-format off
menu_item scope_menu[] = {
    {"Full Mode", 15, 3, 0, 0, set_scope_mode},
    {"Half Mode", 15, 4, 0, 1, set_scope_mode},
    {"Quarter Mode", 15, 5, 0, 0, set_scope_mode},
    {"Toggle On/Off", 15, 6, 0, 1, toggle_scope},
    {"1:1 X scale", 30, 3, 0, 1, set_scope_x_scale},
    {"2:1 X scale", 30, 4, 0, 0, set_scope_x_scale},
    {"3:1 X scale", 30, 5, 0, 0, set_scope_x_scale},
    {nullptr, 0, 0, TOP_SCOPE, 0, nullptr},
};
// clang-format on

// clang-format off
menu_item block_menu[] = {
    {"Volume", 22, 3, 0, 0, block_volume},
    {"Reverse", 22, 4, 0, 0, block_reverse},
    {"Amigafy", 22, 5, 0, 0, block_amigafy},
    {"Write", 22, 6, 0, 0, block_write},
    {"Max Volume", 31, 3, 0, 0, block_max_volume},
    {"Echo Effect", 31, 4, 0, 0, block_echo},
    {"Sample Rate", 31, 5, 0, 0, block_rate_convert},
    {"Fade Out", 31, 6, 0, 0, block_fade_out},
    {"Delete", 44, 3, 0, 0, block_delete},
    {"Blank", 44, 4, 0, 0, block_blank},
    {"Insert", 44, 5, 0, 0, block_insert},
    {"Record", 44, 6, 2, 0, record_command},
    {"Mix File", 53, 3, 2, 0, block_mix_file},
    {"Ins File", 53, 4, 1, 0, block_insert_file},
    {nullptr, 0, 0, TOP_BLOCK, 0, nullptr},
};
// clang-format on

// clang-format off
menu_item options_menu[] = {
    {"Scope Size", 43, 3, 0, 0, toggle_scope_size},
    {"Graph Size", 43, 4, 0, 0, toggle_graph_size},
    {"Background", 43, 5, 0, 0, toggle_background},
    {"Play Bar", 43, 6, 0, 1, toggle_play_bar},
    {nullptr, 0, 0, TOP_OPTIONS, 0, nullptr},
};
// clang-format on

// clang-format off
menu_item about_menu[] = {
    {"Ok", 41, 6, 0, 0, close_about},
    {nullptr, 0, 0, TOP_ABOUT, 0, nullptr},
};
// clang-format on

// ask_yes_no places the two items and names the terminator's bar item.
// clang-format off
menu_item yes_no_menu[] = {
    {"Yes", 0, 0, 0, 0, yes_no_item},
    {"No", 0, 0, 0, 0, yes_no_item},
    {nullptr, 0, 0, TOP_FILE, 0, nullptr},
};
// clang-format on

// clang-format off
menu_item rate_menu[] = {
    {"5500Hz", 2, 3, 0, 0, rate_item},
    {"7333Hz", 2, 4, 0, 0, rate_item},
    {"11000Hz", 2, 5, 0, 0, rate_item},
    {"22000Hz", 2, 6, 0, 0, rate_item},
    {"8000Hz", 12, 3, 0, 0, rate_item},
    {"12000Hz", 12, 4, 2, 0, rate_item},
    {"16000Hz", 12, 5, 1, 0, rate_item},
    {"Other", 12, 6, 0, 0, rate_other},
    {nullptr, 0, 0, TOP_FILE, 0, nullptr},
};
// clang-format on
