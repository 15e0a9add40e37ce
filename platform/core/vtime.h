// Virtual time, in clocks of the interval timer's 1193180 Hz input.
//
// Time moves only when the CPU halts, loops (cpu_loop_round) or touches a
// port. How fast it may move against the wall clock is the clock source's
// business (sound card, wall clock, or as fast as possible; see machine.h).
// Device models schedule their next event on a timer slot of their own.
#pragma once
#include <cstdint>

constexpr uint32_t PIT_HZ = 1193180;
using vclock = uint64_t;

// A time between clocks, for a device that keeps its own crystal (the
// DSP's sample clock): 1 / 65536 of a timer clock.
using vfine = uint64_t;
constexpr int VFINE_SHIFT = 16;
constexpr vfine vfine_of(vclock c) { return c << VFINE_SHIFT; }

// The present. Read at every port access, so a variable and not a call;
// only this module moves it.
extern vclock vtime_clock;
inline vclock vtime_now() { return vtime_clock; }

// Timer slots: one per device model. fire() runs at its time, on the CPU
// thread, before any interrupt it raises is taken.
using vtimer_fn = void (*)();
int vtimer_new(vtimer_fn fire);
void vtimer_set(int slot, vclock when);  // replaces any earlier setting; a past time means now
void vtimer_cancel(int slot);
bool vtimer_active(int slot);

// Time before this needs nothing done on the way (no timer falls due, no
// sound is rendered, the clock source allows it): a port access moves time
// by a clock, and mostly that is all it does.
extern vclock vtime_calm_until;
void vtime_advance_beyond_calm(vclock t);

// Moves time forward to t, firing due timers in order, rendering sound and
// waiting for the clock source as needed. Interrupts that become pending
// wait for the next instruction boundary (a port access, enable(), HLT).
inline void vtime_advance_to(vclock t)
{
    if (t >= vtime_calm_until)
        vtime_advance_beyond_calm(t);
    else if (t > vtime_clock)
        vtime_clock = t;
}
// Time of the next scheduled event (or a far-off time when none).
vclock vtime_next_event();

// Called once per machine power-on.
void vtime_reset();
