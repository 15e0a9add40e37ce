// Block > Echo Effect: one delayed, scaled copy of the block added to the
// sound; the block grows by the delay.
#include <algorithm>
#include <cstring>

#include "editor/block/block_ops.h"
#include "editor/block/block_work.h"
#include "editor/editing_state.h"
#include "editor/screen/prompts.h"
#include "editor/files/sound_file_load.h"
#include "editor/screen/status_fields.h"
#include "editor/screen/waveform.h"
#include "editor/undo.h"

namespace {

constexpr int16_t ECHO_LIMIT = 999;  // three digits
constexpr int ECHO_RUN = 32;

}  // namespace

int echo_block(int32_t delay, int16_t volume)
{
    int32_t new_end = block_end + delay;
    if (new_end > buffer_capacity)
        return ERR_MEMORY;
    if (new_end > sample_length) {
        far_fill(sample_length, 128, new_end - sample_length);
        sample_length = new_end;
    }
    // From the top down, so that every sample of the block is read before
    // an echo lands on it. In runs, each read whole before its echoes are
    // added: volume = 100 a + b keeps every term within 16 bits, so the
    // compiler works on many samples at once.
    uint8_t *p = sample_buffer;
    int32_t i = block_end;
    if (volume >= -ECHO_LIMIT && volume <= ECHO_LIMIT) {
        int16_t a = int16_t(volume / 100), b = int16_t(volume % 100);
        while (i - block_start >= ECHO_RUN) {
            i -= ECHO_RUN;
            uint8_t source[ECHO_RUN];
            std::memcpy(source, p + i, ECHO_RUN);
            uint8_t *target = p + i + delay;
            for (int j = 0; j < ECHO_RUN; ++j) {
                int16_t x = int16_t(source[j] - 128);
                int16_t t = int16_t(target[j] + x * a + int16_t(x * b) / 100);
                target[j] = uint8_t(t > 255 ? 255 : t < 0 ? 0 : t);
            }
        }
    }
    while (--i >= block_start) {
        int32_t t = p[i + delay] + (p[i] - 128) * int32_t(volume) / 100;
        p[i + delay] = uint8_t(t > 255 ? 255 : t < 0 ? 0 : t);
    }
    if (view_start + view_length < new_end)
        view_length = new_end - view_start;
    if (view_start + view_length > sample_length)
        view_length = sample_length - view_start;
    block_end = new_end;
    return 0;
}

uint16_t block_echo()
{
    stop_and_wait();
    long delay, volume;
    if (!input_number(160, buffer_size_digits(5), " Echo Delay (bytes): ", delay) || delay == 0)
        return 1;
    if (!input_number(184, 3, " Echo Volume (%): ", volume) || volume == 0)
        return 1;
    if (block_end + delay > buffer_capacity) {
        show_not_enough_memory();
        return 1;
    }
    show_busy();
    // The echo lands from the block start + delay on; what lies beyond the
    // sound's end is new.
    int32_t old_length = sample_length;
    int32_t first = std::min(block_start + int32_t(delay), sample_length);
    undo_begin(first, std::min(block_end + int32_t(delay), sample_length) - first);
    echo_block(int32_t(delay), int16_t(volume));
    undo_end();
    if (sample_length != old_length)
        show_free_memory();
    draw_waveform(view_start, view_start + view_length);
    return 1;
}
