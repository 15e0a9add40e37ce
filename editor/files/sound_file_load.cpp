#include "editor/files/sound_file_load.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

#include "editor/editing_state.h"
#include "editor/files/pcm_frames.h"
#include "editor/files/sndfile_bridge.h"
#include "platform/bios/bios.h"
#include "platform/bytes/byte_order.h"
#include "platform/dos/dos.h"
#include "platform/core/memory.h"

namespace {

constexpr int32_t READ_PIECE = 1 << 20;  // straight into the destination
constexpr int32_t MIX_PIECE = 1 << 18;   // into mix_piece when mixing
constexpr int MIX_RUN = 32;
// Up to here a sample's scaled value plus the destination fits 16 bits:
// 250 x 128 + 126 + 255 < 32768.
constexpr int32_t MIX_FAST_LIMIT = 25000;

// A file being mixed is read through here piece by piece; a piece this size
// stays in the processor's cache until it is added.
uint8_t mix_piece[MIX_PIECE];

void skip(int handle, long bytes) { dos_lseek(handle, bytes, 1); }

// Set when a reader got to its end and placed loaded_length for this load;
// only then may the silence after the sound be written, since a stale
// loaded_length could point anywhere.
bool load_finished;
// Set while a reader goes over a file to be mixed without its samples:
// read_samples seeks past them.
bool passing_over_samples;

// Sound-data samples as the editor holds them: 8-bit unsigned mono.
constexpr PcmLayout PLAIN = {1, 1, false, 1};

// A type 9 sound block's format: 32-bit rate, bits, channels, 16-bit
// codec, 4 reserved bytes.
constexpr int32_t SOUND_FORMAT_BYTES = 12;
constexpr uint16_t CODEC_PCM_U8 = 0;
constexpr uint16_t CODEC_PCM_S16 = 4;

// The layout and rate (at most a word) of a type 9 block; false for a form
// the editor cannot read.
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

bool runs_to_terminator(int handle, int32_t bytes)
{
    long here = dos_lseek(handle, 0, 1);
    if (here + bytes + SOX_SHORTFALL + 1 != dos_filelength(handle))
        return false;
    uint8_t tail[SOX_SHORTFALL + 1];
    dos_lseek(handle, here + bytes, 0);
    bool read = dos_read(handle, tail, sizeof tail) == long(sizeof tail);
    dos_lseek(handle, here, 0);
    if (!read || tail[SOX_SHORTFALL] != 0)
        return false;
    bool block_type = (tail[0] >= 1 && tail[0] <= 7) || tail[0] == 9;
    return !(block_type && tail[1] == 4 && tail[2] == 0 && tail[3] == 0);
}

// A block that does not fit is too large when the file holds it, and
// corrupted when it claims more than there is.
bool block_in_file(int handle, int32_t bytes)
{
    return dos_lseek(handle, 0, 1) + bytes <= dos_filelength(handle);
}

// A sound block's bytes as count samples at dest. The editor's own form
// goes straight through read_samples; any other is converted, and what a
// cut file does not hold is silence there as well.
void read_block_samples(int handle, int32_t bytes, const PcmLayout &layout, int32_t count, uint8_t *dest)
{
    if (layout.channels == 1 && layout.sample_bytes == 1 && layout.group == 1) {
        read_samples(handle, bytes, dest, false);
        return;
    }
    long end = dos_lseek(handle, 0, 1) + bytes;
    if (!passing_over_samples) {
        int32_t placed = read_pcm_frames(handle, layout, uint64_t(count) * layout.group, dest);
        if (placed < count && !mix_mode)
            std::memset(dest + placed, 128, size_t(count - placed));
    }
    dos_lseek(handle, end, 0);  // past a part frame or group at the block's end
}

bool is_wav(const uint8_t *head)
{
    return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

bool is_voice(const uint8_t *head) { return std::memcmp(head, VOICE_SIGNATURE, VOICE_SIGNATURE_SIZE) == 0; }

bool is_8svx(const uint8_t *head)
{
    return std::memcmp(head, "FORM", 4) == 0 && std::memcmp(head + 8, "8SVX", 4) == 0;
}

using Reader = int (*)(int handle, int32_t space, uint8_t *dest);

// Voice and IFF files can be refused after their first samples. When mixing,
// the reader first goes over the whole file without them, so that a refused
// file mixes nothing; samples added cannot be taken back. So it does when
// check_first asks, for a file that may not fit.
int run_reader(Reader reader, int handle, int32_t space, uint8_t *dest, bool check_first = false)
{
    if (mix_mode || check_first) {
        passing_over_samples = true;
        int result = reader(handle, space, dest);
        passing_over_samples = false;
        if (result != 0)
            return result;
    }
    return reader(handle, space, dest);
}

}  // namespace

void finish_load(int32_t loaded, uint32_t rate)
{
    loaded_length = loaded > 0 ? loaded : 1;
    if (rate >= 1000)
        file_rate = uint16_t(rate);
    load_finished = true;
}

int open_sound_file(const char *path, long &size)
{
    file_rate = 0;
    if (check_floppy_drive(path))
        return -ERR_FLOPPY;
    if (is_device_name(path))
        return -ERR_OPEN;
    int handle = dos_open(path, DOS_READ);
    if (handle < 0)
        return -ERR_OPEN;
    size = dos_filelength(handle);
    if (size < 0) {
        dos_close(handle);
        return -ERR_READ;
    }
    return handle;
}

namespace {

// After the formats known by their first bytes: what libsndfile knows by
// its header, decoded, which tests the space by the samples it gives; then
// IFF forms other than 8SVX, refused; then raw bytes.
int read_other_file(int handle, long size, int32_t space, uint8_t *dest, const uint8_t *head)
{
    if (!is_8svx(head)) {
        int result = read_sndfile_file(handle, space, dest);
        if (result != SNDFILE_UNKNOWN)
            return result;
    }
    if (size > space)
        return ERR_MEMORY;
    if (std::memcmp(head, "FORM", 4) == 0)
        return run_reader(read_iff_file, handle, space, dest);
    dos_lseek(handle, 0, 0);
    read_samples(handle, int32_t(size), dest, false);
    loaded_length = int32_t(size);
    load_finished = true;
    return 0;
}

}  // namespace

int read_sound_file(int handle, long size, int32_t space, uint8_t *dest)
{
    // The format test reads into bytes of its own, so that a file refused
    // by its header leaves the destination as it was.
    uint8_t head[VOICE_SIGNATURE_SIZE];
    int result;
    load_finished = false;
    dos_lseek(handle, 0, 0);
    if (dos_read(handle, head, sizeof head) != long(sizeof head))
        result = ERR_READ;
    // A WAV file's samples shrink to bytes, so its own reader tests the space.
    else if (is_wav(head))
        result = read_wav_file(handle, size, space, dest);
    // So do a voice file's, and its headers count for nothing: a sound saved
    // from a full buffer opens again. One larger than the space is gone over
    // first, so that a refusal changes nothing.
    else if (is_voice(head))
        result = run_reader(read_voice_file, handle, space, dest, size > space);
    else
        result = read_other_file(handle, size, space, dest, head);
    // loaded_length <= space here, and the buffer keeps a reserve after
    // every space it hands out, so the silence stays inside it.
    if (load_finished && !mix_mode)
        std::memset(dest + loaded_length, 128, LOAD_SILENCE);
    return result;
}

int load_sound_file(const char *path, int32_t space, uint8_t *dest)
{
    long size;
    int handle = open_sound_file(path, size);
    if (handle < 0)
        return -handle;
    int result = read_sound_file(handle, size, space, dest);
    dos_close(handle);
    return result;
}

int32_t most_samples(int handle, long size, int32_t space)
{
    uint8_t head[VOICE_SIGNATURE_SIZE];
    dos_lseek(handle, 0, 0);
    bool own_format = dos_read(handle, head, sizeof head) != long(sizeof head) || is_wav(head) ||
                      is_voice(head) || is_8svx(head);
    if (!own_format) {
        // A file of no samples loads as one, as any other reader's does.
        int64_t samples = sndfile_samples(handle, space);
        if (samples >= 0)
            return int32_t(samples < 1 ? std::min(space, int32_t(1)) : samples);
    }
    return size < space ? int32_t(size) : space;
}

int read_voice_file(int handle, int32_t space, uint8_t *dest)
{
    uint8_t header[26];
    dos_lseek(handle, 0, 0);
    if (dos_read(handle, header, sizeof header) != long(sizeof header))
        return ERR_READ;
    uint16_t version = le16(header + 22);
    if (le16(header + 24) != uint16_t(~version + 0x1234))
        return ERR_FORMAT;
    // The offset field is a signed word; a negative one would seek before
    // the start of the file.
    uint16_t first_block = le16(header + 20);
    if (first_block >= 0x8000)
        return ERR_FORMAT;
    dos_lseek(handle, first_block, 0);

    int32_t loaded = 0;
    uint32_t rate = 0;
    bool terminated = false;
    // A continuation block's samples are in the form of the sound block
    // before it.
    PcmLayout layout = PLAIN;
    for (;;) {
        uint8_t type;
        if (dos_read(handle, &type, 1) != 1)
            break;
        if (type == 0) {
            terminated = true;
            break;
        }
        uint8_t len[3];
        if (dos_read(handle, len, 3) != 3)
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
            if (dos_read(handle, tc_pack, 2) != 2)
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
        case 3: skip(handle, 3); break;       // silence: not generated
        case 4: skip(handle, 2); break;       // marker
        case 5: skip(handle, length); break;  // text
        case 6: skip(handle, 2); break;       // repeat start: repeats not performed
        case 7: break;                        // repeat end
        case 9: {
            if (length < SOUND_FORMAT_BYTES)
                return ERR_FORMAT;
            uint8_t format[SOUND_FORMAT_BYTES];
            if (dos_read(handle, format, sizeof format) != long(sizeof format))
                return ERR_READ;
            uint32_t block_rate;
            if (!sound_format(format, layout, block_rate))
                return ERR_FORMAT;
            if (rate == 0)
                rate = block_rate;
            bytes = length - SOUND_FORMAT_BYTES;
            if (layout.sample_bytes == 2 && runs_to_terminator(handle, bytes))
                bytes += SOX_SHORTFALL;
            break;
        }
        }
        if (bytes >= 0) {
            int32_t count = bytes / int32_t(layout.channels * layout.sample_bytes * layout.group);
            if (int64_t(loaded) + count > space)
                return block_in_file(handle, bytes) ? ERR_MEMORY : ERR_FORMAT;
            read_block_samples(handle, bytes, layout, count, dest + loaded);
            loaded += count;
        }
    }
    finish_load(loaded, rate);
    // A file that ends without its terminator keeps what was read.
    return terminated ? 0 : ERR_FORMAT;
}

int read_iff_file(int handle, int32_t space, uint8_t *dest)
{
    uint8_t form[8];
    dos_lseek(handle, 4, 0);
    if (dos_read(handle, form, sizeof form) != long(sizeof form))
        return ERR_READ;
    uint32_t form_size = be32(form);
    if (int64_t(form_size) > space)
        return ERR_FORMAT;
    if (std::memcmp(form + 4, "8SVX", 4) != 0)
        return ERR_FORMAT;

    int32_t loaded = 0;
    uint32_t rate = 0;
    uint8_t chunk[8];
    while (dos_read(handle, chunk, 4) == 4) {
        if (dos_read(handle, chunk + 4, 4) != 4)
            return ERR_READ;
        uint32_t size = be32(chunk + 4);
        if (std::memcmp(chunk, "VHDR", 4) == 0) {
            uint8_t vhdr[20];
            if (size < sizeof vhdr)
                return ERR_FORMAT;
            if (dos_read(handle, vhdr, sizeof vhdr) != long(sizeof vhdr))
                return ERR_READ;
            if (vhdr[15] != 0)  // compressed
                return ERR_FORMAT;
            if (rate == 0)
                rate = be16(vhdr + 12);
            skip(handle, long(size) - long(sizeof vhdr));
        } else if (std::memcmp(chunk, "BODY", 4) == 0) {
            if (int64_t(loaded) + size > space)
                return ERR_FORMAT;
            read_samples(handle, int32_t(size), dest + loaded, true);
            loaded += int32_t(size);
        } else {
            long position = dos_lseek(handle, 0, 1);
            if (int64_t(size) > int64_t(form_size) - position)
                return ERR_FORMAT;
            skip(handle, long(size));
        }
        // IFF pads a chunk of odd size to an even length.
        if (size & 1)
            skip(handle, 1);
    }
    finish_load(loaded, rate);
    return 0;
}

// Eight bytes at a time.
void flip_sign_bits(uint8_t *p, long n)
{
    long i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        w ^= 0x8080808080808080ull;
        std::memcpy(p + i, &w, sizeof w);
    }
    for (; i < n; ++i)
        p[i] ^= 0x80;
}

void read_samples(int handle, int32_t count, uint8_t *dest, bool is_signed)
{
    if (passing_over_samples) {
        skip(handle, count);
        return;
    }
    if (!mix_mode) {
        while (count > 0) {
            int32_t piece = count < READ_PIECE ? count : READ_PIECE;
            long got = dos_read(handle, dest, piece);
            if (got <= 0)
                break;
            if (is_signed)
                flip_sign_bits(dest, got);
            dest += got;
            count -= int32_t(got);
            if (got < piece)  // a short read ends the load quietly
                break;
        }
        // The length still counts what the file did not hold: silence, not
        // whatever the buffer had there.
        if (count > 0)
            std::memset(dest, 128, size_t(count));
        return;
    }
    while (count > 0) {
        int32_t piece = count < MIX_PIECE ? count : MIX_PIECE;
        long got = dos_read(handle, mix_piece, piece);
        if (got <= 0)
            break;
        if (is_signed)
            flip_sign_bits(mix_piece, got);
        mix_samples(mix_piece, got, dest);
        dest += got;
        count -= int32_t(got);
        if (got < piece)
            break;
    }
}

void mix_samples(const uint8_t *src, long n, uint8_t *dest)
{
    int32_t percent = mix_percent;
    long i = 0;
    // With percent = 100 a + b, x * percent / 100 = x * a + x * b / 100
    // (both terms truncate the same way); up to MIX_FAST_LIMIT every term and
    // the sum fit 16 bits, so the compiler adds many samples at once. Each
    // run is copied first: the compiler then knows it is not the destination.
    if (percent >= -MIX_FAST_LIMIT && percent <= MIX_FAST_LIMIT) {
        int16_t a = int16_t(percent / 100), b = int16_t(percent % 100);
        for (; i + MIX_RUN <= n; i += MIX_RUN) {
            uint8_t run[MIX_RUN];
            std::memcpy(run, src + i, MIX_RUN);
            uint8_t *d = dest + i;
            for (int j = 0; j < MIX_RUN; ++j) {
                int16_t x = int16_t(run[j] - 128);
                int16_t v = int16_t(d[j] + x * a + int16_t(x * b) / 100);
                d[j] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    for (; i < n; ++i) {
        int v = (src[i] - 128) * percent / 100 + dest[i];
        dest[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

int is_device_name(const char *path)
{
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    if (std::strcspn(name, ".") != 3)
        return 0;
    static const char *const devices[] = {"CON", "NUL", "PRN", "AUX", "COM"};
    for (const char *device : devices)
        if (strncasecmp(name, device, 3) == 0)
            return 1;
    return 0;
}

int check_floppy_drive(const char *path)
{
    uint16_t equipment = bios_equipment();
    // No diskette drive at all, or two of them: every letter stands for itself.
    if (!(equipment & 1) || (equipment & 0xC0))
        return 0;
    // One drive, which DOS lets stand for A: or B:; this byte says which now.
    int floppy_letter = peekb(0, SINGLE_DRIVE_OFF);
    if (std::isalpha(uint8_t(path[0])) && path[1] == ':') {
        int drive = std::toupper(uint8_t(path[0])) - 'A';
        if (drive > 1)
            return 0;
        return drive != floppy_letter;
    }
    int current = dos_getdisk();
    if (current > 1)
        return 0;
    return current != floppy_letter;
}
