// The 8254 programmable interval timer: three 16-bit down-counters fed by
// the 1193180 Hz clock. Channel 0 drives IRQ 0 (the BIOS tick, or a sound
// program's sample rate), channel 1 paces DRAM refresh, channel 2 drives the
// speaker through its gate (port 0x61 bit 0). Port 0x43 takes mode words,
// latch and read-back commands; ports 0x40-0x42 write and read the counts.
//
// A counter is not stepped clock by clock: it keeps the virtual time its
// count began, and its output and count at any time are worked out from
// that. Only the edges someone needs become timer events: channel 0's
// rising edges (IRQ 0) and, while the speaker listens, channel 2's edges.
// BCD counting is accepted in the mode word but counts binary.
#include "platform/chips/pit.h"
#include "platform/chips/pic.h"
#include "platform/core/power_order.h"
#include "platform/core/ports.h"
#include "platform/chips/speaker.h"
#include "platform/core/vtime.h"
#include "platform/chips/io_ports.h"

namespace {

constexpr vclock NEVER = UINT64_MAX;

struct Counter {
    uint8_t mode_word;  // as last written: the status byte and the BIOS bell need it
    uint8_t mode;       // 0..5
    uint8_t access;     // 1 low byte, 2 high byte, 3 low then high
    bool gate;
    bool armed;          // a count is in the counting element
    bool running;        // and it is moving
    bool count_written;  // a count followed the mode word
    uint16_t written;    // that count as written
    uint32_t n;          // count in effect, 1..65536
    uint32_t next_n;     // written during a period (modes 1, 2, 3, 5); 0 none
    vclock start;        // when elapsed was 0 (while running)
    uint64_t held;       // elapsed clocks while not running
    bool write_high;     // low/high access: the next write is the high byte
    uint8_t low_byte;
    bool read_high;  // low/high access: the next read is the high byte
    int latched;     // latched count bytes still to read
    uint16_t latch;
    bool status_latched;
    uint8_t status;
};

Counter ch[3];
int irq_slot = -1;  // channel 0's next rising edge raises IRQ 0
vclock irq_due = NEVER;
int edge_slot = -1;  // channel 2's next edge, while the speaker listens
vclock edge_due = NEVER;
bool track2;

bool periodic(const Counter &c) { return c.mode == 2 || c.mode == 3; }

uint64_t elapsed(const Counter &c, vclock t) { return c.running ? t - c.start : c.held; }

// Where elapsed clocks fall in a periodic count: the elapsed time at which
// that period began, its length and the clocks into it. A count written
// during the first period rules the periods after it.
struct Phase {
    uint64_t base;
    uint32_t len, pos;
};

Phase phase(const Counter &c, uint64_t e)
{
    if (e < c.n)
        return {0, c.n, uint32_t(e)};
    // The second period, where every interrupt's settling lands: no division.
    uint32_t second = c.next_n ? c.next_n : c.n;
    if (e - c.n < second)
        return {c.n, second, uint32_t(e - c.n)};
    if (c.next_n) {
        uint64_t k = (e - c.n) / c.next_n;
        return {c.n + k * c.next_n, c.next_n, uint32_t((e - c.n) % c.next_n)};
    }
    return {e / c.n * c.n, c.n, uint32_t(e % c.n)};
}

// The clock of a period at which the output falls: mode 2 pulses low for
// its last clock, mode 3 is high for the first (longer) half.
uint32_t fall_pos(const Counter &c, uint32_t len) { return c.mode == 2 ? len - 1 : (len + 1) / 2; }

bool out_at(const Counter &c, vclock t)
{
    if (!c.armed)
        return c.mode != 0;
    if (periodic(c)) {
        if (!c.running)
            return true;  // a low gate holds the output high
        Phase p = phase(c, elapsed(c, t));
        return p.len < 2 || p.pos < fall_pos(c, p.len);
    }
    uint64_t e = elapsed(c, t);
    if (c.mode <= 1)
        return e >= c.n;  // low until the count expires
    return e != c.n;      // modes 4, 5: one low clock at expiry
}

// The first change of the output after t, or NEVER.
vclock next_edge(const Counter &c, vclock t)
{
    if (!c.armed || !c.running)
        return NEVER;
    uint64_t e = t - c.start;
    if (periodic(c)) {
        Phase p = phase(c, e);
        if (p.len < 2)
            return NEVER;
        uint32_t fall = fall_pos(c, p.len);
        return c.start + p.base + (p.pos < fall ? fall : p.len);
    }
    if (e < c.n)
        return c.start + c.n;
    if (c.mode >= 4 && e == c.n)
        return c.start + c.n + 1;
    return NEVER;
}

uint16_t count_at(const Counter &c, vclock t)
{
    if (!c.armed)
        return uint16_t(c.n);
    uint64_t e = elapsed(c, t);
    if (!periodic(c))
        return uint16_t(c.n - e);  // one-shots count on through 0
    Phase p = phase(c, e);
    if (c.mode == 2)
        return uint16_t(p.len - p.pos);
    // Mode 3 counts down by two through each half period.
    uint32_t hi = (p.len + 1) / 2;
    uint32_t half = p.pos < hi ? hi : p.len - hi;
    uint32_t into = p.pos < hi ? p.pos : p.pos - hi;
    return uint16_t(2 * (half - into));
}

// Folds the periods that have passed into start and n (taking up a count
// written meanwhile), so that the next reload is judged from now.
void settle(Counter &c, vclock now)
{
    if (!c.running || !periodic(c) || now - c.start < c.n)
        return;
    Phase p = phase(c, now - c.start);
    c.start += p.base;
    c.n = p.len;
    c.next_n = 0;
}

void schedule_irq(vclock now)
{
    const Counter &c = ch[0];
    if (c.running && periodic(c) && c.start == now && c.next_n == 0 && c.n >= 2) {
        // A period begins now (each tick's case): the next rising edge
        // begins the next one.
        irq_due = now + c.n;
        vtimer_set(irq_slot, irq_due);
        return;
    }
    irq_due = next_edge(c, now);
    if (irq_due != NEVER && !out_at(c, irq_due))
        irq_due = next_edge(c, irq_due);
    if (irq_due == NEVER)
        vtimer_cancel(irq_slot);
    else
        vtimer_set(irq_slot, irq_due);
}

void irq_fire()
{
    vclock t = irq_due;
    Counter &c = ch[0];
    if (c.running && periodic(c) && c.next_n == 0 && t - c.start == c.n && c.n >= 2) {
        // One whole period passed (each tick's case): settle's answer and
        // the next rising edge without the arithmetic.
        c.start = t;
        pic_raise(0);
        irq_due = t + c.n;
        vtimer_set(irq_slot, irq_due);
        return;
    }
    settle(c, t);
    pic_raise(0);
    schedule_irq(t);
}

void report_out2(vclock now)
{
    if (!track2)
        return;
    speaker_out2(now, out_at(ch[2], now));
    edge_due = next_edge(ch[2], now);
    if (edge_due == NEVER)
        vtimer_cancel(edge_slot);
    else
        vtimer_set(edge_slot, edge_due);
}

void edge_fire()
{
    vclock t = edge_due;
    settle(ch[2], t);
    report_out2(t);
}

// Around every change of a counter: an edge due this very clock is taken
// with the old programming first, then the next one is planned anew.
void before_change(int i, vclock now)
{
    if (i == 0 && irq_due <= now)
        irq_fire();
    if (i == 2 && track2 && edge_due <= now)
        edge_fire();
    settle(ch[i], now);
}

void after_change(int i, vclock now)
{
    if (i == 0)
        schedule_irq(now);
    if (i == 2)
        report_out2(now);
}

void load(Counter &c, uint16_t value, vclock now)
{
    uint32_t n = value ? value : 65536;
    c.written = value;
    c.count_written = true;
    switch (c.mode) {
    case 2:
    case 3:
        if (c.running) {  // takes effect when this period ends
            c.next_n = n;
            return;
        }
        c.n = n;
        c.next_n = 0;
        if (!c.armed) {
            c.armed = true;
            c.running = c.gate;
            c.start = now;
            c.held = 0;
        }
        return;
    case 1:
    case 5:  // used from the next rising gate
        if (c.running) {
            c.next_n = n;
            return;
        }
        c.n = n;
        if (!c.armed) {
            c.armed = true;
            c.held = uint64_t(n) + 1;  // idle as after an expiry: output high
        }
        return;
    default:  // 0, 4: a new count starts over at once
        c.n = n;
        c.next_n = 0;
        c.armed = true;
        c.running = c.gate;
        c.start = now;
        c.held = 0;
    }
}

void set_gate(Counter &c, bool high, vclock now)
{
    if (high == c.gate)
        return;
    c.gate = high;
    if (!c.armed)
        return;
    if (!high) {
        // Modes 0, 2, 3, 4 pause; a triggered one-shot runs on.
        if (c.running && c.mode != 1 && c.mode != 5) {
            c.held = now - c.start;
            c.running = false;
        }
        return;
    }
    if (c.mode == 0 || c.mode == 4) {
        c.start = now - c.held;
        c.running = true;
        return;
    }
    // Modes 1, 2, 3, 5: a rising gate starts the count over.
    if (c.next_n) {
        c.n = c.next_n;
        c.next_n = 0;
    }
    c.start = now;
    c.held = 0;
    c.running = true;
}

void latch_count(Counter &c, vclock now)
{
    if (c.latched)
        return;  // the first latch holds until it is read
    c.latch = count_at(c, now);
    c.latched = c.access == 3 ? 2 : 1;
}

void latch_status(Counter &c, vclock now)
{
    if (c.status_latched)
        return;
    c.status =
        uint8_t((out_at(c, now) ? 0x80 : 0) | (!c.armed || c.next_n ? 0x40 : 0) | (c.mode_word & 0x3F));
    c.status_latched = true;
}

void write_mode(int i, uint8_t v, vclock now)
{
    Counter &c = ch[i];
    if ((v & 0x30) == 0) {
        latch_count(c, now);
        return;
    }
    before_change(i, now);
    c.mode_word = v;
    c.mode = (v >> 1) & 7;
    if (c.mode > 5)
        c.mode -= 4;  // 6 and 7 are 2 and 3
    c.access = (v >> 4) & 3;
    c.armed = c.running = c.count_written = false;
    c.next_n = 0;
    c.held = 0;
    c.write_high = c.read_high = false;
    c.latched = 0;
    c.status_latched = false;
    after_change(i, now);
}

void write_data(int i, uint8_t v, vclock now)
{
    Counter &c = ch[i];
    before_change(i, now);
    if (c.access == 1) {
        load(c, v, now);
    } else if (c.access == 2) {
        load(c, uint16_t(v << 8), now);
    } else if (!c.write_high) {
        c.low_byte = v;
        c.write_high = true;
        if (c.mode == 0)
            c.armed = c.running = false;  // counting stops, output low
    } else {
        c.write_high = false;
        load(c, uint16_t(c.low_byte | v << 8), now);
    }
    after_change(i, now);
}

uint8_t read_data(Counter &c, vclock now)
{
    if (c.status_latched) {
        c.status_latched = false;
        return c.status;
    }
    uint16_t v = c.latched ? c.latch : count_at(c, now);
    bool high = c.access == 2;
    if (c.access == 3) {
        high = c.read_high;
        c.read_high = !c.read_high;
    }
    if (c.latched)
        c.latched--;
    return uint8_t(high ? v >> 8 : v);
}

uint8_t pit_read(uint16_t port)
{
    if (port == 0x43)
        return 0xFF;  // the mode register cannot be read
    return read_data(ch[port - 0x40], vtime_now());
}

void pit_write(uint16_t port, uint8_t v)
{
    vclock now = vtime_now();
    if (port != 0x43) {
        write_data(port - 0x40, v, now);
    } else if ((v & 0xC0) == 0xC0) {  // read-back: bits 1-3 pick counters
        for (int i = 0; i < 3; i++) {
            if (!(v & (2 << i)))
                continue;
            if (!(v & 0x20))
                latch_count(ch[i], now);
            if (!(v & 0x10))
                latch_status(ch[i], now);
        }
    } else {
        write_mode(v >> 6, v, now);
    }
}

}  // namespace

void pit_power_on()
{
    irq_slot = vtimer_new(irq_fire);
    edge_slot = vtimer_new(edge_fire);
    irq_due = edge_due = NEVER;
    track2 = false;
    // Nothing counts until the BIOS programs the counters; each waits in
    // mode 3 with low/high access, output high. Channel 2's gate is closed.
    for (int i = 0; i < 3; i++) {
        ch[i] = Counter{};
        ch[i].mode_word = uint8_t(i << 6 | 0x36);
        ch[i].mode = 3;
        ch[i].access = 3;
        ch[i].n = 65536;
        ch[i].gate = i != 2;
    }
    port_claim(PIT_CH0, 4, pit_read, pit_write);
}

void pit_set_gate2(bool high)
{
    vclock now = vtime_now();
    before_change(2, now);
    set_gate(ch[2], high, now);
    after_change(2, now);
}

bool pit_out2() { return out_at(ch[2], vtime_now()); }

void pit_track_out2(bool on)
{
    if (on == track2)
        return;
    track2 = on;
    if (on) {
        vclock now = vtime_now();
        settle(ch[2], now);
        report_out2(now);
    } else {
        vtimer_cancel(edge_slot);
        edge_due = NEVER;
    }
}

bool pit_refresh_toggle()
{
    const Counter &c = ch[1];
    return c.running && (elapsed(c, vtime_now()) / c.n) & 1;
}

uint8_t pit_mode_word(int channel) { return ch[channel].mode_word; }

bool pit_count_written(int channel, uint16_t *count)
{
    *count = ch[channel].written;
    return ch[channel].count_written;
}
