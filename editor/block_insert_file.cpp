// Block > Ins File: another sound file's samples inserted at the block start.
#include "editor/block_ops.h"
#include "editor/block_work.h"
#include "editor/editing_state.h"
#include "editor/file_error_boxes.h"
#include "editor/file_selector.h"
#include "editor/prompts.h"
#include "editor/sound_file_load.h"
#include "editor/status_fields.h"
#include "editor/waveform.h"

namespace {
// The loader writes this much silence after the samples it placed; the
// parked tail stays above it, in the buffer's reserve.
constexpr int32_t LOADER_SILENCE = 16;
}  // namespace

int insert_file_samples(const char *path)
{
    int32_t free_space = buffer_capacity - sample_length;
    int32_t tail = sample_length - block_start;
    int32_t parked = block_start + free_space + LOADER_SILENCE;
    far_move(parked, block_start, tail);
    int code = load_sound_file(path, free_space, sample_buffer + block_start);
    int32_t inserted = code ? 0 : loaded_length;
    far_move(block_start + inserted, parked, tail);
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
    if (!input_field(32, PROMPT_Y, PATH_CHARS, 3, 0, " Filename: ", path, FILENAME_EXCLUDED, CHARS_EXCLUDED))
        return 1;
    clear_work_area();
    show_busy();
    int code = insert_file_samples(path);
    show_load_error(code);
    show_busy();   // the error box may have cleared the lamp
    show_free_memory();
    draw_waveform(view_start, view_start + view_length);
    return 1;
}
