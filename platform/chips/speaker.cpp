// The speaker logic of an AT at port 0x61 (the 8255 port B of the PC). Bit 0
// gates timer channel 2, bit 1 enables the speaker data: the cone follows
// channel 2's output AND bit 1. Bits 2-3 are the parity/channel-check
// enables and read back as written; bit 4 shows the refresh toggle, bit 5
// channel 2's output; bits 6-7 (memory and I/O check errors) read 0.
//
// Every change of the cone's level is stamped into the mixer at its virtual
// time: writes here, and channel 2's edges, which the timer reports while
// bit 1 is set (when the data bit is off the cone cannot move).
#include "platform/chips/speaker.h"
#include "platform/core/power_order.h"
#include "platform/audio/mixer.h"
#include "platform/chips/pit.h"
#include "platform/core/ports.h"
#include "platform/chips/io_ports.h"

namespace {

uint8_t port_b;  // bits 0-3 as written
bool out2;       // channel 2's output as last reported
int level;       // the cone's level as last stamped
int mix_src = -1;

constexpr int RING = 64;
SpeakerEdge ring[RING];
int ring_next, ring_count;

void stamp(vclock when)
{
    int now_level = out2 && (port_b & 2) ? 1 : 0;
    if (now_level == level)
        return;
    level = now_level;
    mix_level(mix_src, when, level);
    ring[ring_next] = {when, level};
    ring_next = (ring_next + 1) % RING;
    if (ring_count < RING)
        ring_count++;
}

uint8_t port61_read(uint16_t)
{
    return uint8_t(port_b | (pit_refresh_toggle() ? 0x10 : 0) | (pit_out2() ? 0x20 : 0));
}

void port61_write(uint16_t, uint8_t v)
{
    port_b = v & 0x0F;
    // The gate first, so that the timer reports the output it leads to.
    pit_set_gate2(v & 1);
    pit_track_out2(v & 2);
    stamp(vtime_now());
}

}  // namespace

void speaker_power_on()
{
    port_b = 0;
    out2 = false;
    level = 0;
    ring_next = ring_count = 0;
    mix_src = mix_source_new(MIX_SPEAKER, ANALOG_PC_SPEAKER);
    port_claim(PORT_B, 1, port61_read, port61_write);
}

void speaker_out2(vclock when, bool high)
{
    out2 = high;
    stamp(when);
}

int speaker_recent_edges(SpeakerEdge *out, int max)
{
    int n = ring_count < max ? ring_count : max;
    for (int i = 0; i < n; i++)
        out[i] = ring[(ring_next - n + i + RING) % RING];
    return n;
}
