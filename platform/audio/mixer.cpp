// The mixer: every sound-making device stamps its output changes in virtual
// time; rendering turns them into 48 kHz frames on an exact grid (frame f
// lies at clock f * 1193180 / 48000, computed in integers, so nothing drifts).
//
// Each output is rendered as the continuous signal it is, band-limited to
// 24 kHz (blep.h): a DAC's held levels changing at their exact clocks, the
// speaker's 1-bit output switching at its timer's clocks. A DAC has nothing
// after that: between changes its frames are exactly its 8-bit level. The
// speaker then goes through its analogue stages: a low-pass that removes
// the PWM carrier and a DC blocker standing for the cone, which cannot hold
// a constant displacement.
//
// A step reaches a few frames before its own time, so rendering stays that
// many frames behind the present; at the end of a run the output runs on
// until every output has settled.
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/audio/audio_host.h"
#include "platform/audio/blep.h"

namespace {

using u128 = unsigned __int128;

constexpr int MAX_SOURCES = 16;
constexpr int CHUNK = 512;                 // frames rendered per pass
static_assert(CHUNK + BLEP_TAPS <= BLEP_RING, "a pass must fit in the step ring");
constexpr double SPEAKER_GAIN = 20000.0;   // a fully-on step, before the DC blocker
// DC blocker pole: about 20 Hz, where a small speaker in a PC case has long
// stopped moving air; a switch of the output dies away within 90 ms. A DAC
// still holding a level when the run ends dies away the same way.
constexpr double DC_LEAK = 0.99739;
// Once its steps are done, the low-pass rings out within this many frames;
// when the DC blocker is below half a step of the output too, the speaker
// rests and costs nothing until the next edge.
constexpr uint64_t SETTLE_FRAMES = 96;
// The end of a run: the output goes on at most this long for the outputs
// to settle.
constexpr uint64_t RUN_ON_FRAMES = MIX_RATE / 10;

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
    int level = 0;                 // after the last change handed to the steps
    std::vector<Change> queue;     // pending changes, in time order
    size_t head = 0;               // first pending entry of queue
    Blep blep{};                   // the output so far; a DAC's relative to 128
    // Speaker only.
    BiquadState lp[2];
    double dc_x = 0, dc_y = 0;
    bool resting = true;           // settled: outputs 0 until the next edge
    // DAC only: at the end of a run the held level dies away.
    double fade = 1;
};

Source sources[MAX_SOURCES];
int source_count;
uint64_t frames_rendered;
bool ending;                       // the run is over: the outputs settle

// The frame whose span holds clock c.
uint64_t frame_holding(vclock c)
{
    return uint64_t(u128(c) * MIX_RATE / PIT_HZ);
}

// Clock c in 1 / BLEP_UNITS frames, to the nearest.
uint64_t step_pos(vclock c)
{
    return uint64_t((u128(c) * MIX_RATE * BLEP_UNITS + PIT_HZ / 2) / PIT_HZ);
}

// Hands the changes that reach frames before end to the steps; next is the
// first frame not rendered yet.
void take_changes(Source &s, uint64_t end, uint64_t next)
{
    while (s.head < s.queue.size()) {
        const Change &c = s.queue[s.head];
        uint64_t pos = step_pos(c.when);
        if (blep_first_frame(pos) >= int64_t(end))
            break;
        if (c.level != s.level)
            blep_step(s.blep, pos, c.level - s.level, next);
        s.level = c.level;
        s.head++;
    }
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

// A DAC's band-limited level (relative to 128) as a 16-bit frame, rounded.
int32_t dac_frame(int64_t value)
{
    return int32_t((value * MIX_DAC_STEP + (int64_t(1) << (BLEP_SHIFT - 1))) >> BLEP_SHIFT);
}

void render_dac(Source &s, uint64_t f0, int n, int32_t *acc)
{
    uint64_t end = f0 + uint64_t(n);
    take_changes(s, end, f0);
    uint64_t f = f0;
    for (; f < end && f < s.blep.busy_until; f++)
        acc[f - f0] += dac_frame(blep_take(s.blep, f));
    // Past the last step the level holds, exactly. When the run is over a
    // level still held dies away, as through the coupling capacitor of any
    // sound card's or amplifier's input, instead of stopping in a click.
    int32_t v = dac_frame(s.blep.value);
    if (v == 0)
        return;
    if (ending) {
        for (; f < end; f++) {
            s.fade *= DC_LEAK;
            acc[f - f0] += int32_t(std::lrint(v * s.fade));
        }
        return;
    }
    for (; f < end; f++)
        acc[f - f0] += v;
}

void render_speaker(Source &s, uint64_t f0, int n, int32_t *acc)
{
    const SpeakerFilter &flt = speaker_filter();
    uint64_t end = f0 + uint64_t(n);
    take_changes(s, end, f0);
    if (s.resting) {
        if (s.blep.busy_until <= f0)
            return;   // settled output is silence
        s.resting = false;
    }
    for (uint64_t f = f0; f < end; f++) {
        double x = double(blep_take(s.blep, f)) / (1 << BLEP_SHIFT);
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
        double out = s.dc_y * SPEAKER_GAIN;
        acc[f - f0] += int32_t(std::lrint(out));
        if (f >= s.blep.busy_until + SETTLE_FRAMES && std::fabs(out) < 0.5) {
            speaker_settle(s);
            return;
        }
    }
}

bool settled(const Source &s)
{
    if (s.head < s.queue.size())
        return false;
    if (s.kind == MIX_SPEAKER)
        return s.resting;
    return frames_rendered >= s.blep.busy_until && std::fabs(dac_frame(s.blep.value) * s.fade) < 0.5;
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

namespace {

void render_until(uint64_t target)
{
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

}  // namespace

void mix_render_to(vclock t)
{
    uint64_t f = frame_holding(t);
    render_until(f > BLEP_AHEAD ? f - BLEP_AHEAD : 0);
}

void mix_finish(vclock t)
{
    // Every step up to t in full, then on while anything still sounds.
    uint64_t end = frame_holding(t) + BLEP_TAPS;
    render_until(end);
    ending = true;
    for (;;) {
        bool all = true;
        for (int k = 0; k < source_count && all; k++)
            all = settled(sources[k]);
        if (all || frames_rendered >= end + RUN_ON_FRAMES)
            break;
        render_until(std::min(frames_rendered + MIX_RATE / 1000, end + RUN_ON_FRAMES));
    }
}

uint64_t mix_frames_rendered() { return frames_rendered; }

void mix_reset()
{
    for (int k = 0; k < source_count; k++)
        sources[k] = Source();
    source_count = 0;
    frames_rendered = 0;
    ending = false;
}

uint8_t capture_sample_at(vclock t)
{
    return audio_host_capture(t);
}
