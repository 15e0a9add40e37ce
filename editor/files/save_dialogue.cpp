/*
 * Saves all or part of the sound under a typed name. It shows the name field, then an overwrite
 * question when the name can already be read as a file, then a Writing notice, the write in the
 * chosen format and its error box. Each File and Block command passes its range, its format and
 * the bar item to return to, and returns 1.
 */
#include "editor/files/save_dialogue.h"

#include "editor/editing_state.h"
#include "editor/files/file_error_boxes.h"
#include "editor/files/file_selector.h"
#include "editor/screen/main_loop.h"
#include "editor/screen/menu.h"
#include "editor/screen/prompts.h"
#include "editor/files/sound_file_load.h"
#include "editor/files/dir_listing.h"
#include "editor/files/sound_file_save.h"
#include "editor/files/unsaved_changes.h"
#include "platform/dos/dos.h"
#include "platform/screen/graphics.h"
#include "sound/scope.h"

void save_sound(int32_t start, int32_t count, SoundFileFormat format, int top_item)
{
    stop_and_wait();
    char name[PATH_CHARS + 1] = "";
    // Esc at the name returns before the work area is cleared or anything is written.
    if (!input_path(" Filename: ", name))
        return;
    clear_work_area();
    // Names the checks refuse go on to the write, which reports them.
    if (!check_floppy_drive(name) && !is_device_name(name) && file_readable(name)) {
        ask_yes_no(10, 4, top_item, " File already exists. Overwrite ?");
        // Any answer but Y keeps the existing file and writes nothing.
        if (yes_no_answer() != 'Y')
            return;
    }
    scope_suspend();
    graph_set_colour(12);
    graph_text(176, PROMPT_Y, " Writing...");
    drawing_done();
    int code = write_sound_file(name, count, start, format);
    if (code == 0 && start == 0 && count == sample_length)
        note_sound_clean();  // the whole sound, Block > Write of a whole-sound block too
    show_write_error(code);
}

uint16_t save_as_voc()
{
    save_sound(0, sample_length, SAVE_VOICE, TOP_FILE);
    return 1;
}

uint16_t save_as_raw()
{
    save_sound(0, sample_length, SAVE_RAW, TOP_FILE);
    return 1;
}

uint16_t save_as_wav()
{
    save_sound(0, sample_length, SAVE_WAV, TOP_FILE);
    return 1;
}

uint16_t save_as_8svx()
{
    save_sound(0, sample_length, SAVE_8SVX, TOP_FILE);
    return 1;
}

uint16_t block_write()
{
    // Only the marked block, block_end - block_start samples from block_start, is written, always
    // as raw bytes.
    save_sound(block_start, block_end - block_start, SAVE_RAW, TOP_BLOCK);
    return 1;
}
