#include "editor/files/voice_file_save.h"

#include <cstring>

#include "editor/files/sound_file_load.h"
#include "editor/files/sound_file_save.h"
#include "platform/bytes/byte_order.h"

namespace {

constexpr int32_t MAX_BLOCK = 0xFFFFFF;  // a block's length field is 24 bits
// The highest rate a time constant gives exactly: 256 - 16.
constexpr uint16_t MAX_TIME_CONSTANT_RATE = 62500;

bool write_block_head(int handle, uint8_t type, int32_t length)
{
    uint8_t head[4] = {type};
    put_le24(head + 1, uint32_t(length));
    return write_bytes(handle, head, sizeof head);
}

// The header, the first block's head and its parameters; returns how many
// samples that block holds.
bool write_first_block(int handle, int32_t count, uint16_t rate, int32_t &in_block)
{
    bool extended = rate > MAX_TIME_CONSTANT_RATE;
    uint8_t header[26];
    std::memcpy(header, VOICE_SIGNATURE, VOICE_SIGNATURE_SIZE);
    header[20] = 0x1A;
    header[21] = 0x00;                              // offset of the first block
    uint16_t version = extended ? 0x0114 : 0x010A;  // 1.20 knows type 9 blocks
    uint16_t check = uint16_t(~version + 0x1234);
    put_le16(header + 22, version);
    put_le16(header + 24, check);
    if (!write_bytes(handle, header, sizeof header))
        return false;
    if (!extended) {
        uint32_t r = rate < 4000 ? 4000 : rate;
        uint8_t parameters[2] = {uint8_t(256 - 1000000 / r), 0};  // time constant, 8-bit unpacked
        in_block = count < MAX_BLOCK - 2 ? count : MAX_BLOCK - 2;
        return write_block_head(handle, 1, in_block + 2) &&
               write_bytes(handle, parameters, sizeof parameters);
    }
    // Rate, 8 bits, 1 channel, codec 0 (unsigned PCM), 4 bytes reserved.
    uint8_t format[12] = {0, 0, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0};
    put_le16(format, rate);
    in_block = count < MAX_BLOCK - 12 ? count : MAX_BLOCK - 12;
    return write_block_head(handle, 9, in_block + 12) && write_bytes(handle, format, sizeof format);
}

}  // namespace

bool write_voice_file(int handle, const uint8_t *samples, int32_t count, uint16_t rate)
{
    int32_t in_block;
    if (!write_first_block(handle, count, rate, in_block) || !write_bytes(handle, samples, in_block))
        return false;
    // What is left follows in continuation blocks, in the first block's form.
    for (int32_t done = in_block; done < count; done += in_block) {
        in_block = count - done < MAX_BLOCK ? count - done : MAX_BLOCK;
        if (!write_block_head(handle, 2, in_block) || !write_bytes(handle, samples + done, in_block))
            return false;
    }
    // The terminator only after every sample got there.
    uint8_t terminator = 0;
    return write_bytes(handle, &terminator, 1);
}
