#include "editor/files/iff_file_save.h"

#include <cstring>

#include "editor/files/sound_file_load.h"
#include "editor/files/sound_file_save.h"
#include "platform/bytes/byte_order.h"

namespace {

constexpr uint32_t VHDR_BYTES = 20;
constexpr uint32_t FULL_VOLUME = 0x10000;  // 1.0 in 16.16 fixed point
constexpr int32_t PIECE = 60000;

// The signed copy of the samples is made a piece at a time.
uint8_t piece[PIECE];

}  // namespace

bool write_iff_file(int handle, const uint8_t *samples, int32_t count, uint16_t rate)
{
    uint32_t body = uint32_t(count);
    uint32_t pad = body & 1;  // a chunk of odd size is followed by a pad byte
    uint8_t head[48] = {};
    std::memcpy(head, "FORM", 4);
    put_be32(head + 4, 4 + 8 + VHDR_BYTES + 8 + body + pad);
    std::memcpy(head + 8, "8SVXVHDR", 8);
    put_be32(head + 16, VHDR_BYTES);
    uint8_t *vhdr = head + 20;
    put_be32(vhdr, body);  // one-shot part: the whole sound; no repeat part
    put_be16(vhdr + 12, rate);
    vhdr[14] = 1;  // one octave
    vhdr[15] = 0;  // not compressed
    put_be32(vhdr + 16, FULL_VOLUME);
    std::memcpy(head + 40, "BODY", 4);
    put_be32(head + 44, body);
    if (!write_bytes(handle, head, sizeof head))
        return false;
    for (int32_t done = 0; done < count;) {
        int32_t n = count - done < PIECE ? count - done : PIECE;
        std::memcpy(piece, samples + done, size_t(n));
        flip_sign_bits(piece, n);
        if (!write_bytes(handle, piece, n))
            return false;
        done += n;
    }
    uint8_t zero = 0;
    return !pad || write_bytes(handle, &zero, 1);
}
