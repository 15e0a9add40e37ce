// Block > Ins File: another sound file's samples inserted at the block start.
#include <cstring>

#include "editor/block/block_ops.h"
#include "editor/block/block_work.h"
#include "editor/editing_state.h"
#include "editor/files/file_error_boxes.h"
#include "editor/files/file_selector.h"
#include "editor/screen/prompts.h"
#include "editor/files/sound_file_load.h"
#include "editor/screen/status_fields.h"
#include "editor/screen/waveform.h"
#include "editor/undo.h"
#include "platform/dos/dos.h"

namespace {

// Parks the tail, now at from, at the block start + room and loads the file
// into the gap with room for that many samples. The loader's silence after
// the samples can reach into the parked tail; what it covers is put back.
int load_into_gap(int handle, long size, int32_t room, int32_t from, int32_t tail)
{
    int32_t parked = block_start + room;
    far_move(parked, from, tail);
    uint8_t covered[LOAD_SILENCE];
    std::memcpy(covered, sample_buffer + parked, LOAD_SILENCE);
    int code = read_sound_file(handle, size, room, sample_buffer + block_start);
    std::memcpy(sample_buffer + parked, covered, LOAD_SILENCE);
    return code;
}

}  // namespace

int insert_file_samples(const char *path)
{
    int32_t free_space = buffer_capacity - sample_length;
    int32_t tail = sample_length - block_start;
    int32_t room = 0;
    long size;
    int handle = open_sound_file(path, size);
    int code = handle < 0 ? -handle : 0;
    if (handle >= 0) {
        // A file places no more samples than it has bytes (a compressed one
        // than it decodes to), unless it was cut short and its stated length
        // is made up with silence. So the tail is parked where the file's
        // samples end, and the loader given only that much room: most often
        // the tail then moves once. A file refused for want of room is read
        // again with all the free space.
        room = most_samples(handle, size, free_space);
        code = load_into_gap(handle, size, room, block_start, tail);
        if (code == ERR_FORMAT && room < free_space) {
            code = load_into_gap(handle, size, free_space, block_start + room, tail);
            room = free_space;
        }
        dos_close(handle);
    }
    int32_t inserted = code ? 0 : loaded_length;
    far_move(block_start + inserted, block_start + room, tail);
    sample_length += inserted;
    block_end += inserted;
    view_length += inserted;
    far_fill(sample_length, 128, 15);
    return code;
}

uint16_t block_insert_file()
{
    stop_and_wait();
    char path[PATH_CHARS + 1];
    if (!input_path(" Filename: ", path))
        return 1;
    clear_work_area();
    show_busy();
    undo_begin(block_start, 0);
    int code = insert_file_samples(path);
    undo_end();
    show_load_error(code);
    show_busy();  // the error box may have cleared the lamp
    show_free_memory();
    draw_waveform(view_start, view_start + view_length);
    return 1;
}
