// Virtual time and its pacing. The machine's time moves in steps to the
// next device event; every millisecond of it the mixer renders the sound so
// far, and the clock source (the sound card's position, the wall clock, or
// nothing with the fast clock) decides whether the CPU may go on or must
// wait for the host. Waiting is a sleep on the host's input, so an idle or
// polling program costs no host CPU.
#include "platform/core/vtime.h"
#include "platform/audio/audio_host.h"
#include "platform/core/core_internal.h"
#include "platform/core/host.h"
#include "platform/audio/mixer.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

vclock vtime_clock;
vclock vtime_calm_until;

namespace {

constexpr vclock FAR_AWAY = ~vclock(0) / 2;
constexpr vclock RENDER_STEP = PIT_HZ / 1000;  // about 1 ms
constexpr int MAX_SLOTS = 32;
constexpr int MAX_WAIT_MS = 16;  // a display frame: the window stays live

struct Slot {
    vtimer_fn fire = nullptr;
    vclock when = 0;
};

Slot slots[MAX_SLOTS];
int slot_count;
// Bit i: slot i is set. A tick's scans then visit only the one or two
// slots that are set, not every device's.
uint32_t slots_set;
static_assert(MAX_SLOTS <= 32, "one bit per slot");
vclock next_timer = FAR_AWAY;  // earliest active slot
vclock next_render = RENDER_STEP;
// The clock source's limit when last read. It never goes back while the
// machine runs, so time up to it needs no fresh read of the clock.
vclock allowed;
timespec last_service;

// Keeps vtime_calm_until the earliest of what moving time must stop at.
void update_calm()
{
    vclock calm = next_timer < next_render ? next_timer : next_render;
    vtime_calm_until = calm <= allowed ? calm : allowed + 1;
}

void set_next_timer(vclock when)
{
    next_timer = when;
    update_calm();
}

bool is_set(int slot) { return slots_set & (1u << slot); }

void recompute_next_timer()
{
    vclock next = FAR_AWAY;
    for (uint32_t m = slots_set; m; m &= m - 1) {
        const Slot &s = slots[__builtin_ctz(m)];
        if (s.when < next)
            next = s.when;
    }
    set_next_timer(next);
}

// Whether the slot is the one the next timer stands for: only moving or
// cancelling that one can make the next timer later.
bool sets_next_timer(int slot) { return is_set(slot) && slots[slot].when == next_timer; }

// The earliest due timer among several set (the lowest number among
// equals) fires; the earliest of the others is the next timer while it
// fires. A fired timer may set itself or others again.
void fire_first_of_several()
{
    int first = -1;
    vclock first_when = FAR_AWAY, after = FAR_AWAY;
    for (uint32_t m = slots_set; m; m &= m - 1) {
        int i = __builtin_ctz(m);
        vclock when = slots[i].when;
        if (first < 0 || when < first_when) {
            after = first_when;
            first = i;
            first_when = when;
        } else if (when < after) {
            after = when;
        }
    }
    if (first < 0 || first_when > vtime_clock) {
        set_next_timer(first_when);
        return;
    }
    slots_set &= ~(1u << first);
    set_next_timer(after);
    slots[first].fire();
}

// The next timer is always exact (every setting keeps it so), so only a
// due one needs a pass. With one slot set (a playback's tick alone), that
// slot is the due one.
inline void fire_due_timers()
{
    while (next_timer <= vtime_clock) {
        if (slots_set && !(slots_set & (slots_set - 1))) {
            int only = __builtin_ctz(slots_set);
            slots_set = 0;
            set_next_timer(FAR_AWAY);
            slots[only].fire();
        } else {
            fire_first_of_several();
        }
    }
}

long ms_since(const timespec &t)
{
    timespec n;
    clock_gettime(CLOCK_MONOTONIC, &n);
    return (n.tv_sec - t.tv_sec) * 1000 + (n.tv_nsec - t.tv_nsec) / 1000000;
}

void service_host_if_due()
{
    if (ms_since(last_service) < 1)
        return;
    clock_gettime(CLOCK_MONOTONIC, &last_service);
    host_service();
}

// The furthest virtual time the clock source allows now.
vclock time_limit()
{
    uint64_t frames = audio_host_frame_limit();
    if (frames >= FAR_AWAY / PIT_HZ)
        return FAR_AWAY;
    return frames * PIT_HZ / MIX_RATE;
}

uint64_t frame_at(vclock t) { return t * MIX_RATE / PIT_HZ + 1; }

// Sleeps until the card has room for a batch beyond what is wanted, not
// for a single frame, so that the thread wakes about once per card buffer
// (or display frame without a card); host input ends the sleep early.
void wait_for_host(vclock wanted)
{
    mix_render_to(vtime_clock);
    int ms = audio_host_ms_until(frame_at(wanted) + audio_host_wake_frames());
    if (ms > MAX_WAIT_MS)
        ms = MAX_WAIT_MS;
    if (ms < 1)
        ms = 1;
    const HostInput *in = host_input();
    if (in && in->wait) {
        in->wait(ms);
    } else {
        timespec ts{0, ms * 1000000L};
        nanosleep(&ts, nullptr);
    }
    clock_gettime(CLOCK_MONOTONIC, &last_service);
    host_service();
}

void advance(vclock t, bool halted)
{
    // A timer set for "now" is due already: a halted CPU waiting for it
    // must not find time unable to move.
    if (halted && vtime_clock >= next_timer)
        fire_due_timers();
    while (vtime_clock < t) {
        vclock step = t;
        if (next_timer < step)
            step = next_timer;
        if (next_render < step)
            step = next_render;
        if (step > allowed) {
            allowed = time_limit();
            update_calm();
        }
        if (step > allowed) {
            if (allowed <= vtime_clock) {
                wait_for_host(step);
                if (halted && cpu_interrupt_ready())
                    return;
                continue;
            }
            step = allowed;
        }
        vtime_clock = step;
        if (vtime_clock >= next_timer)
            fire_due_timers();
        if (vtime_clock >= next_render) {
            next_render = vtime_clock + RENDER_STEP;
            update_calm();
            mix_render_to(vtime_clock);
            service_host_if_due();
        }
        if (halted && cpu_interrupt_ready())
            return;
    }
}

}  // namespace

int vtimer_new(vtimer_fn fire)
{
    if (slot_count == MAX_SLOTS) {
        std::fprintf(stderr, "too many timer slots\n");
        std::abort();
    }
    slots[slot_count].fire = fire;
    slots_set &= ~(1u << slot_count);
    return slot_count++;
}

void vtimer_set(int slot, vclock when)
{
    if (when < vtime_clock)
        when = vtime_clock;
    bool was_next = sets_next_timer(slot);
    slots[slot].when = when;
    slots_set |= 1u << slot;
    if (when <= next_timer)
        set_next_timer(when);
    else if (was_next)
        recompute_next_timer();
}

void vtimer_cancel(int slot)
{
    bool was_next = sets_next_timer(slot);
    slots_set &= ~(1u << slot);
    if (was_next)
        recompute_next_timer();
}

bool vtimer_active(int slot) { return is_set(slot); }

vclock vtime_next_event()
{
    // The host is looked at every millisecond while time advances; a halted
    // CPU with nothing scheduled still comes back every 100 ms.
    vclock soon = vtime_clock + PIT_HZ / 10;
    return next_timer < soon ? next_timer : soon;
}

void vtime_advance_beyond_calm(vclock t) { advance(t, false); }

void vtime_advance_halted(vclock t) { advance(t, true); }

void vtime_reset()
{
    vtime_clock = 0;
    slot_count = 0;
    slots_set = 0;
    next_timer = FAR_AWAY;
    next_render = RENDER_STEP;
    allowed = 0;
    update_calm();
    clock_gettime(CLOCK_MONOTONIC, &last_service);
}
