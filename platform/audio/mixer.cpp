// The mixer: every sound-making device stamps its output changes in virtual
// time; rendering turns them into 48 kHz frames on an exact grid (frame f
// lies at clock f * 1193180 / 48000, computed in integers, so nothing drifts).
//
// Each output is rendered as the continuous signal it is, band-limited to
// 24 kHz (blep.h): a DAC's held levels changing at their exact times (the
// DSP's samples between clocks, on its own crystal), the speaker's 1-bit
// output switching at its timer's clocks. A DAC has nothing after that:
// between changes its frames are exactly its 8-bit level. The speaker then
// goes through a low-pass that removes the PWM carrier and a DC blocker
// standing for the cone, which cannot hold a constant displacement.
//
// Then each output passes its device's analogue stage (analog_stage.h,
// unless SONIVEX_FILTER=off), the outputs are summed, and the sum passes
// the host card's AC coupling.
//
// A step reaches a few frames before its own time, so rendering stays that
// many frames behind the present; at the end of a run the output runs on
// until every output has settled.
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/audio/analog_stage.h"
#include "platform/audio/audio_host.h"
#include "platform/audio/blep.h"
#include "platform/core/machine.h"

namespace {

using u128 = unsigned __int128;

constexpr int MAX_SOURCES = 16;
constexpr int CHUNK = 512;  // frames rendered per pass
static_assert(CHUNK + BLEP_TAPS <= BLEP_RING, "a pass must fit in the step ring");
constexpr double SPEAKER_GAIN = 20000.0;  // a fully-on step, before the DC blocker
// DC blocker pole: about 20 Hz, where a small speaker in a PC case has long
// stopped moving air; a switch of the output dies away within 90 ms. What
// still sounds when the run ends dies away the same way.
constexpr double DC_LEAK = 0.99739;
// Once its steps are done, the low-passes ring out within this many frames;
// when what follows them is below half a step of the output too, the
// output rests and costs nothing until the next change.
constexpr uint64_t SETTLE_FRAMES = 96;
// The cone's high-pass rings: its output must stay that quiet this long
// (1 ms, longer than any crossing of its ringing) before the speaker rests.
constexpr int QUIET_FRAMES = 48;
// The end of a run: the output goes on at most this long for the outputs
// to settle.
constexpr uint64_t RUN_ON_FRAMES = MIX_RATE / 10;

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
            r.stage[i] = {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
        }
        return r;
    }();
    return f;
}

struct Change {
    vfine when;
    int level;
};

struct Source {
    MixKind kind = MIX_DAC;
    int level = 0;              // after the last change handed to the steps
    std::vector<Change> queue;  // pending changes, in time order
    size_t head = 0;            // first pending entry of queue
    Blep blep{};                // the output so far; a DAC's relative to 128
    AnalogStage stage;          // the device's analogue stage, if any
    bool stage_busy = false;    // DAC: the stage has not settled on the level
    // Speaker only.
    BiquadState lp[2];
    double dc_x = 0, dc_y = 0;
    bool resting = true;  // settled: outputs 0 until the next edge
    int quiet = 0;        // frames in a row below half a step
};

Source sources[MAX_SOURCES];
int source_count;
uint64_t frames_rendered;
bool ac_coupled;  // the host card's input: see analog_stage.h
AcCoupling coupling;
bool ending;         // the run is over: the outputs settle
double end_fade;     // and the output dies away
double last_output;  // the last frame, unrounded

// Both conversions below are a ratio of integers, num / den in lowest
// terms, applied as whole periods of den plus the remainder: exact, and
// every division is by a constant, which the compiler turns into a multiply
// (a 128-bit product would need a library division at every change).
constexpr uint64_t gcd(uint64_t a, uint64_t b) { return b == 0 ? a : gcd(b, a % b); }

// x rounded to the nearest integer, halves to even: std::lrint, without
// the library call it costs at every frame.
inline int64_t round_even(double x)
{
#if defined(__x86_64__)
    return _mm_cvtsd_si64(_mm_set_sd(x));
#else
    return std::lrint(x);
#endif
}

// The frame whose span holds clock c: c * MIX_RATE / PIT_HZ, rounded down.
uint64_t frame_holding(vclock c)
{
    constexpr uint64_t g = gcd(uint64_t(MIX_RATE), PIT_HZ), num = uint64_t(MIX_RATE) / g, den = PIT_HZ / g;
    return c / den * num + c % den * num / den;
}

// Time t in 1 / BLEP_UNITS frames, to the nearest: t * MIX_RATE * BLEP_UNITS
// / (PIT_HZ << VFINE_SHIFT), in halves so that the half to round by is whole.
uint64_t step_pos(vfine t)
{
    constexpr u128 full_num = u128(MIX_RATE) * BLEP_UNITS, full_den = u128(PIT_HZ) << VFINE_SHIFT;
    constexpr u128 g = gcd(uint64_t(full_num), uint64_t(full_den));
    constexpr uint64_t num = uint64_t(full_num / g) * 2, den = uint64_t(full_den / g) * 2;
    static_assert(full_num < u128(1) << 64 && full_den < u128(1) << 64 && den < uint64_t(1) << 32 &&
                      num < uint64_t(1) << 31,
                  "the remainder's product must fit in 64 bits");
    return t / den * num + (t % den * num + den / 2) / den;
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
        if (c.level != s.level) {
            blep_step(s.blep, pos, c.level - s.level, next);
            s.stage_busy = s.stage.sections > 0;
        }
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
    for (int i = 0; i < 2; i++)
        biquad_settle(f.stage[i], s.lp[i], x, x);
    s.dc_x = x;
    s.dc_y = 0;
    analog_stage_settle(s.stage, 0);
    s.resting = true;
    s.quiet = 0;
}

// A DAC's band-limited level (relative to 128) as a 16-bit frame, rounded.
int32_t dac_frame(int64_t value)
{
    return int32_t((value * MIX_DAC_STEP + (int64_t(1) << (BLEP_SHIFT - 1))) >> BLEP_SHIFT);
}

// Through the analogue stage of N sections, until it has settled on the
// level held; each frame goes to sink(its index from f0, its value).
// Returns the first frame not rendered. The steps' sum is kept in a local:
// a store to the ring might alias it in memory.
template <int N, class Sink> uint64_t dac_stage_frames(Source &s, uint64_t f0, uint64_t end, Sink sink)
{
    constexpr double unit = double(MIX_DAC_STEP) / double(int64_t(1) << BLEP_SHIFT);
    StageLocals<N> stage(s.stage);
    int64_t *pending = s.blep.pending;
    int64_t value = s.blep.value;
    const uint64_t settle_from = s.blep.busy_until + SETTLE_FRAMES;
    uint64_t f = f0;
    for (; f < end; f++) {
        double x = double(blep_take_into(pending, value, f)) * unit;
        double y = stage.run(x);
        sink(f - f0, int32_t(round_even(y)));
        if (f >= settle_from && std::fabs(y - analog_stage_steady(s.stage, x)) < 0.5) {
            analog_stage_settle(s.stage, x);
            s.stage_busy = false;
            s.blep.value = value;
            return f + 1;
        }
    }
    stage.store(s.stage);
    s.blep.value = value;
    return f;
}

template <class Sink> uint64_t render_dac_stage(Source &s, uint64_t f0, uint64_t end, Sink sink)
{
    static_assert(ANALOG_MAX_SECTIONS == 3);
    switch (s.stage.sections) {
    case 1: return dac_stage_frames<1>(s, f0, end, sink);
    case 2: return dac_stage_frames<2>(s, f0, end, sink);
    default: return dac_stage_frames<3>(s, f0, end, sink);
    }
}

void render_dac(Source &s, uint64_t f0, int n, int32_t *acc)
{
    uint64_t end = f0 + uint64_t(n);
    take_changes(s, end, f0);
    uint64_t f = f0;
    if (s.stage_busy)
        f = render_dac_stage(s, f0, end, [acc](uint64_t i, int32_t v) { acc[i] += v; });
    if (f < s.blep.busy_until) {
        int64_t *pending = s.blep.pending;
        int64_t value = s.blep.value;
        for (; f < end && f < s.blep.busy_until; f++) {
            acc[f - f0] += dac_frame(blep_take_into(pending, value, f));
        }
        s.blep.value = value;
    }
    // Past the last step the level holds, exactly.
    int32_t v = dac_frame(s.blep.value);
    if (v == 0)
        return;
    for (; f < end; f++)
        acc[f - f0] += v;
}

// The speaker's whole chain (the carrier filter's two sections, the DC
// blocker, the N sections of its analogue stage) as locals. In direct form
// I a section's input history is the previous section's output history, so
// each signal keeps its last two values once: few enough to stay in
// registers through a loop over frames.
template <int N> struct SpeakerChain {
    Biquad c0, c1, s0{}, s1{}, s2{};
    double u1, u2;  // the steps' sum, the carrier filter's input
    double p1, p2;  // after its first section
    double q1, q2;  // after its second: the DC blocker's input
    double d1, d2;  // the DC blocker's output: the analogue stage's input
    double e01 = 0, e02 = 0, e11 = 0, e12 = 0, e21 = 0, e22 = 0;  // after each stage section

    explicit SpeakerChain(const Source &s)
    {
        const SpeakerFilter &flt = speaker_filter();
        c0 = flt.stage[0];
        c1 = flt.stage[1];
        u1 = s.lp[0].x1, u2 = s.lp[0].x2;
        p1 = s.lp[0].y1, p2 = s.lp[0].y2;
        q1 = s.lp[1].y1, q2 = s.lp[1].y2;
        d1 = s.dc_y, d2 = s.stage.z[0].x2;
        if constexpr (N >= 1)
            s0 = s.stage.biquad[0], e01 = s.stage.z[0].y1, e02 = s.stage.z[0].y2;
        if constexpr (N >= 2)
            s1 = s.stage.biquad[1], e11 = s.stage.z[1].y1, e12 = s.stage.z[1].y2;
        if constexpr (N >= 3)
            s2 = s.stage.biquad[2], e21 = s.stage.z[2].y1, e22 = s.stage.z[2].y2;
    }

    // One frame: the steps' sum in, the analogue stage's output out.
    double run(double u)
    {
        double p = direct_form_1(c0, u, u1, u2, p1, p2);
        double q = direct_form_1(c1, p, p1, p2, q1, q2);
        double d = q - q1 + DC_LEAK * d1;
        double y = d, e0 = 0, e1 = 0, e2 = 0;
        if constexpr (N >= 1)
            y = e0 = direct_form_1(s0, d, d1, d2, e01, e02);
        if constexpr (N >= 2)
            y = e1 = direct_form_1(s1, e0, e01, e02, e11, e12);
        if constexpr (N >= 3)
            y = e2 = direct_form_1(s2, e1, e11, e12, e21, e22);
        u2 = u1, u1 = u;
        p2 = p1, p1 = p;
        q2 = q1, q1 = q;
        d2 = d1, d1 = d;
        e02 = e01, e01 = e0;
        e12 = e11, e11 = e1;
        e22 = e21, e21 = e2;
        return y;
    }

    // Back into the sections' own states.
    void store(Source &s) const
    {
        s.lp[0] = {u1, u2, p1, p2};
        s.lp[1] = {p1, p2, q1, q2};
        s.dc_x = q1;
        s.dc_y = d1;
        if constexpr (N >= 1)
            s.stage.z[0] = {d1, d2, e01, e02};
        if constexpr (N >= 2)
            s.stage.z[1] = {e01, e02, e11, e12};
        if constexpr (N >= 3)
            s.stage.z[2] = {e11, e12, e21, e22};
    }
};

// The speaker's frames through an analogue stage of N sections.
template <int N> void speaker_frames(Source &s, uint64_t f0, uint64_t end, int32_t *acc)
{
    SpeakerChain<N> chain(s);
    int quiet = s.quiet;
    int64_t *pending = s.blep.pending;
    int64_t value = s.blep.value;
    const uint64_t settle_from = s.blep.busy_until + SETTLE_FRAMES;
    uint64_t f = f0;
    for (; f < end; f++) {
        double x = double(blep_take_into(pending, value, f)) / (1 << BLEP_SHIFT);
        double out = chain.run(x) * SPEAKER_GAIN;
        acc[f - f0] += int32_t(round_even(out));
        quiet = std::fabs(out) < 0.5 ? quiet + 1 : 0;
        if (f >= settle_from && quiet >= QUIET_FRAMES)
            break;
    }
    s.blep.value = value;
    chain.store(s);
    s.quiet = quiet;
    if (f < end)
        speaker_settle(s);
}

void render_speaker(Source &s, uint64_t f0, int n, int32_t *acc)
{
    uint64_t end = f0 + uint64_t(n);
    take_changes(s, end, f0);
    if (s.resting) {
        if (s.blep.busy_until <= f0)
            return;  // settled output is silence
        s.resting = false;
    }
    static_assert(ANALOG_MAX_SECTIONS == 3);
    switch (s.stage.sections) {
    case 0: speaker_frames<0>(s, f0, end, acc); break;
    case 1: speaker_frames<1>(s, f0, end, acc); break;
    case 2: speaker_frames<2>(s, f0, end, acc); break;
    default: speaker_frames<3>(s, f0, end, acc); break;
    }
}

bool settled(const Source &s)
{
    if (s.head < s.queue.size())
        return false;
    if (s.kind == MIX_SPEAKER)
        return s.resting;
    return frames_rendered >= s.blep.busy_until && !s.stage_busy;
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

int mix_source_new(MixKind kind, AnalogOutput analog)
{
    if (source_count == MAX_SOURCES)
        return -1;
    Source &s = sources[source_count];
    s = Source();
    s.kind = kind;
    s.level = kind == MIX_DAC ? 128 : 0;
    analog_stage_init(s.stage, machine_config.analog_filter ? analog : ANALOG_NONE);
    if (kind == MIX_SPEAKER)
        speaker_settle(s);
    return source_count++;
}

void mix_level(int source, vclock when, int level) { mix_level_fine(source, vfine_of(when), level); }

void mix_level_fine(int source, vfine when, int level)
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
                                       [](vfine w, const Change &c) { return w < c.when; });
            if (at != s.queue.begin() + long(s.head) && (at - 1)->when == when)
                (at - 1)->level = level;
            else
                s.queue.insert(at, {when, level});
            return;
        }
        if (when == last.when) {
            last.level = level;  // same instant: the newest level wins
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

// A frame, unrounded, as 16-bit output.
inline int16_t output_sample(double y)
{
    int32_t v = int32_t(round_even(y));
    return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// The summed frames as 16-bit output: the card's coupling, the fade at
// the end of a run, rounding and saturation, on local state.
template <bool COUPLED> void output_frames(const int32_t *acc, int16_t *out, int n)
{
    AcCoupling c = coupling;
    const bool fading = ending;
    double fade = end_fade, y = last_output;
    for (int i = 0; i < n; i++) {
        y = COUPLED ? ac_couple_frame(c, acc[i]) : acc[i];
        if (fading) {
            fade *= DC_LEAK;
            y *= fade;
        }
        out[i] = output_sample(y);
    }
    coupling = c;
    end_fade = fade;
    last_output = y;
}

// Whether a source adds nothing to the frames from f0 on, its changes up
// to end taken.
bool quiet_from(const Source &s, uint64_t f0)
{
    if (s.blep.busy_until > f0)
        return false;
    return s.kind == MIX_SPEAKER ? s.resting : !s.stage_busy && dac_frame(s.blep.value) == 0;
}

// The one source that sounds from f0 on, if it is a DAC through its
// analogue stage and every other source is quiet; else -1.
int dac_alone(uint64_t f0, uint64_t end)
{
    int alone = -1;
    for (int k = 0; k < source_count; k++) {
        Source &s = sources[k];
        take_changes(s, end, f0);
        if (quiet_from(s, f0))
            continue;
        if (alone >= 0 || s.kind != MIX_DAC || !s.stage_busy)
            return -1;
        alone = k;
    }
    return alone;
}

// Such a DAC's frames straight out through the card's coupling, in one
// loop: the stage's chain and the coupling's overlap frame by frame. Until
// the stage settles; returns the first frame not rendered.
uint64_t dac_alone_frames(Source &s, uint64_t f0, uint64_t end, int16_t *out)
{
    AcCoupling c = coupling;
    double y = last_output;
    uint64_t f = render_dac_stage(s, f0, end, [&](uint64_t i, int32_t v) {
        y = ac_couple_frame(c, v);
        out[i] = output_sample(y);
    });
    coupling = c;
    last_output = y;
    return f;
}

void render_until(uint64_t target)
{
    int32_t acc[CHUNK];
    int16_t out[CHUNK];
    while (frames_rendered < target) {
        int n = target - frames_rendered < CHUNK ? int(target - frames_rendered) : CHUNK;
        const uint64_t f0 = frames_rendered, end = f0 + uint64_t(n);
        uint64_t f = f0;
        if (ac_coupled && !ending) {
            int alone = dac_alone(f0, end);
            if (alone >= 0)
                f = dac_alone_frames(sources[alone], f0, end, out);
        }
        if (f < end) {
            int rest = int(end - f);
            for (int i = 0; i < rest; i++)
                acc[i] = 0;
            for (int k = 0; k < source_count; k++) {
                Source &s = sources[k];
                if (s.kind == MIX_DAC)
                    render_dac(s, f, rest, acc);
                else
                    render_speaker(s, f, rest, acc);
            }
            if (ac_coupled)
                output_frames<true>(acc, out + (f - f0), rest);
            else
                output_frames<false>(acc, out + (f - f0), rest);
        }
        ac_coupling_flush(coupling);
        for (int k = 0; k < source_count; k++)
            compact(sources[k]);
        audio_host_push(out, size_t(n));
        frames_rendered = end;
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
        bool all = std::fabs(last_output) < 0.5;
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
    ac_coupled = machine_config.ac_coupled;
    coupling = AcCoupling();
    ending = false;
    end_fade = 1;
    last_output = 0;
}

uint8_t capture_sample_at(vclock t) { return audio_host_capture(vfine_of(t)); }

uint8_t capture_sample_at_fine(vfine t) { return audio_host_capture(t); }
