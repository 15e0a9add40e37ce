// Block > Mix File: another sound file's samples added at a typed volume to
// the sound from the block start on.
#include <algorithm>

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

// The mix stays out of the top this many samples of the usable buffer, the
// DOS loader's reading area: a file is refused by the same measure there.
constexpr int32_t MIX_AREA = 4096;

// Silence from silent, where the sound or the silence written before ends,
// up to end (within the usable buffer); silent moves on to there.
void silence_to(int32_t &silent, int32_t end)
{
    if (end > buffer_capacity)
        end = buffer_capacity;
    if (end > silent) {
        far_fill(silent, 128, end - silent);
        silent = end;
    }
}

}  // namespace

int mix_file_samples(const char *path, int16_t percent)
{
    mix_percent = percent;
    int32_t space = buffer_capacity - block_start - MIX_AREA;
    int32_t silent = sample_length;
    long size;
    int handle = open_sound_file(path, size);
    int code = handle < 0 ? -handle : 0;
    if (handle >= 0) {
        // The mix reaches no further than the file has bytes (a compressed
        // one than it decodes to); where that is beyond the end of the
        // sound, the samples are added to silence.
        int32_t reach = block_start + most_samples(handle, size, space);
        undo_begin(block_start, std::clamp(reach, block_start, sample_length) - block_start);
        silence_to(silent, reach);
        // A failed load in mixing mode adds nothing: the sound stays as it was.
        mix_mode = 1;
        code = read_sound_file(handle, size, space, sample_buffer + block_start);
        mix_mode = 0;
        dos_close(handle);
    }
    int32_t mixed_end = code ? block_start : block_start + loaded_length;
    if (mixed_end > sample_length) {
        int32_t growth = mixed_end - sample_length;
        sample_length += growth;
        block_end += growth;
        view_length += growth;
    }
    // A file cut short counts its stated length: the sound may now end
    // beyond what the mix reached. After the sound, as after any load, the
    // places playback may read past a block's end are silence.
    silence_to(silent, sample_length + LOAD_SILENCE);
    undo_end();
    return code;
}

uint16_t block_mix_file()
{
    stop_and_wait();
    char path[PATH_CHARS + 1];
    if (!input_path(" Filename: ", path))
        return 1;
    long percent;
    if (!input_number(160, 3, " Mix Volume (%): ", percent) || percent == 0)
        return 1;
    clear_work_area();
    show_busy();
    show_load_error(mix_file_samples(path, int16_t(percent)));
    show_free_memory();
    draw_waveform(view_start, view_start + view_length);
    return 1;
}
