// Block > Delete, Blank and Insert, and the fills and moves over the sample
// buffer that the editing commands share.
#include <cstdio>
#include <cstring>

#include "sound/device_select.h"
#include "editor/block/block_ops.h"
#include "editor/block/block_work.h"
#include "editor/editing_state.h"
#include "editor/screen/menu.h"
#include "editor/screen/prompts.h"
#include "editor/screen/status_fields.h"
#include "editor/screen/waveform.h"
#include "editor/undo.h"

// The buffer is one flat block of memory: a fill or move of any length is a
// single step, and memmove is right whatever the overlap.
void far_fill(int32_t position, uint16_t value, int32_t count)
{
    if (count > 0)
        std::memset(sample_buffer + position, uint8_t(value), size_t(count));
}

void far_move(int32_t destination, int32_t source, int32_t count)
{
    if (count > 0 && destination != source)
        std::memmove(sample_buffer + destination, sample_buffer + source, size_t(count));
}

void delete_block_samples()
{
    int32_t length = block_end - block_start;
    far_move(block_start, block_end, sample_length - block_end);
    sample_length -= length;
    if (sample_length < 1) {
        sample_length = 1;
        block_start = 0;
        block_end = 1;
        far_fill(0, 128, 1);
    }
    view_start = 0;
    view_length = sample_length;
    if (block_start >= sample_length)
        block_start = sample_length - 1;
    block_end = block_start + 1;
}

void insert_silence(int32_t count)
{
    far_move(block_start + count, block_start, sample_length - block_start);
    sample_length += count;
    block_end += count;
    view_length += count;
    far_fill(block_start, 128, count);
    // Playback may run up to 15 samples past a block's end; the buffer's
    // reserve holds them even when the sound fills it.
    far_fill(sample_length, 128, 15);
}

void show_not_enough_memory() { show_message(80, PROMPT_Y, " Not enough memory. Press a key."); }

namespace {

// The question goes; the bar's highlight box is taken away meanwhile.
void clear_question()
{
    move_highlight(-2);
    clear_work_area();
    move_highlight(-2);
}

}  // namespace

uint16_t block_delete()
{
    stop_and_wait();
    ask_yes_no(30, 4, TOP_BLOCK, " Delete Block ? ");
    if (yes_no_answer() != 'Y')
        return 1;
    show_busy();
    undo_begin(block_start, block_end - block_start);
    delete_block_samples();
    undo_end();
    show_free_memory();
    draw_waveform(view_start, view_start + view_length);
    clear_question();
    return 1;
}

uint16_t block_blank()
{
    stop_and_wait();
    ask_yes_no(30, 4, TOP_BLOCK, " Blank Block ? ");
    if (yes_no_answer() != 'Y')
        return 1;
    show_busy();
    undo_begin(block_start, block_end - block_start);
    far_fill(block_start, 128, block_end - block_start);
    undo_end();
    draw_waveform(view_start, view_start + view_length);
    clear_question();
    return 1;
}

uint16_t block_insert()
{
    stop_and_wait();
    int32_t free_space = buffer_capacity - sample_length;
    if (free_space <= 0) {
        beep();
        return 1;
    }
    std::snprintf(message_text, sizeof message_text, " Block Size (1 - %ld bytes): ", long(free_space));
    long count;
    if (!input_number(120, buffer_size_digits(6), message_text, count))
        return 1;
    if (count < 1 || count > free_space) {
        beep();
        return 1;
    }
    show_busy();
    undo_begin(block_start, 0);
    insert_silence(int32_t(count));
    undo_end();
    show_free_memory();
    draw_waveform(view_start, view_start + view_length);
    return 1;
}
