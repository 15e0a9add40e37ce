// WAV chunks, formats and sample decoding. The decoding loops take one
// format each, so that the compiler can vectorise them.
#include "platform/formats/wav_codec.h"

#include <bit>
#include <cstring>

#include "platform/bytes/byte_order.h"

namespace {

constexpr uint16_t FORMAT_PCM = 1;
constexpr uint16_t FORMAT_FLOAT = 3;
constexpr uint16_t FORMAT_EXTENSIBLE = 0xFFFE;
// An extensible format's GUID after its first two bytes, which hold the
// plain format tag.
constexpr uint8_t GUID_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

int32_t float_sample(const uint8_t *p)
{
    uint32_t bits = le32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (!(f > -2.0f))
        f = f < 0 ? -2.0f : 0.0f;
    if (f > 2.0f)
        f = 2.0f;
    double scaled = double(f) * WAV_FULL_SCALE;
    return int32_t(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
}

}  // namespace

bool wav_riff_header(const uint8_t *head)
{
    return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

void wav_header(uint8_t *h, int rate, int channels, int bits, uint32_t data_bytes)
{
    uint32_t frame_bytes = uint32_t(channels * bits / 8);
    std::memcpy(h, "RIFF", 4);
    // An odd data chunk is followed by a pad byte, which the RIFF size counts.
    put_le32(h + 4, uint32_t(WAV_HEADER_SIZE - 8 + data_bytes + (data_bytes & 1)));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le32(h + 16, 16);
    put_le16(h + 20, 1);  // PCM
    put_le16(h + 22, uint32_t(channels));
    put_le32(h + 24, uint32_t(rate));
    put_le32(h + 28, uint32_t(rate) * frame_bytes);
    put_le16(h + 32, frame_bytes);
    put_le16(h + 34, uint32_t(bits));
    std::memcpy(h + 36, "data", 4);
    put_le32(h + 40, data_bytes);
}

bool wav_walk_chunks(WavReadAt read_at, void *file, uint64_t size, WavChunks &c)
{
    c = WavChunks();
    for (uint64_t pos = 12; pos + 8 <= size;) {
        uint8_t chunk[8];
        if (read_at(file, pos, chunk, sizeof chunk) != long(sizeof chunk))
            return false;
        uint32_t length = le32(chunk + 4);
        pos += 8;
        bool is_data = std::memcmp(chunk, "data", 4) == 0;
        if (is_data && !c.have_data) {
            c.have_data = true;
            c.data_at = pos;
            c.data_size = length;
        }
        if (length > size - pos) {
            c.overrun = true;
            return true;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !c.have_fmt) {
            c.have_fmt = true;
            c.fmt_size = length < WAV_FMT_MAX ? length : WAV_FMT_MAX;
            if (read_at(file, pos, c.fmt, c.fmt_size) != long(c.fmt_size))
                return false;
        }
        // Odd sizes are followed by a pad byte; a missing one at the very
        // end harms nothing.
        pos += uint64_t(length) + (length & 1);
    }
    return true;
}

bool wav_parse_format(const uint8_t *fmt, size_t size, WavFormat &f)
{
    if (size < 16)
        return false;
    uint16_t tag = le16(fmt);
    if (tag == FORMAT_EXTENSIBLE) {
        if (size < WAV_FMT_MAX || std::memcmp(fmt + 26, GUID_TAIL, sizeof GUID_TAIL) != 0)
            return false;
        tag = le16(fmt + 24);
    }
    f.channels = le16(fmt + 2);
    f.rate = le32(fmt + 4);
    f.frame_bytes = le16(fmt + 12);
    uint32_t bits = le16(fmt + 14);
    f.is_float = tag == FORMAT_FLOAT;
    f.sample_bytes = bits / 8;
    bool known = (tag == FORMAT_PCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
                 (f.is_float && bits == 32);
    return known && f.channels != 0 && f.rate != 0 && f.frame_bytes == f.channels * f.sample_bytes;
}

namespace {

// Samples are decoded in runs of a fixed length from a copy of their bytes:
// with a known trip count and no possible overlap the compiler decodes
// many at once.
constexpr size_t RUN = 64;

// IN_RUN decodes a sample of the copy, which has a spare byte after its
// last sample.
template <size_t BYTES, int32_t (*ONE)(const uint8_t *), int32_t (*IN_RUN)(const uint8_t *) = ONE>
void decode_runs(const uint8_t *src, size_t count, int32_t *out)
{
    size_t i = 0;
    for (; i + RUN <= count; i += RUN) {
        uint8_t in[RUN * BYTES + 1];
        int32_t run[RUN];
        std::memcpy(in, src + i * BYTES, RUN * BYTES);
        in[RUN * BYTES] = 0;
        for (size_t j = 0; j < RUN; ++j)
            run[j] = IN_RUN(in + j * BYTES);
        std::memcpy(out + i, run, sizeof run);
    }
    for (; i < count; ++i)
        out[i] = ONE(src + i * BYTES);
}

int32_t u8_sample(const uint8_t *p) { return (p[0] - 128) * 65536; }
int32_t s16_sample(const uint8_t *p) { return int16_t(le16(p)) * 256; }
int32_t s24_sample(const uint8_t *p)
{
    return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
}
// Four bytes at once, the fourth shifted out: one load in place of three.
int32_t s24_sample_padded(const uint8_t *p)
{
    if constexpr (std::endian::native != std::endian::little)
        return s24_sample(p);
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return int32_t(w << 8) >> 8;
}
int32_t s32_sample(const uint8_t *p) { return int32_t(le32(p)) >> 8; }

}  // namespace

void wav_decode_samples(const uint8_t *src, size_t count, uint32_t sample_bytes, bool is_float, int32_t *out)
{
    switch (sample_bytes) {
    case 1: decode_runs<1, u8_sample>(src, count, out); break;
    case 2: decode_runs<2, s16_sample>(src, count, out); break;
    case 3: decode_runs<3, s24_sample, s24_sample_padded>(src, count, out); break;
    default:
        if (is_float)
            decode_runs<4, float_sample>(src, count, out);
        else
            decode_runs<4, s32_sample>(src, count, out);
        break;
    }
}
