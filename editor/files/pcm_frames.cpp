#include "editor/files/pcm_frames.h"

#include <cstring>

#include "editor/editing_state.h"
#include "editor/files/sound_file_load.h"
#include "platform/dos/dos.h"

namespace {

constexpr uint32_t MAX_RATE = 65535;   // file_rate is a word

// A frame of a WAV file is at most 65535 bytes (the block alignment is a
// word), one of a voice file 255 channels of 4 bytes: one always fits.
uint8_t raw[65536];
uint8_t out[4096];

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

void add_pcm_frames(PcmSamples &s, const uint8_t *frames, long count)
{
    const PcmLayout &layout = s.layout;
    uint32_t frame_bytes = layout.channels * layout.sample_bytes;
    int64_t per_value = int64_t(layout.channels) * layout.group;
    for (long f = 0; f < count; ++f) {
        const uint8_t *p = frames + f * frame_bytes;
        for (uint32_t c = 0; c < layout.channels; ++c, p += layout.sample_bytes)
            s.sum += sample_at(p, layout.sample_bytes, layout.is_float);
        if (++s.in_group < layout.group)
            continue;
        out[s.filled++] = to_u8(s.sum, per_value);
        s.sum = 0;
        s.in_group = 0;
        if (s.filled == long(sizeof out)) {
            place(out, s.filled, s.dest + s.placed);
            s.placed += int32_t(s.filled);
            s.filled = 0;
        }
    }
}

int32_t end_pcm_frames(PcmSamples &s)
{
    place(out, s.filled, s.dest + s.placed);
    s.placed += int32_t(s.filled);
    s.filled = 0;
    return s.placed;
}

int32_t read_pcm_frames(int handle, const PcmLayout &layout, uint64_t frames, uint8_t *dest)
{
    uint32_t frame_bytes = layout.channels * layout.sample_bytes;
    PcmSamples samples{layout, dest};
    while (frames > 0) {
        uint64_t want = sizeof raw / frame_bytes;
        if (want > frames)
            want = frames;
        long got = dos_read(handle, raw, long(want * frame_bytes));
        if (got <= 0)
            break;
        long whole = got / long(frame_bytes);
        add_pcm_frames(samples, raw, whole);
        frames -= uint64_t(whole);
        if (got < long(want * frame_bytes))   // a short read ends quietly
            break;
    }
    return end_pcm_frames(samples);
}
