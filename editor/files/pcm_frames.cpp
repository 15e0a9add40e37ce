#include "editor/files/pcm_frames.h"

#include <cstring>

#include "editor/editing_state.h"
#include "editor/files/sound_file_load.h"
#include "platform/audio/wav_codec.h"
#include "platform/dos/dos.h"

namespace {

constexpr uint32_t MAX_RATE = 65535;   // file_rate is a word

// A frame of a WAV file is at most 65535 bytes (the block alignment is a
// word), one of a voice file 255 channels of 4 bytes: one always fits.
uint8_t raw[65536];
int32_t decoded[sizeof raw];
uint8_t out[sizeof raw];

// The mean of a group of samples (every channel of group frames, which lie
// one after another) rounded to the nearest unsigned 8-bit value, halves
// upward, and clipped. The divisor is a power of two apart from an odd
// factor of the channel count, so only odd channel counts divide.
struct Mean {
    uint32_t count;     // samples in a group
    int64_t half;       // count * 32768: the rounding
    uint32_t shift;     // log2 of the power-of-two part of count * 65536
    int64_t odd;        // the rest of count
    int64_t sum = 0;    // of the group begun in an earlier block
    uint32_t have = 0;  // samples in that sum

    explicit Mean(uint32_t samples) : count(samples), half(int64_t(samples) * 32768), shift(16)
    {
        while ((samples & 1) == 0) {
            samples >>= 1;
            ++shift;
        }
        odd = samples;
    }
    uint8_t of(int64_t group_sum) const
    {
        // Floor divisions: by a power of two, then by the odd rest.
        int64_t q = (group_sum + half) >> shift;
        if (odd > 1)
            q = q >= 0 ? q / odd : -((-q + odd - 1) / odd);
        q += 128;
        return uint8_t(q < 0 ? 0 : q > 255 ? 255 : q);
    }
};

// One sample per sample: the plain loop the compiler vectorises.
void each_to_u8(const int32_t *s, size_t n, uint8_t *to)
{
    for (size_t i = 0; i < n; ++i) {
        int32_t q = ((s[i] + 32768) >> 16) + 128;
        to[i] = uint8_t(q < 0 ? 0 : q > 255 ? 255 : q);
    }
}

// The groups completed by n more samples, written to `to`; returns their count.
size_t groups_to_u8(Mean &m, const int32_t *s, size_t n, uint8_t *to)
{
    size_t made = 0, i = 0;
    if (m.have > 0) {
        for (; i < n && m.have < m.count; ++i, ++m.have)
            m.sum += s[i];
        if (m.have < m.count)
            return 0;
        to[made++] = m.of(m.sum);
        m.sum = 0;
        m.have = 0;
    }
    if (m.count == 1) {
        each_to_u8(s + i, n - i, to + made);
        return made + n - i;
    }
    for (; n - i >= m.count; i += m.count) {
        int64_t sum = 0;
        for (uint32_t k = 0; k < m.count; ++k)
            sum += s[i + k];
        to[made++] = m.of(sum);
    }
    for (; i < n; ++i, ++m.have)
        m.sum += s[i];
    return made;
}

void place(const uint8_t *src, long n, uint8_t *dest)
{
    if (mix_mode)
        mix_samples(src, n, dest);
    else
        std::memcpy(dest, src, size_t(n));
}

}  // namespace

uint32_t pcm_rate_group(uint32_t &rate)
{
    // Each halving of the rate averages pairs of frames, which together is
    // the mean of every group of 2^n.
    uint32_t group = 1;
    while (rate > MAX_RATE) {
        rate /= 2;
        group *= 2;
    }
    return group;
}

int32_t read_pcm_frames(int handle, const PcmLayout &layout, uint64_t frames, uint8_t *dest)
{
    uint32_t frame_bytes = layout.channels * layout.sample_bytes;
    Mean mean(layout.channels * layout.group);
    int32_t placed = 0;
    while (frames > 0) {
        uint64_t want = sizeof raw / frame_bytes;
        if (want > frames)
            want = frames;
        long got = dos_read(handle, raw, long(want * frame_bytes));
        if (got <= 0)
            break;
        uint64_t whole = uint64_t(got) / frame_bytes;
        wav_decode_samples(raw, size_t(whole * layout.channels), layout.sample_bytes,
                           layout.is_float, decoded);
        size_t made = groups_to_u8(mean, decoded, size_t(whole * layout.channels), out);
        place(out, long(made), dest + placed);
        placed += int32_t(made);
        frames -= whole;
        if (got < long(want * frame_bytes))   // a short read ends quietly
            break;
    }
    return placed;
}
