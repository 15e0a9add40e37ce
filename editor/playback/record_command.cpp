// Block > Record: the rate prompt, then the marked block filled from the
// card: by the voice driver's DMA transfer while device 5 is open, else
// from the DSP's direct input, sample by sample at the timer's pace.
#include "editor/playback/record_command.h"
#include "sound/device_select.h"
#include "editor/config/config_block.h"
#include "editor/playback/dma_block_play.h"
#include "editor/editing_state.h"
#include "editor/screen/mouse.h"
#include "editor/screen/prompts.h"
#include "editor/screen/status_fields.h"
#include "editor/screen/waveform.h"
#include "editor/undo.h"
#include "sound/ct_voice.h"
#include "sound/output_module.h"
#include "sound/record_direct.h"
#include "sound/scope.h"
#include "platform/bytes/byte_order.h"
#include <cstdio>
#include <cstring>

// The driver writes a 6-byte header before the samples and an end byte
// after them: a smaller block holds no sample.
constexpr int32_t DMA_MIN_BLOCK = 8;
constexpr uint16_t MIN_RECORD_RATE = 4000;

static uint32_t block_length(const uint8_t *header) { return le24(header + 1); }

// The driver leaves a sound-data header over the first 6 samples and an
// end byte after the last one recorded; both become silence. Past the
// 24-bit block length it goes on in continuation blocks: each of their
// 4-byte headers takes the level of the sample before it, so the sound
// runs on without a click.
static void record_dma(uint8_t *p, int32_t n, uint16_t rate)
{
    ctv_speaker(0);
    if (ctv_input(p, uint32_t(n), rate) != 0)
        return;  // nothing started: the block is as it was
    mouse_show();
    wait_voice_transfer();
    mouse_hide();
    int64_t at = 4 + int64_t(block_length(p));
    while (at + 4 < n && p[at] == 2) {
        int64_t next = at + 4 + int64_t(block_length(p + at));
        std::memset(p + at, p[at - 1], 4);
        at = next;
    }
    if (at < n)
        p[at] = 128;
    std::memset(p, 128, 6);
}

uint16_t record_command()
{
    stop_and_wait();
    char prompt[48];
    std::snprintf(prompt, sizeof prompt, " Sample Rate (4000 - %uHz): ", unsigned(config.max_record_rate));
    long value;
    if (!input_number(120, 5, prompt, value))
        return 1;
    // The whole number is held against the limits: 70000 is too high, not
    // 70000 - 65536.
    int32_t n = block_end - block_start;
    if (value < MIN_RECORD_RATE || value > config.max_record_rate || (dma_active && n < DMA_MIN_BLOCK)) {
        beep();
        return 1;
    }
    uint16_t rate = uint16_t(value);
    show_busy();
    print_field(16, 54, 15, "[REC]");

    uint8_t *p = sample_buffer + block_start;
    undo_begin(block_start, n);
    if (dma_active) {
        record_dma(p, n, rate);
    } else {
        record_direct(n, rate, p);
        if (scope_on)
            scope_reset_trace(0);
    }
    undo_end();
    draw_waveform(view_start, view_start + view_length);
    return 1;
}
