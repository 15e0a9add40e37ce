// Creative Voice Files (little-endian): a 26-byte header, then blocks of a
// type byte and a 24-bit length. Read: 8-bit sound blocks with a time
// constant, continuation blocks, and type 9 blocks of 8- or 16-bit PCM of
// any channel count; silence, markers, text and repeats are passed over.
// Written: one sound block, continuation blocks for what its 24-bit length
// cannot hold, and the terminator.
#include <cstring>

#include "platform/bytes/byte_order.h"
#include "platform/formats/pcm_frames.h"
#include "platform/formats/sound_format.h"

namespace {

constexpr int HEADER_BYTES = 26;
constexpr int32_t MAX_BLOCK = 0xFFFFFF;  // a block's length field is 24 bits
// The highest rate a time constant gives exactly: 256 - 16.
constexpr uint16_t MAX_TIME_CONSTANT_RATE = 62500;

// Sound-data samples as a voice file's 8-bit blocks hold them.
constexpr PcmLayout PLAIN = {1, 1, false, 1};

// A type 9 sound block's format: 32-bit rate, bits, channels, 16-bit
// codec, 4 reserved bytes.
constexpr int32_t SOUND_FORMAT_BYTES = 12;
constexpr uint16_t CODEC_PCM_U8 = 0;
constexpr uint16_t CODEC_PCM_S16 = 4;

// The layout and rate (at most a word) of a type 9 block; false for a form
// that cannot be read.
bool sound_format(const uint8_t *format, PcmLayout &layout, uint32_t &rate)
{
    rate = le32(format);
    uint8_t bits = format[4], channels = format[5];
    uint16_t codec = le16(format + 6);
    bool pcm = (codec == CODEC_PCM_U8 && bits == 8) || (codec == CODEC_PCM_S16 && bits == 16);
    if (!pcm || channels == 0 || rate == 0)
        return false;
    layout = {channels, uint32_t(bits / 8), false, pcm_rate_group(rate)};
    return true;
}

// sox states the length of its 16-bit type 9 blocks 8 bytes short and
// writes the terminator after the whole block. A block whose stated end is
// that far before the file's closing terminator, with no block of its own
// in between, runs to the terminator.
constexpr int32_t SOX_SHORTFALL = 8;

bool runs_to_terminator(FormatFile &f, int32_t bytes)
{
    long here = format_tell(f);
    if (here + bytes + SOX_SHORTFALL + 1 != f.size)
        return false;
    uint8_t tail[SOX_SHORTFALL + 1];
    format_seek(f, here + bytes);
    bool read = format_read(f, tail, sizeof tail) == long(sizeof tail);
    format_seek(f, here);
    if (!read || tail[SOX_SHORTFALL] != 0)
        return false;
    bool block_type = (tail[0] >= 1 && tail[0] <= 7) || tail[0] == 9;
    return !(block_type && tail[1] == 4 && tail[2] == 0 && tail[3] == 0);
}

// A block that does not fit is too large when the file holds it, and
// corrupted when it claims more than there is.
bool block_in_file(FormatFile &f, int32_t bytes) { return format_tell(f) + bytes <= f.size; }

// A sound block's bytes as count samples at `at`. Plain 8-bit samples go
// straight to the sink; any other form is converted, and what a cut file
// does not hold is silence there as well.
void read_block_samples(FormatFile &f, SampleSink &sink, int32_t bytes, const PcmLayout &layout,
                        int32_t count, int32_t at)
{
    if (layout.channels == 1 && layout.sample_bytes == 1 && layout.group == 1) {
        sink_bytes(f, sink, at, bytes, false);
        return;
    }
    long end = format_tell(f) + bytes;
    if (!sink_passing(sink)) {
        int32_t placed = read_pcm_frames(f, layout, uint64_t(count) * layout.group, sink, at);
        if (placed < count && !sink.add)
            std::memset(sink.dest + at + placed, 128, size_t(count - placed));
    }
    format_seek(f, end);  // past a part frame or group at the block's end
}

bool voice_probe(FormatFile &f)
{
    uint8_t head[VOICE_SIGNATURE_SIZE];
    return format_head(f, head, sizeof head) && std::memcmp(head, VOICE_SIGNATURE, VOICE_SIGNATURE_SIZE) == 0;
}

int voice_read(FormatFile &f, SampleSink &sink)
{
    uint8_t header[HEADER_BYTES];
    format_seek(f, 0);
    if (format_read(f, header, sizeof header) != long(sizeof header))
        return ERR_READ;
    uint16_t version = le16(header + 22);
    if (le16(header + 24) != uint16_t(~version + 0x1234))
        return ERR_FORMAT;
    // The offset field is a signed word; a negative one would seek before
    // the start of the file.
    uint16_t first_block = le16(header + 20);
    if (first_block >= 0x8000)
        return ERR_FORMAT;
    format_seek(f, first_block);

    int32_t loaded = 0;
    uint32_t rate = 0;
    bool terminated = false;
    // A continuation block's samples are in the form of the sound block
    // before it.
    PcmLayout layout = PLAIN;
    for (;;) {
        uint8_t type;
        if (format_read(f, &type, 1) != 1)
            break;
        if (type == 0) {
            terminated = true;
            break;
        }
        uint8_t len[3];
        if (format_read(f, len, 3) != 3)
            return ERR_READ;
        if (type == 8 || type > 9)
            return ERR_FORMAT;
        int32_t length = int32_t(le24(len));
        int32_t bytes = -1;  // sample bytes this block carries, -1: none
        switch (type) {
        case 1: {
            if (length < 2)
                return ERR_FORMAT;
            uint8_t tc_pack[2];  // time constant, packing (ignored: taken as 8-bit)
            if (format_read(f, tc_pack, 2) != 2)
                return ERR_READ;
            if (rate == 0) {
                rate = uint32_t(1000000 / (256 - tc_pack[0]));
                // Above 240 the rate no longer fits a 16-bit word.
                if (rate > 65535)
                    return ERR_FORMAT;
            }
            layout = PLAIN;
            bytes = length - 2;
            break;
        }
        case 2: bytes = length; break;
        case 3: format_skip(f, 3); break;       // silence: not generated
        case 4: format_skip(f, 2); break;       // marker
        case 5: format_skip(f, length); break;  // text
        case 6: format_skip(f, 2); break;       // repeat start: repeats not performed
        case 7: break;                          // repeat end
        case 9: {
            if (length < SOUND_FORMAT_BYTES)
                return ERR_FORMAT;
            uint8_t format[SOUND_FORMAT_BYTES];
            if (format_read(f, format, sizeof format) != long(sizeof format))
                return ERR_READ;
            uint32_t block_rate;
            if (!sound_format(format, layout, block_rate))
                return ERR_FORMAT;
            if (rate == 0)
                rate = block_rate;
            bytes = length - SOUND_FORMAT_BYTES;
            if (layout.sample_bytes == 2 && runs_to_terminator(f, bytes))
                bytes += SOX_SHORTFALL;
            break;
        }
        }
        if (bytes >= 0) {
            int32_t count = bytes / int32_t(layout.channels * layout.sample_bytes * layout.group);
            if (int64_t(loaded) + count > sink.space)
                return block_in_file(f, bytes) ? ERR_MEMORY : ERR_FORMAT;
            read_block_samples(f, sink, bytes, layout, count, loaded);
            loaded += count;
        }
    }
    sink_done(sink, loaded, rate);
    // A file that ends without its terminator keeps what was read.
    return terminated ? 0 : ERR_FORMAT;
}

bool write_block_head(FormatWriter &w, uint8_t type, int32_t length)
{
    uint8_t head[4] = {type};
    put_le24(head + 1, uint32_t(length));
    return format_write(w, head, sizeof head);
}

// The header, the first block's head and its parameters; in_block: how many
// samples that block holds.
bool write_first_block(FormatWriter &w, int32_t count, uint16_t rate, int32_t &in_block)
{
    bool extended = rate > MAX_TIME_CONSTANT_RATE;
    uint8_t header[HEADER_BYTES];
    std::memcpy(header, VOICE_SIGNATURE, VOICE_SIGNATURE_SIZE);
    header[20] = 0x1A;
    header[21] = 0x00;                              // offset of the first block
    uint16_t version = extended ? 0x0114 : 0x010A;  // 1.20 knows type 9 blocks
    uint16_t check = uint16_t(~version + 0x1234);
    put_le16(header + 22, version);
    put_le16(header + 24, check);
    if (!format_write(w, header, sizeof header))
        return false;
    if (!extended) {
        uint32_t r = rate < 4000 ? 4000 : rate;
        uint8_t parameters[2] = {uint8_t(256 - 1000000 / r), 0};  // time constant, 8-bit unpacked
        in_block = count < MAX_BLOCK - 2 ? count : MAX_BLOCK - 2;
        return write_block_head(w, 1, in_block + 2) && format_write(w, parameters, sizeof parameters);
    }
    // Rate, 8 bits, 1 channel, codec 0 (unsigned PCM), 4 bytes reserved.
    uint8_t format[12] = {0, 0, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0};
    put_le16(format, rate);
    in_block = count < MAX_BLOCK - 12 ? count : MAX_BLOCK - 12;
    return write_block_head(w, 9, in_block + 12) && format_write(w, format, sizeof format);
}

bool voice_write(FormatWriter &w, const uint8_t *samples, int32_t count, uint16_t rate)
{
    int32_t in_block;
    if (!write_first_block(w, count, rate, in_block) || !format_write(w, samples, in_block))
        return false;
    // What is left follows in continuation blocks, in the first block's form.
    for (int32_t done = in_block; done < count; done += in_block) {
        in_block = count - done < MAX_BLOCK ? count - done : MAX_BLOCK;
        if (!write_block_head(w, 2, in_block) || !format_write(w, samples + done, in_block))
            return false;
    }
    // The terminator only after every sample got there.
    uint8_t terminator = 0;
    return format_write(w, &terminator, 1);
}

}  // namespace

const SoundFormat VOICE_FORMAT = {"Creative Voice", voice_probe, voice_read, voice_write};
