// Band-limited steps: a level that changes at exact times between output
// frames, rendered without the images of its staircase folding back into
// the audible band. Each change adds a precomputed band-limited step at its
// position; taking the frames in order sums them up.
#pragma once
#include <cstdint>

constexpr int BLEP_TAPS = 32;  // frames one step spreads over
// Positions within a frame: tabulated steps, and between two of them.
constexpr int BLEP_PHASES = 512;
constexpr int BLEP_BETWEEN = 256;
constexpr uint64_t BLEP_UNITS = uint64_t(BLEP_PHASES) * BLEP_BETWEEN;  // per frame
constexpr int BLEP_SHIFT = 28;                                         // a step of 1 sums to 1 << BLEP_SHIFT
// A step reaches back this many frames before the frame nearest its time:
// a frame is final once no later change can reach it.
constexpr int BLEP_AHEAD = BLEP_TAPS / 2 - 1;
constexpr int BLEP_RING = 1024;  // frames of steps still to be taken

struct Blep {
    int64_t pending[BLEP_RING];  // differences by frame, not yet taken
    int64_t value;               // the level so far, in 1 / 2^BLEP_SHIFT
    uint64_t busy_until;         // frames from here on hold value unchanged
};

// Positions are in 1 / BLEP_UNITS frames. The first frame a step at pos
// reaches (asked of every change before it is taken).
inline int64_t blep_first_frame(uint64_t pos)
{
    return int64_t((pos + BLEP_UNITS / 2) / BLEP_UNITS) - BLEP_AHEAD;
}
// Adds a step of height d at pos. Frames before next (the first not yet
// taken) are gone: their share of the step lands on next, so the level
// still ends up exactly d higher.
void blep_step(Blep &b, uint64_t pos, int32_t d, uint64_t next);

// Frame f's level, in 1 / 2^BLEP_SHIFT, on a loop's local copy of the
// level (b.value in memory might be aliased by the stores to the ring, and
// kept there at every frame). Frames are taken in order.
inline int64_t blep_take_into(int64_t *pending, int64_t &value, uint64_t f)
{
    int64_t &p = pending[f & (BLEP_RING - 1)];
    value += p;
    p = 0;
    return value;
}

inline int64_t blep_take(Blep &b, uint64_t f) { return blep_take_into(b.pending, b.value, f); }
