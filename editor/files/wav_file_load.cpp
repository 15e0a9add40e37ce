// WAV files: PCM of 8, 16, 24 or 32 bits and 32-bit float, any channel
// count, read as the editor's unsigned 8-bit mono at no more than 65535 Hz.
#include <cstring>

#include "editor/editing_state.h"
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
constexpr uint32_t MAX_RATE = 65535;   // file_rate is a word
constexpr int FMT_BYTES = 40;          // the longest format chunk we read

// A frame is at most 65535 bytes (the block alignment is a word), so one
// always fits.
uint8_t raw[65536];
uint8_t out[4096];

uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t *p) { return uint32_t(le16(p)) | uint32_t(le16(p + 2)) << 16; }

// One sample at 24-bit scale. Floats are held to twice full scale before
// the channels are averaged, so no sum can overflow; NaN is silence.
int32_t sample_at(const uint8_t *p, uint32_t bytes, bool is_float)
{
    switch (bytes) {
    case 1: return (p[0] - 128) * 65536;
    case 2: return int16_t(le16(p)) * 256;
    case 3: return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
    default:
        if (!is_float)
            return int32_t(le32(p)) >> 8;
        uint32_t bits = le32(p);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!(f > -2.0f))
            f = f < 0 ? -2.0f : 0.0f;
        if (f > 2.0f)
            f = 2.0f;
        double scaled = double(f) * 8388608.0;
        return int32_t(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
    }
}

// The mean of count samples summed at 24-bit scale, rounded to the nearest
// unsigned 8-bit value (halves upward) and clipped.
uint8_t to_u8(int64_t sum, int64_t count)
{
    int64_t d = count * 65536;
    int64_t n = sum + count * 32768;
    int64_t q = n / d - (n % d < 0 ? 1 : 0);   // floor division
    q += 128;
    return uint8_t(q < 0 ? 0 : q > 255 ? 255 : q);
}

void place(const uint8_t *src, long n, uint8_t *dest)
{
    if (mix_mode)
        mix_samples(src, n, dest);
    else
        std::memcpy(dest, src, size_t(n));
}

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

    // Each halving of the rate averages pairs of frames, which together is
    // the mean of every group of 2^n; a last incomplete group is dropped.
    uint32_t group = 1;
    while (rate > MAX_RATE) {
        rate /= 2;
        group *= 2;
    }
    uint64_t groups = data_size / frame_bytes / group;
    if (groups > uint64_t(space))
        return ERR_MEMORY;

    uint32_t sample_bytes = bits / 8;
    int64_t per_value = int64_t(channels) * group;
    uint64_t frames_left = groups * group;
    int64_t sum = 0;
    uint32_t in_group = 0;
    int32_t loaded = 0;
    long filled = 0;
    dos_lseek(handle, data_at, 0);
    while (frames_left > 0) {
        uint64_t want = sizeof raw / frame_bytes;
        if (want > frames_left)
            want = frames_left;
        long got = dos_read(handle, raw, long(want * frame_bytes));
        if (got <= 0)
            break;
        long whole = got / long(frame_bytes);
        for (long f = 0; f < whole; ++f) {
            const uint8_t *p = raw + f * frame_bytes;
            for (uint32_t c = 0; c < channels; ++c, p += sample_bytes)
                sum += sample_at(p, sample_bytes, is_float);
            if (++in_group < group)
                continue;
            out[filled++] = to_u8(sum, per_value);
            sum = 0;
            in_group = 0;
            if (filled == long(sizeof out)) {
                place(out, filled, dest + loaded);
                loaded += int32_t(filled);
                filled = 0;
            }
        }
        frames_left -= uint64_t(whole);
        if (got < long(want * frame_bytes))   // a short read ends the load quietly
            break;
    }
    place(out, filled, dest + loaded);
    loaded += int32_t(filled);
    finish_load(loaded, rate);
    return 0;
}
