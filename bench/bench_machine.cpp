// The virtual PC against the host: CPU time of the idle machine and of a
// 24000 Hz playback per second of virtual time, and the latency from a key
// event to the first sample it changes on the way to the sound card.
// Runs on the real clock (the sound card, or the wall clock without one).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/audio/audio_host.h"
#include "platform/core/cpu.h"
#include "platform/core/host.h"
#include "platform/chips/kbc.h"
#include "platform/core/machine.h"
#include "platform/core/memory.h"
#include "platform/audio/mixer.h"
#include "platform/core/ports.h"
#include "platform/core/vtime.h"

namespace {

using steady = std::chrono::steady_clock;

double cpu_seconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void power_on_real_time()
{
    machine_config_from_env();
    machine_config.clock = CLOCK_REAL;
    machine_power_on();
}

// Halts until virtual time has moved by the given seconds; CPU % spent.
double cpu_percent_while_halted(double seconds)
{
    double c0 = cpu_seconds();
    vclock end = vtime_now() + vclock(seconds * PIT_HZ);
    while (vtime_now() < end)
        cpu_halt();
    return 100 * (cpu_seconds() - c0) / seconds;
}

uint16_t lpt;
uint32_t ticks;
void dac_tick(Regs &)
{
    outportb(lpt, uint8_t(ticks++ * 7));
    outportb(0x20, 0x20);
}

// The key: IRQ 1 from the host input; the handler changes the DAC at once.
volatile bool key_seen;
vclock key_time;
steady::time_point inject_at;
bool injected;
void key_handler(Regs &)
{
    if (!(inportb(0x60) & 0x80) && !key_seen) {
        outportb(lpt, 255);
        key_time = vtime_now();
        key_seen = true;
    }
    outportb(0x20, 0x20);
}
void inject_if_due()
{
    if (!injected && steady::now() >= inject_at) {
        injected = true;
        kbc_send(0x1E);
    }
}
void wait_and_inject(int ms)
{
    auto until = steady::now() + std::chrono::milliseconds(ms);
    if (!injected && inject_at < until)
        until = inject_at;
    std::this_thread::sleep_until(until);
    inject_if_due();
}
const HostInput bench_input = {inject_if_due, wait_and_inject};

}  // namespace

int main()
{
    power_on_real_time();
    lpt = peek(BDA_SEG, BDA_LPT1);
    cpu_percent_while_halted(0.3);  // settle the sound card
    std::printf("idle machine: %.2f %% of a core per second of virtual time (goal < 1 %%)\n",
                cpu_percent_while_halted(3));

    far_ptr old = getvect(8);
    disable();
    setvect(8, dac_tick);
    uint16_t divisor = uint16_t(PIT_HZ / 24000);
    outportb(0x40, uint8_t(divisor));
    outportb(0x40, uint8_t(divisor >> 8));
    enable();
    double playing = cpu_percent_while_halted(3);
    disable();
    outportb(0x40, 0xFF);
    outportb(0x40, 0xFF);
    setvect(8, old);
    enable();
    std::printf("24000 Hz playback: %.2f %% of a core (goal < 5 %%), %u ticks\n", playing, ticks);

    double worst = 0, sum = 0;
    const int rounds = 20;
    setvect(9, key_handler);
    host_set_input(&bench_input);
    for (int i = 0; i < rounds; i++) {
        key_seen = false;
        injected = false;
        inject_at = steady::now() + std::chrono::milliseconds(37 + 7 * i);
        while (!key_seen)
            cpu_halt();
        // The change is in the frame rendered at key_time; the card reaches
        // that frame after the time it still has to play before it.
        double seen = std::chrono::duration<double, std::milli>(steady::now() - inject_at).count();
        double ahead =
            (double(key_time * MIX_RATE / PIT_HZ) - double(audio_host_frames_played())) * 1000 / MIX_RATE;
        double ms = seen + (ahead > 0 ? ahead : 0);
        worst = ms > worst ? ms : worst;
        sum += ms;
    }
    std::printf("key to changed sample: %.1f ms mean, %.1f ms worst (goal < 15 ms)\n", sum / rounds, worst);
    machine_power_off();
    return 0;
}
