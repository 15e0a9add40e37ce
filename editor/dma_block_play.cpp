// The driver plays Creative Voice blocks, so the block is made one in place:
// a sound-data header over its first 6 samples and a terminator after its
// end, both put back afterwards (those 6 samples are not heard).
#include "editor/dma_block_play.h"
#include "editor/editing_state.h"
#include "sound/ct_voice.h"
#include "sound/output_module.h"
#include "platform/core/cpu.h"
#include <cstring>

static int16_t mouse_buttons()
{
    Regs r;
    r.ax = 3;                         // position and button state
    int86(0x33, r);
    return int16_t(r.bx);
}

void play_dma_block()
{
    uint8_t *p = sample_buffer + block_start;
    uint8_t *e = sample_buffer + block_end;
    int32_t n = block_end - block_start;
    if (n < 10)
        return;
    uint8_t saved[6];
    std::memcpy(saved, p, sizeof saved);
    uint8_t saved_end = *e;

    int32_t tc = 256 - int32_t(1000000 / sample_rate);
    if (tc < 0)
        tc = 0;
    if (tc > 255)
        tc = 255;
    ctv_speaker(1);
    uint32_t length = uint32_t(n - 4);    // time constant, pack byte, samples
    p[0] = 1;                             // sound data
    p[1] = uint8_t(length);
    p[2] = uint8_t(length >> 8);
    p[3] = uint8_t(length >> 16);
    p[4] = uint8_t(tc);
    p[5] = 0;                             // 8-bit unpacked
    *e = 0;                               // terminator
    ctv_output(p);
    while (ctv_status != 0) {
        if (keys_waiting() != 0 || mouse_buttons() > 0)
            ctv_stop();
        cpu_halt();
    }
    std::memcpy(p, saved, sizeof saved);
    *e = saved_end;
}
