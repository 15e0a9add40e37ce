// Block > Mix File: another sound file's samples added at a typed volume to
// the sound from the block start on.
#include <cstdlib>
#include <cstring>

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
// The loader reads a file it mixes through this many samples at the top of
// the usable buffer.
constexpr int32_t MIX_AREA = 4096;
}  // namespace

int mix_file_samples(const char *path, int16_t percent)
{
    // The load can change the sound from the block start on: by the mix,
    // by a read error half-way, and through the reading area when the sound
    // reaches into it. A copy of that stretch puts back what must not change.
    int32_t stretch = sample_length - block_start;
    uint8_t *copy = static_cast<uint8_t *>(std::malloc(size_t(stretch)));
    if (!copy)
        return ERR_MEMORY;
    std::memcpy(copy, sample_buffer + block_start, size_t(stretch));

    mix_percent = percent;
    // Samples mixed beyond the end of the sound are added to silence.
    far_fill(sample_length, 128, buffer_capacity - sample_length);
    mix_mode = 1;
    int code = load_sound_file(path, buffer_capacity - block_start - MIX_AREA,
                               sample_buffer + block_start);
    mix_mode = 0;
    int32_t mixed_end = code ? block_start : block_start + loaded_length;
    if (mixed_end < sample_length)
        std::memcpy(sample_buffer + mixed_end, copy + (mixed_end - block_start),
                    size_t(sample_length - mixed_end));
    std::free(copy);
    if (mixed_end > sample_length) {
        int32_t growth = mixed_end - sample_length;
        sample_length += growth;
        block_end += growth;
        view_length += growth;
    }
    return code;
}

uint16_t block_mix_file()
{
    stop_and_wait();
    char path[PATH_CHARS + 1];
    if (!input_field(32, PROMPT_Y, PATH_CHARS, 3, 0, " Filename: ", path, FILENAME_EXCLUDED, CHARS_EXCLUDED))
        return 1;
    char buffer[4];
    if (!input_field(160, PROMPT_Y, 3, 3, 0, " Mix Volume (%): ", buffer, DIGIT_CHARS, CHARS_ALLOWED))
        return 1;
    int16_t percent = int16_t(std::atol(buffer));
    if (percent == 0)
        return 1;
    clear_work_area();
    show_busy();
    show_load_error(mix_file_samples(path, percent));
    show_free_memory();
    draw_waveform(view_start, view_start + view_length);
    return 1;
}
