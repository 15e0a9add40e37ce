// WAV files: PCM of 8, 16, 24 or 32 bits and 32-bit float, any channel
// count, read as the editor's unsigned 8-bit mono at no more than 65535 Hz.
#include <cstring>

#include "editor/editing_state.h"
#include "editor/files/pcm_frames.h"
#include "editor/files/sound_file_load.h"
#include "platform/dos/dos.h"

namespace {

constexpr uint16_t FORMAT_PCM = 1;
constexpr uint16_t FORMAT_FLOAT = 3;
constexpr uint16_t FORMAT_EXTENSIBLE = 0xFFFE;
// An extensible format's GUID after its first two bytes, which hold the
// plain format tag.
constexpr uint8_t GUID_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr int FMT_BYTES = 40;          // the longest format chunk we read

}  // namespace

int read_wav_file(int handle, long size, int32_t space, uint8_t *dest)
{
    // Walk every chunk by its size before anything is written, so that a
    // refused file changes nothing.
    uint8_t fmt[FMT_BYTES];
    long fmt_size = -1, data_at = -1;
    uint32_t data_size = 0;
    for (long pos = 12; size - pos >= 8;) {
        uint8_t chunk[8];
        dos_lseek(handle, pos, 0);
        if (dos_read(handle, chunk, sizeof chunk) != long(sizeof chunk))
            return ERR_READ;
        uint32_t length = le32(chunk + 4);
        pos += 8;
        if (length > uint64_t(size - pos))
            return ERR_FORMAT;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && fmt_size < 0) {
            fmt_size = length < FMT_BYTES ? long(length) : FMT_BYTES;
            if (dos_read(handle, fmt, fmt_size) != fmt_size)
                return ERR_READ;
        } else if (std::memcmp(chunk, "data", 4) == 0 && data_at < 0) {
            data_at = pos;
            data_size = length;
        }
        // Odd sizes are followed by a pad byte; a missing one at the very
        // end harms nothing.
        pos += long(length) + (length & 1);
    }
    if (fmt_size < 16 || data_at < 0)
        return ERR_FORMAT;

    uint16_t tag = le16(fmt);
    if (tag == FORMAT_EXTENSIBLE) {
        if (fmt_size < FMT_BYTES || std::memcmp(fmt + 26, GUID_TAIL, sizeof GUID_TAIL) != 0)
            return ERR_FORMAT;
        tag = le16(fmt + 24);
    }
    uint32_t channels = le16(fmt + 2);
    uint32_t rate = le32(fmt + 4);
    uint32_t frame_bytes = le16(fmt + 12);
    uint32_t bits = le16(fmt + 14);
    bool is_float = tag == FORMAT_FLOAT;
    bool known = (tag == FORMAT_PCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
                 (is_float && bits == 32);
    if (!known || channels == 0 || rate == 0 || frame_bytes != channels * bits / 8)
        return ERR_FORMAT;

    // A last incomplete group of frames is dropped.
    PcmLayout layout{channels, bits / 8, is_float, pcm_rate_group(rate)};
    uint64_t groups = data_size / frame_bytes / layout.group;
    if (groups > uint64_t(space))
        return ERR_MEMORY;
    dos_lseek(handle, data_at, 0);
    int32_t loaded = read_pcm_frames(handle, layout, groups * layout.group, dest);
    finish_load(loaded, rate);
    return 0;
}
