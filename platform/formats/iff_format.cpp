// IFF FORM 8SVX (big-endian): a VHDR chunk with the rate, BODY chunks of
// signed 8-bit samples. Written as Amiga trackers load it: one VHDR of an
// uncompressed one-shot sound at full volume and one BODY.
#include <cstring>

#include "platform/bytes/byte_order.h"
#include "platform/formats/sound_format.h"

namespace {

constexpr uint32_t VHDR_BYTES = 20;
constexpr uint32_t FULL_VOLUME = 0x10000;  // 1.0 in 16.16 fixed point
constexpr int32_t PIECE = 60000;

// The signed copy of the samples is made a piece at a time.
uint8_t piece[PIECE];

bool iff_probe(FormatFile &f)
{
    uint8_t head[12];
    return format_head(f, head, sizeof head) && std::memcmp(head, "FORM", 4) == 0 &&
           std::memcmp(head + 8, "8SVX", 4) == 0;
}

int iff_read(FormatFile &f, SampleSink &sink)
{
    uint8_t form[8];
    format_seek(f, 4);
    if (format_read(f, form, sizeof form) != long(sizeof form))
        return ERR_READ;
    uint32_t form_size = be32(form);
    if (int64_t(form_size) > sink.space)
        return ERR_FORMAT;
    if (std::memcmp(form + 4, "8SVX", 4) != 0)
        return ERR_FORMAT;

    int32_t loaded = 0;
    uint32_t rate = 0;
    uint8_t chunk[8];
    while (format_read(f, chunk, 4) == 4) {
        if (format_read(f, chunk + 4, 4) != 4)
            return ERR_READ;
        uint32_t size = be32(chunk + 4);
        if (std::memcmp(chunk, "VHDR", 4) == 0) {
            uint8_t vhdr[VHDR_BYTES];
            if (size < sizeof vhdr)
                return ERR_FORMAT;
            if (format_read(f, vhdr, sizeof vhdr) != long(sizeof vhdr))
                return ERR_READ;
            if (vhdr[15] != 0)  // compressed
                return ERR_FORMAT;
            if (rate == 0)
                rate = be16(vhdr + 12);
            format_skip(f, long(size) - long(sizeof vhdr));
        } else if (std::memcmp(chunk, "BODY", 4) == 0) {
            if (int64_t(loaded) + size > sink.space)
                return ERR_FORMAT;
            sink_bytes(f, sink, loaded, int32_t(size), true);
            loaded += int32_t(size);
        } else {
            long position = format_tell(f);
            if (int64_t(size) > int64_t(form_size) - position)
                return ERR_FORMAT;
            format_skip(f, long(size));
        }
        // IFF pads a chunk of odd size to an even length.
        if (size & 1)
            format_skip(f, 1);
    }
    sink_done(sink, loaded, rate);
    return 0;
}

bool iff_write(FormatWriter &w, const uint8_t *samples, int32_t count, uint16_t rate)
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
    if (!format_write(w, head, sizeof head))
        return false;
    for (int32_t done = 0; done < count;) {
        int32_t n = count - done < PIECE ? count - done : PIECE;
        std::memcpy(piece, samples + done, size_t(n));
        flip_sign_bits(piece, n);
        if (!format_write(w, piece, n))
            return false;
        done += n;
    }
    uint8_t zero = 0;
    return !pad || format_write(w, &zero, 1);
}

}  // namespace

const SoundFormat IFF_FORMAT = {"8SVX", iff_probe, iff_read, iff_write};
