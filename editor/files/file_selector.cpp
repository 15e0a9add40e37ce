#include "editor/files/file_selector.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "editor/files/dir_listing.h"
#include "editor/editing_state.h"
#include "editor/files/file_error_boxes.h"
#include "editor/screen/main_loop.h"
#include "editor/screen/menu.h"
#include "editor/screen/prompts.h"
#include "editor/files/sound_file_load.h"
#include "editor/screen/status_fields.h"
#include "editor/screen/waveform.h"
#include "editor/undo.h"
#include "editor/files/unsaved_changes.h"
#include "platform/dos/dos.h"
#include "platform/screen/graphics.h"
#include "sound/scope.h"

int16_t list_page;
uint16_t list_active;

namespace {

constexpr int LIST_ITEMS = LIST_SLOTS + 3;  // the names, two paging items, the terminator

// One page: its items, and for each name slot the label shown and the
// whole name it opens.
menu_item file_list[LIST_ITEMS];
char slot_labels[LIST_SLOTS][SLOT_CHARS + 1];
char slot_names[LIST_SLOTS][sizeof ffblk::ff_name];

bool has_drive(const char *path) { return path[0] && path[1] == ':'; }

int drive_number(const char *path) { return std::toupper(uint8_t(path[0])) - 'A'; }

// Fills file_list for list_page. False when the directory lists nothing,
// after saying so.
bool build_page()
{
    bool last_page_placed = false;
    ffblk entry;
    for (int i = 0; i < LIST_ITEMS; ++i) {
        menu_item &item = file_list[i];
        item = {nullptr, int8_t(i / 5 * 14 + 2), int8_t(i % 5 + 3), -1, 0, nullptr};
        if (i < LIST_SLOTS && find_dir_entry(list_page * LIST_SLOTS + i, &entry)) {
            std::strcpy(slot_names[i], entry.ff_name);
            slot_label(entry.ff_name, slot_labels[i]);
            item.label = slot_labels[i];
            item.command = file_item;
            item.mark = (entry.ff_attrib & FA_DIREC) ? 1 : 0;
            continue;
        }
        if (i == 0 && list_page == 0) {
            list_active = 0;
            clear_work_area();
            scope_suspend();
            graph_set_colour(12);
            graph_text(32, PROMPT_Y, " No Files.");
            drawing_done();
            wait_key_or_click();
            return false;
        }
        item.hot = 1;
        if (i == LIST_SLOTS && !last_page_placed) {
            item.label = "<Next Page>";
            item.command = page_forward;
        } else if (list_page > 0 && !last_page_placed) {
            item.label = "<Last Page>";
            item.command = page_back;
            last_page_placed = true;
        } else {
            item.hot = TOP_FILE;  // the terminator names the bar item to return to
            break;
        }
    }
    return true;
}

}  // namespace

uint16_t select_file()
{
    list_active = 1;
    list_page = 0;
    while (list_active && !quit_requested) {
        stop_and_wait();
        if (!build_page())
            break;
        clear_work_area();
        open_dialog_menu(file_list);
        int16_t page = list_page;
        wait_no_button();
        uint16_t result;
        do
            result = wait_input_event();
        while (result != RESULT_LEFT && list_page == page && list_active && !quit_requested);
        if (list_page < 0)
            list_page = 0;
        if (result == RESULT_LEFT)  // Esc, Home or a right click: already back at the bar
            list_active = 0;
    }
    if (current_menu == file_list)
        return_to_top_menu();
    return 1;
}

uint16_t file_item()
{
    int slot = menu_selection;
    int result = open_path(slot_names[slot]);
    if (file_list[slot].mark) {
        list_page = -1;  // a new directory: its first page
        return 0;
    }
    list_active = 0;
    if (result == 0)
        settle_loaded_rate();
    return 0;
}

uint16_t page_forward()
{
    ++list_page;
    return 0;
}

uint16_t page_back()
{
    --list_page;
    return 0;
}

void settle_loaded_rate()
{
    if (file_rate > 0) {
        sample_rate = file_rate;
        show_sample_rate();
    } else {
        choose_sample_rate();
    }
}

int open_path(const char *typed)
{
    char path[PATH_CHARS + 1];
    std::snprintf(path, sizeof path, "%s", typed);
    // A trailing separator is ignored, except where it names a root ("\", "C:\").
    size_t length = std::strlen(path);
    bool root = length == 1 || (length == 3 && has_drive(path));
    if (length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/') && !root)
        path[length - 1] = 0;

    int code;
    if (is_device_name(path)) {
        code = ERR_OPEN;
    } else if (check_floppy_drive(path)) {
        code = ERR_FLOPPY;
    } else if (dos_chdir(path) == 0) {
        if (has_drive(path))
            dos_setdisk(drive_number(path));
        code = -1;
    } else if (has_drive(path) && path[2] == 0) {
        dos_setdisk(drive_number(path));
        code = dos_getdisk() == drive_number(path) ? -2 : ERR_OPEN;
    } else {
        // The name as it stands, wildcards and all: a file the user may read
        // loads, read-only and dot names included; a pipe or device is
        // refused by the open. Undo keeps the sound the load replaces, only
        // once there is a file to load.
        if (file_readable(path))
            undo_begin(0, sample_length);
        code = load_sound_file(path, buffer_capacity, sample_buffer);
    }
    show_load_error(code);
    if (code == 0) {
        view_start = 0;
        block_start = 0;
        block_end = view_length = sample_length = loaded_length;
        note_sound_clean();
        show_file_title(path);
        show_sample_rate();
        show_free_memory();
        draw_waveform(0, sample_length);
    }
    undo_end();
    return code;
}

bool input_path(const char *prompt, char *text)
{
    return input_field(32, PROMPT_Y, PATH_CHARS, 3, 0, prompt, text, FILENAME_EXCLUDED, CHARS_EXCLUDED);
}

uint16_t open_path_dialog()
{
    stop_and_wait();
    char text[PATH_CHARS + 1] = "";
    if (!input_path(" Pathname: ", text))
        return 1;
    open_typed_path(text);
    return 1;
}

void open_typed_path(const char *path)
{
    int result = open_path(path);
    if (result < 0)
        select_file();
    else if (result == 0)
        settle_loaded_rate();
}
