// The mixer: every sound-making device stamps its output changes in virtual
// time; rendering turns them into 48 kHz frames on an exact grid (frame f
// lies at clock f * 1193180 / 48000, computed in integers, so nothing drifts).
//
// A DAC holds its level; each frame takes the level in force at its own time,
// unfiltered, so 8-bit samples come out exactly. The PC speaker is a 1-bit
// output switched at clock precision: each frame gets the fraction of its time
// the output was high, then a low-pass removes the PWM carrier and a leaky DC
// blocker stands for the cone, which cannot hold a constant displacement.
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/audio/audio_host.h"

namespace {

using u128 = unsigned __int128;

constexpr int MAX_SOURCES = 16;
constexpr int CHUNK = 512;                 // frames rendered per pass
constexpr double SPEAKER_GAIN = 20000.0;   // a fully-on step, before the DC blocker
constexpr double DC_LEAK = 0.999;          // DC blocker pole: about 8 Hz
// After this many frames without an edge the speaker's filters have settled
// (0.999^48000 is e^-48): it rests and costs nothing until the next edge.
constexpr uint32_t SETTLE_FRAMES = MIX_RATE;

// A second-order section, transposed direct form II.
struct Biquad {
    double b0, b1, b2, a1, a2;
};
struct BiquadState {
    double z1 = 0, z2 = 0;
};

// Fourth-order Butterworth low-pass at 7 kHz: flat through the speech and
// music band, about 30 dB down at the 16 kHz carrier of typical PWM output.
struct SpeakerFilter {
    Biquad stage[2];
};

const SpeakerFilter &speaker_filter()
{
    static const SpeakerFilter f = [] {
        SpeakerFilter r;
        const double q[2] = {0.54119610, 1.30656296};
        double w = 2 * M_PI * 7000.0 / MIX_RATE;
        for (int i = 0; i < 2; i++) {
            double alpha = std::sin(w) / (2 * q[i]);
            double c = std::cos(w);
            double a0 = 1 + alpha;
            r.stage[i] = {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0,
                          -2 * c / a0, (1 - alpha) / a0};
        }
        return r;
    }();
    return f;
}

struct Change {
    vclock when;
    int level;
};

struct Source {
    MixKind kind = MIX_DAC;
    int level = 0;                 // in force at the render point
    std::vector<Change> queue;     // pending changes, in time order
    size_t head = 0;               // first pending entry of queue
    // Speaker only.
    BiquadState lp[2];
    double dc_x = 0, dc_y = 0;
    uint32_t quiet = 0;            // frames since the last edge
    bool resting = true;           // settled: outputs 0 until the next edge
};

Source sources[MAX_SOURCES];
int source_count;
uint64_t frames_rendered;

// The first frame whose time is at or after clock c.
uint64_t first_frame_at(vclock c)
{
    return uint64_t((u128(c) * MIX_RATE + PIT_HZ - 1) / PIT_HZ);
}

// The frame whose span holds clock c.
uint64_t frame_holding(vclock c)
{
    return uint64_t(u128(c) * MIX_RATE / PIT_HZ);
}

// Filter states as they stand after a long constant input: the low-pass
// passes the level, the DC blocker outputs nothing.
void speaker_settle(Source &s)
{
    const SpeakerFilter &f = speaker_filter();
    double x = s.level;
    for (int i = 0; i < 2; i++) {
        s.lp[i].z1 = x * (1 - f.stage[i].b0);
        s.lp[i].z2 = x * (f.stage[i].b2 - f.stage[i].a2);
    }
    s.dc_x = x;
    s.dc_y = 0;
    s.resting = true;
}

void render_dac(Source &s, uint64_t f0, int n, int32_t *acc)
{
    uint64_t f = f0, end = f0 + n;
    while (f < end) {
        uint64_t next = end;
        if (s.head < s.queue.size()) {
            uint64_t at = first_frame_at(s.queue[s.head].when);
            if (at <= f) {
                s.level = s.queue[s.head++].level;
                continue;
            }
            if (at < end)
                next = at;
        }
        int32_t v = (s.level - 128) * 256;
        if (v != 0)
            for (uint64_t i = f; i < next; i++)
                acc[i - f0] += v;
        f = next;
    }
}

void render_speaker(Source &s, uint64_t f0, int n, int32_t *acc)
{
    const SpeakerFilter &flt = speaker_filter();
    uint64_t end = f0 + n;
    for (uint64_t f = f0; f < end; f++) {
        if (s.resting) {
            // Settled output is silence: skip straight to the next edge.
            if (s.head >= s.queue.size())
                return;
            uint64_t at = frame_holding(s.queue[s.head].when);
            if (at >= end)
                return;
            if (at > f)
                f = at;
            s.resting = false;
            s.quiet = 0;
        }
        // Time the output was high within the frame, in 1/48000 clock units.
        u128 u0 = u128(f) * PIT_HZ, u1 = u0 + PIT_HZ, cur = u0;
        uint64_t high = 0;
        bool edges = false;
        while (s.head < s.queue.size()) {
            u128 e = u128(s.queue[s.head].when) * MIX_RATE;
            if (e >= u1)
                break;
            if (e < cur)
                e = cur;   // stamped late: it takes effect now
            if (s.level)
                high += uint64_t(e - cur);
            cur = e;
            s.level = s.queue[s.head++].level;
            edges = true;
        }
        if (s.level)
            high += uint64_t(u1 - cur);

        double x = double(high) / PIT_HZ;
        for (int i = 0; i < 2; i++) {
            const Biquad &b = flt.stage[i];
            BiquadState &z = s.lp[i];
            double y = b.b0 * x + z.z1;
            z.z1 = b.b1 * x - b.a1 * y + z.z2;
            z.z2 = b.b2 * x - b.a2 * y;
            x = y;
        }
        s.dc_y = x - s.dc_x + DC_LEAK * s.dc_y;
        s.dc_x = x;
        acc[f - f0] += int32_t(std::lrint(s.dc_y * SPEAKER_GAIN));

        s.quiet = edges ? 0 : s.quiet + 1;
        if (s.quiet >= SETTLE_FRAMES)
            speaker_settle(s);
    }
}

// Drops the consumed part of a queue now and then, so it stays small.
void compact(Source &s)
{
    if (s.head == s.queue.size()) {
        s.queue.clear();
        s.head = 0;
    } else if (s.head >= 1024) {
        s.queue.erase(s.queue.begin(), s.queue.begin() + long(s.head));
        s.head = 0;
    }
}

}  // namespace

int mix_source_new(MixKind kind)
{
    if (source_count == MAX_SOURCES)
        return -1;
    Source &s = sources[source_count];
    s = Source();
    s.kind = kind;
    s.level = kind == MIX_DAC ? 128 : 0;
    if (kind == MIX_SPEAKER)
        speaker_settle(s);
    return source_count++;
}

void mix_level(int source, vclock when, int level)
{
    if (source < 0 || source >= source_count)
        return;
    Source &s = sources[source];
    if (s.kind == MIX_SPEAKER)
        level = level != 0;
    else
        level = level < 0 ? 0 : level > 255 ? 255 : level;
    if (s.head < s.queue.size()) {
        Change &last = s.queue.back();
        if (when < last.when) {
            // Stamped out of order: into its place among the pending ones.
            auto at = std::upper_bound(s.queue.begin() + long(s.head), s.queue.end(), when,
                                       [](vclock w, const Change &c) { return w < c.when; });
            if (at != s.queue.begin() + long(s.head) && (at - 1)->when == when)
                (at - 1)->level = level;
            else
                s.queue.insert(at, {when, level});
            return;
        }
        if (when == last.when) {
            last.level = level;   // same instant: the newest level wins
            return;
        }
        if (last.level == level)
            return;
    } else if (s.level == level) {
        return;
    }
    s.queue.push_back({when, level});
}

void mix_render_to(vclock t)
{
    uint64_t target = frame_holding(t);
    int32_t acc[CHUNK];
    int16_t out[CHUNK];
    while (frames_rendered < target) {
        int n = target - frames_rendered < CHUNK ? int(target - frames_rendered) : CHUNK;
        for (int i = 0; i < n; i++)
            acc[i] = 0;
        for (int k = 0; k < source_count; k++) {
            Source &s = sources[k];
            if (s.kind == MIX_DAC)
                render_dac(s, frames_rendered, n, acc);
            else
                render_speaker(s, frames_rendered, n, acc);
            compact(s);
        }
        for (int i = 0; i < n; i++)
            out[i] = int16_t(acc[i] > 32767 ? 32767 : acc[i] < -32768 ? -32768 : acc[i]);
        audio_host_push(out, size_t(n));
        frames_rendered += uint64_t(n);
    }
}

uint64_t mix_frames_rendered() { return frames_rendered; }

void mix_reset()
{
    for (int k = 0; k < source_count; k++)
        sources[k] = Source();
    source_count = 0;
    frames_rendered = 0;
}

uint8_t capture_sample_at(vclock t)
{
    return audio_host_capture(t);
}
