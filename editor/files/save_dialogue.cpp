#include "editor/files/save_dialogue.h"

#include "editor/editing_state.h"
#include "editor/files/file_error_boxes.h"
#include "editor/files/file_selector.h"
#include "editor/screen/main_loop.h"
#include "editor/screen/menu.h"
#include "editor/screen/prompts.h"
#include "editor/files/sound_file_load.h"
#include "editor/files/sound_file_save.h"
#include "platform/dos/dos.h"
#include "platform/screen/graphics.h"
#include "sound/scope.h"

namespace {

// Whether a file of that name is there, read-only ones included. A name
// with a leading dot counts as hidden here, and the write would replace it,
// so hidden files are asked about too.
bool file_exists(const char *path)
{
    ffblk entry;
    return dos_findfirst(path, &entry, FA_HIDDEN) == 0;
}

}  // namespace

void save_sound(int32_t start, int32_t count, SoundFileFormat format, int top_item)
{
    stop_and_wait();
    char name[PATH_CHARS + 1] = "";
    if (!input_path(" Filename: ", name))
        return;
    clear_work_area();
    // Names the checks refuse go on to the write, which reports them.
    if (!check_floppy_drive(name) && !is_device_name(name) && file_exists(name)) {
        ask_yes_no(10, 4, top_item, " File already exists. Overwrite ?");
        if (yes_no_answer() != 'Y')
            return;
    }
    scope_suspend();
    graph_set_colour(12);
    graph_text(176, PROMPT_Y, " Writing...");
    drawing_done();
    show_write_error(write_sound_file(name, count, start, format));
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
    save_sound(block_start, block_end - block_start, SAVE_RAW, TOP_BLOCK);
    return 1;
}
