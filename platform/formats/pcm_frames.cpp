#include "platform/formats/pcm_frames.h"

#include <bit>
#include <cstring>

#include "platform/bytes/byte_order.h"
#include "platform/formats/pcm_kernels.h"
#include "platform/formats/wav_codec.h"

namespace {

constexpr uint32_t MAX_RATE = 65535;  // a rate is a word

// A frame of a WAV file is at most 65535 bytes (the block alignment is a
// word), one of a voice file 255 channels of 4 bytes: one always fits.
uint8_t raw[65536];
uint8_t out[sizeof raw];
// Samples are decoded a few thousand at a time, which stay in the
// processor's nearest cache until they are averaged.
constexpr size_t DECODE_RUN = 2048;
int32_t decoded[DECODE_RUN];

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

// Runs of a fixed number of groups, from a copy: with a known trip count
// and no possible overlap the compiler converts many at once. Groups of up
// to 64 samples of at most twice full scale sum within 32 bits.
constexpr size_t RUN = 64;

template <uint32_t COUNT>
size_t small_groups_to_u8(const Mean &m, const int32_t *s, size_t groups, uint8_t *to)
{
    const int32_t half = int32_t(m.half);
    const uint32_t shift = m.shift;
    size_t g = 0;
    for (; g + RUN <= groups; g += RUN) {
        int32_t in[RUN * COUNT];
        uint8_t run[RUN];
        std::memcpy(in, s + g * COUNT, sizeof in);
        for (size_t j = 0; j < RUN; ++j) {
            const int32_t *p = in + j * COUNT;
            int32_t sum = half + p[0];
            if constexpr (COUNT >= 2)
                sum += p[1];
            if constexpr (COUNT == 4)
                sum += p[2] + p[3];
            int32_t q = (sum >> shift) + 128;
            run[j] = uint8_t(q < 0 ? 0 : q > 255 ? 255 : q);
        }
        std::memcpy(to + g, run, sizeof run);
    }
    for (; g < groups; ++g) {
        int64_t sum = 0;
        for (uint32_t k = 0; k < COUNT; ++k)
            sum += s[g * COUNT + k];
        to[g] = m.of(sum);
    }
    return groups;
}

size_t whole_groups_to_u8(const Mean &m, const int32_t *s, size_t groups, uint8_t *to)
{
    switch (m.odd == 1 ? m.count : 0) {
    case 1: return small_groups_to_u8<1>(m, s, groups, to);
    case 2: return small_groups_to_u8<2>(m, s, groups, to);
    case 4: return small_groups_to_u8<4>(m, s, groups, to);
    default:
        for (size_t g = 0; g < groups; ++g) {
            int64_t sum = 0;
            for (uint32_t k = 0; k < m.count; ++k)
                sum += s[g * m.count + k];
            to[g] = m.of(sum);
        }
        return groups;
    }
}

// 16-bit mono or stereo: the same rounding in 16-bit arithmetic, eight
// samples to an instruction. With s = 256a + b (b the low byte), the
// rounded s / 256 is a + (b >= 128), the rounded mean of two
// (a0 + a1 + 1 + (b0 + b1 >= 256)) >> 1.
template <uint32_t COUNT> void s16_run(const int16_t *in, uint8_t *run)
{
    for (size_t j = 0; j < RUN; ++j) {
        int16_t q;
        if constexpr (COUNT == 1) {
            q = int16_t((in[j] >> 8) + ((in[j] >> 7) & 1) + 128);
        } else {
            int16_t s0 = in[2 * j], s1 = in[2 * j + 1];
            int16_t carry = int16_t(((s0 & 0xFF) + (s1 & 0xFF)) >> 8);
            q = int16_t((((s0 >> 8) + (s1 >> 8) + 1 + carry) >> 1) + 128);
        }
        run[j] = uint8_t(q > 255 ? 255 : q);
    }
}

// 8- and 16-bit samples straight to 8 bits, skipping the 24-bit scale:
// there a group's sum is X << a (X the sum of the stored values, a = 16 or
// 8), and (X << a) + count * 32768 >> shift equals (2X + (count << (16 - a)))
// >> (shift + 1 - a). Whole groups only, a run at a time as above.
template <typename T, uint32_t COUNT>
size_t narrow_groups_to_u8(const Mean &m, const uint8_t *src, size_t groups, uint8_t *to)
{
    constexpr uint32_t a = sizeof(T) == 1 ? 16 : 8;
    constexpr int32_t zero = sizeof(T) == 1 ? 128 : 0;  // 8-bit samples are unsigned
    const int32_t bias = int32_t(COUNT << (16 - a)) - 2 * zero * int32_t(COUNT);
    const uint32_t shift = m.shift + 1 - a;
    size_t g = 0;
    for (; g < groups; g += RUN) {
        size_t k = groups - g < RUN ? groups - g : RUN;
        T in[RUN * COUNT] = {};
        uint8_t run[RUN];
        if constexpr (sizeof(T) == 1 || std::endian::native == std::endian::little) {
            std::memcpy(in, src + g * COUNT * sizeof(T), k * COUNT * sizeof(T));
        } else {
            for (size_t i = 0; i < k * COUNT; ++i)
                in[i] = T(le16(src + (g * COUNT + i) * 2));
        }
        if constexpr (sizeof(T) == 2 && COUNT <= 2) {
            if (shift == 9 + COUNT - 1) {  // no halving of the rate
                s16_run<COUNT>(in, run);
                std::memcpy(to + g, run, k);
                continue;
            }
        }
        for (size_t j = 0; j < RUN; ++j) {
            const T *p = in + j * COUNT;
            int32_t sum = p[0];
            if constexpr (COUNT >= 2)
                sum += p[1];
            if constexpr (COUNT == 4)
                sum += p[2] + p[3];
            int32_t q = ((2 * sum + bias) >> shift) + 128;
            run[j] = uint8_t(q < 0 ? 0 : q > 255 ? 255 : q);
        }
        std::memcpy(to + g, run, k);
    }
    return groups;
}

// Whole groups straight from the file's bytes when they are 8 or 16 bits
// and few; false when the layout needs the 24-bit scale.
bool narrow_to_u8(const Mean &m, uint32_t sample_bytes, const uint8_t *src, size_t groups, uint8_t *to)
{
    if (m.odd != 1 || m.count > 4 || m.count == 3 || sample_bytes > 2)
        return false;
    if (sample_bytes == 1) {
        switch (m.count) {
        case 1: narrow_groups_to_u8<uint8_t, 1>(m, src, groups, to); break;
        case 2: narrow_groups_to_u8<uint8_t, 2>(m, src, groups, to); break;
        default: narrow_groups_to_u8<uint8_t, 4>(m, src, groups, to); break;
        }
    } else {
        switch (m.count) {
        case 1: narrow_groups_to_u8<int16_t, 1>(m, src, groups, to); break;
        case 2: narrow_groups_to_u8<int16_t, 2>(m, src, groups, to); break;
        default: narrow_groups_to_u8<int16_t, 4>(m, src, groups, to); break;
        }
    }
    return true;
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
    size_t groups = (n - i) / m.count;
    made += whole_groups_to_u8(m, s + i, groups, to + made);
    for (i += groups * m.count; i < n; ++i, ++m.have)
        m.sum += s[i];
    return made;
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
    Mean mean(layout.channels * layout.group);
    mean.sum = s.sum;
    mean.have = s.have;
    size_t samples = size_t(count) * layout.channels;
    for (size_t i = 0; i < samples; i += DECODE_RUN) {
        size_t n = samples - i < DECODE_RUN ? samples - i : DECODE_RUN;
        wav_decode_samples(frames + i * layout.sample_bytes, n, layout.sample_bytes, layout.is_float,
                           decoded);
        size_t made = groups_to_u8(mean, decoded, n, out);
        sink_place(s.sink, s.at + s.placed, out, long(made));
        s.placed += int32_t(made);
    }
    s.sum = mean.sum;
    s.have = mean.have;
}

int32_t end_pcm_frames(PcmSamples &s) { return s.placed; }

int32_t read_pcm_frames(FormatFile &f, const PcmLayout &layout, uint64_t frames, SampleSink &sink, int32_t at)
{
    uint32_t frame_bytes = layout.channels * layout.sample_bytes;
    uint32_t count = layout.channels * layout.group;  // samples in a group
    // Single unsigned bytes are samples as they are.
    if (count == 1 && layout.sample_bytes == 1)
        return sink_bytes(f, sink, at, int32_t(frames), false);
    PcmSamples samples{layout, sink, at};
    // Whole groups to a read where they fit, so that the fast paths serve
    // every read but a short last one. A read of this size stays in the
    // processor's cache until it is converted.
    uint64_t per_read = sizeof raw / frame_bytes;
    if (per_read >= layout.group)
        per_read -= per_read % layout.group;
    while (frames > 0) {
        uint64_t want = per_read < frames ? per_read : frames;
        long got = format_read(f, raw, long(want * frame_bytes));
        if (got <= 0)
            break;
        uint64_t whole = uint64_t(got) / frame_bytes;
        size_t values = size_t(whole * layout.channels);
        size_t done = 0;  // groups converted here
        if (samples.have == 0 && values % count == 0) {
            // Stored samples are converted straight to their place.
            uint8_t *to = sink.add ? out : sink.dest + at + samples.placed;
            size_t groups = values / count;
            done = pcm_groups_fast(layout.sample_bytes, count, raw, size_t(got), groups, to);
            size_t group_bytes = size_t(count) * layout.sample_bytes;
            if (done < groups && narrow_to_u8(Mean(count), layout.sample_bytes, raw + done * group_bytes,
                                              groups - done, to + done))
                done = groups;
            if (sink.add)
                sink.add(out, long(done), sink.dest + at + samples.placed);
            samples.placed += int32_t(done);
        }
        uint64_t rest = whole - done * layout.group;
        if (rest > 0)
            add_pcm_frames(samples, raw + done * layout.group * frame_bytes, long(rest));
        frames -= whole;
        if (got < long(want * frame_bytes))  // a short read ends quietly
            break;
    }
    return end_pcm_frames(samples);
}
