// The driver plays Creative Voice blocks, so the block is made one in place:
// a sound-data header over its first 6 samples and a terminator after its
// end, both put back afterwards (those 6 samples are not heard). A voice
// block holds at most 0xFFFFFF bytes, so a longer block goes on in
// continuation blocks whose 4-byte headers cover 4 samples each.
#include "editor/playback/dma_block_play.h"
#include "editor/editing_state.h"
#include "editor/screen/mouse.h"
#include "sound/ct_voice.h"
#include "sound/output_module.h"
#include "platform/core/cpu.h"
#include "platform/bytes/byte_order.h"
#include <cstdint>
#include <cstring>

namespace {

constexpr int32_t MAX_VOICE_LENGTH = 0xFFFFFF;  // the 24-bit length field
constexpr int32_t FIRST_HEADER = 6;             // type, length, TC, pack
constexpr int32_t NEXT_HEADER = 4;              // type, length
// Enough headers for the longest block 32-bit indexes allow.
constexpr int MAX_HEADERS = INT32_MAX / (MAX_VOICE_LENGTH - 2) + 2;

struct SavedHeader {
    int32_t at;
    uint8_t bytes[FIRST_HEADER];
};

SavedHeader saved[MAX_HEADERS];
int saved_count;

void put_header(uint8_t *p, int32_t at, int size, uint8_t type, uint32_t length)
{
    SavedHeader &s = saved[saved_count++];
    s.at = at;
    std::memcpy(s.bytes, p + at, size_t(size));
    p[at] = type;
    put_le24(p + at + 1, length);
}

}  // namespace

void wait_voice_transfer()
{
    while (ctv_status != 0) {
        if (keys_waiting() != 0 || mouse_buttons() > 0)
            ctv_stop();
        cpu_halt();
    }
}

void play_dma_block()
{
    uint8_t *p = sample_buffer + block_start;
    int32_t n = block_end - block_start;
    if (n < 10)
        return;

    int32_t tc = 256 - int32_t(1000000 / sample_rate);
    if (tc < 0)
        tc = 0;
    if (tc > 255)
        tc = 255;
    ctv_speaker(1);

    saved_count = 0;
    int32_t rest = n - FIRST_HEADER;
    int32_t count = rest < MAX_VOICE_LENGTH - 2 ? rest : MAX_VOICE_LENGTH - 2;
    put_header(p, 0, FIRST_HEADER, 1, uint32_t(count + 2));  // sound data
    p[4] = uint8_t(tc);
    p[5] = 0;  // 8-bit unpacked
    int32_t at = FIRST_HEADER + count;
    rest -= count;
    // The last few samples would only make a header with nothing after it.
    while (rest > NEXT_HEADER) {
        count = rest - NEXT_HEADER < MAX_VOICE_LENGTH ? rest - NEXT_HEADER : MAX_VOICE_LENGTH;
        put_header(p, at, NEXT_HEADER, 2, uint32_t(count));  // continuation
        at += NEXT_HEADER + count;
        rest -= NEXT_HEADER + count;
    }
    uint8_t saved_end = p[at];
    p[at] = 0;  // terminator

    ctv_output(p);
    wait_voice_transfer();
    p[at] = saved_end;
    for (int i = saved_count - 1; i >= 0; --i)
        std::memcpy(p + saved[i].at, saved[i].bytes, i == 0 ? FIRST_HEADER : NEXT_HEADER);
}
