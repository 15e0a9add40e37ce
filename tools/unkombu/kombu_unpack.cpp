// The chunk loop of the unpacker. Codes are decoded in runs that end at the
// chunk's end, at the sample count and when the output block is full, so the
// inner loop stays plain; the progress lines (every 2048 samples) the run
// passed follow it.
#include "tools/unkombu/kombu_unpack.h"
#include "tools/unkombu/kombu_groups.h"
#include "tools/common/fd_io.h"
#include "platform/bytes/byte_order.h"

#include <algorithm>
#include <cstring>

static constexpr uint32_t PROGRESS_EVERY = 2048;

// Writes v right-aligned in a field of `width` characters ending at `end`
// (wider when it needs more digits); returns where it begins.
static char *right_aligned(char *end, uint32_t v, int width)
{
    char *p = end;
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (end - p < width)
        *--p = ' ';
    return p;
}

// "Working: %3d%%  Bytes: %7ld\r" without printf's parsing of the format:
// at one line per 2048 samples that was a sixth of the program's own work.
static void print_progress(FILE *progress, uint32_t percent, uint32_t bytes)
{
    char line[48];
    char *end = line + sizeof line;
    *--end = '\r';
    char *p = right_aligned(end, bytes, 7);
    static const char MIDDLE[] = "%  Bytes: ";
    p -= sizeof MIDDLE - 1;
    memcpy(p, MIDDLE, sizeof MIDDLE - 1);
    p = right_aligned(p, percent, 3);
    static const char START[] = "Working: ";
    p -= sizeof START - 1;
    memcpy(p, START, sizeof START - 1);
    fwrite(p, 1, static_cast<size_t>(line + sizeof line - p), progress);
}

// Decodes codes first .. first + n - 1 of a chunk. Eight codes of MODE bits
// fill exactly MODE bytes, so the middle of a run goes eight codes at a time,
// in vector registers where the processor has them, else with fixed shifts;
// the ends go code by code. The chunk is followed by at
// least KOMBU_PACKED_PAD zero bytes, so no load reaches past the packed buffer.
template <int MODE>
static int decode_codes(const uint8_t *chunk, uint32_t first, uint32_t n, const int16_t *deltas, int running,
                        uint8_t *out)
{
    constexpr unsigned MASK = (1u << MODE) - 1;
    uint32_t k = first;
    const uint32_t end = first + n;
    for (; k < end && k % 8 != 0; ++k) {
        uint32_t bit = k * MODE;
        unsigned word = le16(chunk + (bit >> 3));
        running = kombu_add_delta(running, deltas[(word >> (bit & 7)) & MASK]);
        *out++ = static_cast<uint8_t>(running);
    }
    if (kombu_groups_available()) {
        uint32_t groups = (end - k) / 8;
        running = kombu_decode_groups(chunk, k / 8, groups, MODE, deltas, running, out);
        k += groups * 8;
        out += groups * 8;
    }
    for (; k + 8 <= end; k += 8, out += 8) {
        uint64_t bits;
        memcpy(&bits, chunk + k / 8 * MODE, sizeof bits);
        for (int j = 0; j < 8; ++j) {
            running = kombu_add_delta(running, deltas[(bits >> (j * MODE)) & MASK]);
            out[j] = static_cast<uint8_t>(running);
        }
    }
    for (; k < end; ++k) {
        uint32_t bit = k * MODE;
        unsigned word = le16(chunk + (bit >> 3));
        running = kombu_add_delta(running, deltas[(word >> (bit & 7)) & MASK]);
        *out++ = static_cast<uint8_t>(running);
    }
    return running;
}

static int decode_run(const uint8_t *chunk, uint32_t first, uint32_t n, int mode, const int16_t *deltas,
                      int running, uint8_t *out)
{
    return kombu_with_mode(mode, [&](auto width) {
        return decode_codes<decltype(width)::value>(chunk, first, n, deltas, running, out);
    });
}

UnpackStatus kombu_unpack(int in, int out, const KombuHeader *header, uint8_t *packed, uint8_t *samples,
                          FILE *progress, uint32_t *produced)
{
    const int mode = header->mode;
    const uint32_t count = header->count;
    const size_t chunk_bytes = static_cast<size_t>(KOMBU_CHUNK_UNIT) * static_cast<size_t>(mode);
    int16_t deltas[128] = {};
    if (kombu_mode_known(mode))
        for (unsigned code = 0; code < (1u << mode); ++code)
            deltas[code] = decode_delta(code, mode);

    *produced = 0;
    if (read_full(in, samples, 1) != 1)
        return UNPACK_NO_FIRST_SAMPLE;
    int running = samples[0];
    uint32_t fill = 1;
    UnpackStatus status = UNPACK_DONE;
    for (;;) {
        long got = read_full(in, packed, chunk_bytes);
        if (got < 0)
            status = UNPACK_READ_FAILED;
        if (got <= 0)
            break;
        memset(packed + got, 0, chunk_bytes + KOMBU_PACKED_PAD - static_cast<size_t>(got));
        // A code is decoded when its first bit lies within the bytes read.
        const uint32_t codes = mode ? static_cast<uint32_t>((got * 8 + mode - 1) / mode) : 0;
        uint32_t next = 0;
        while (next < codes && *produced < count) {
            if (!kombu_mode_known(mode))
                return UNPACK_MODE_UNKNOWN;
            uint32_t run = std::min(codes - next, count - *produced);
            run = std::min(run, UNPACK_BLOCK - fill);
            running = decode_run(packed, next, run, mode, deltas, running, samples + fill);
            next += run;
            fill += run;
            const uint32_t before = *produced;
            *produced += run;
            // The lines of every multiple of PROGRESS_EVERY the run passed,
            // before the block they belong to is written.
            for (uint64_t at = (before / PROGRESS_EVERY + 1) * uint64_t{PROGRESS_EVERY};
                 progress && at <= *produced; at += PROGRESS_EVERY)
                print_progress(progress, static_cast<uint32_t>(at * 100 / count), static_cast<uint32_t>(at));
            if (fill == UNPACK_BLOCK) {
                if (!write_all(out, samples, fill))
                    return UNPACK_WRITE_FAILED;
                fill = 0;
            }
        }
    }
    if (fill > 0 && !write_all(out, samples, fill))
        return UNPACK_WRITE_FAILED;
    return status;
}
