// The 8042 keyboard controller with a keyboard behind it. The keyboard sends
// set-1 scan code bytes one at a time; each lands in the output buffer
// (port 0x60), sets bit 0 of the status port 0x64 and raises IRQ 1.
// Reading port 0x60 empties the buffer, but the byte stays readable, and the
// keyboard sends its next byte about a millisecond later (a byte's time on
// its serial line): a handler that reads the port twice, or one that reads
// it and chains to the BIOS, sees the same byte, and every byte raises
// exactly one interrupt. Until a byte is read the keyboard holds the rest,
// so none is lost. Commands written to the ports are taken and ignored.
#include "platform/chips/kbc.h"
#include "platform/chips/keymap.h"
#include "platform/core/power_order.h"
#include "platform/chips/pic.h"
#include "platform/core/ports.h"
#include "platform/core/vtime.h"
#include "platform/chips/io_ports.h"

namespace {

constexpr int QUEUE = 256;  // the keyboard's own buffer
constexpr vclock BYTE_CLOCKS = PIT_HZ / 1000;

uint8_t queue[QUEUE];
int q_head, q_count;
uint8_t data;  // the output buffer
bool full;     // status bit 0
int slot = -1;
vclock next_free;  // when the keyboard may send its next byte

constexpr uint8_t STATUS_SYSTEM = 0x04, STATUS_NOT_INHIBITED = 0x10;

void deliver()
{
    data = queue[q_head];
    q_head = (q_head + 1) % QUEUE;
    q_count--;
    full = true;
    pic_raise(1);
}

// A key after a quiet spell arrives at once; the bytes of a burst follow
// one another at the keyboard's pace.
void send_when_free()
{
    if (full || !q_count || vtimer_active(slot))
        return;
    if (vtime_now() >= next_free)
        deliver();
    else
        vtimer_set(slot, next_free);
}

uint8_t kbc_read(uint16_t port)
{
    if (port == KBC_STATUS)
        return uint8_t(STATUS_SYSTEM | STATUS_NOT_INHIBITED | (full ? 1 : 0));
    // The next byte follows a while after this one is taken, so a handler
    // that reads the port twice sees the same byte.
    full = false;
    if (next_free < vtime_now() + BYTE_CLOCKS)
        next_free = vtime_now() + BYTE_CLOCKS;
    send_when_free();
    return data;
}

}  // namespace

void kbc_power_on()
{
    slot = vtimer_new(deliver);
    kbc_reset();
    port_claim(KBC_DATA, 1, kbc_read, nullptr);
    port_claim(KBC_STATUS, 1, kbc_read, nullptr);
}

void kbc_send(uint8_t byte)
{
    if (q_count == QUEUE)
        return;  // a full keyboard drops what it cannot hold
    queue[(q_head + q_count) % QUEUE] = byte;
    q_count++;
    send_when_free();
}

void kbc_press(uint8_t scan, bool shift, bool ctrl, bool extended)
{
    // Whole keystrokes or nothing: a lost release would leave a key held.
    int bytes = 2 * (1 + shift + ctrl + extended);
    if (QUEUE - q_count < bytes)
        return;
    if (shift)
        kbc_send(0x2A);
    if (ctrl)
        kbc_send(0x1D);
    if (extended)
        kbc_send(0xE0);
    kbc_send(scan);
    if (extended)
        kbc_send(0xE0);
    kbc_send(uint8_t(scan | 0x80));
    if (ctrl)
        kbc_send(0x9D);
    if (shift)
        kbc_send(0xAA);
}

uint8_t kbc_scan_for_char(uint8_t c, bool *shift)
{
    *shift = false;
    if (c == 0)
        return 0;
    for (int scan = 1; scan < KEYMAP_SIZE; scan++) {
        if (keymap_plain[scan] == char(c))
            return uint8_t(scan);
    }
    for (int scan = 1; scan < KEYMAP_SIZE; scan++) {
        if (keymap_shift[scan] == char(c)) {
            *shift = true;
            return uint8_t(scan);
        }
    }
    return 0;
}

bool kbc_type_code(uint8_t code)
{
    // The keypad's digit keys, 0 to 9.
    static const uint8_t KEYPAD[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    constexpr uint8_t ALT = 0x38;
    if (code == 0 || QUEUE - q_count < 2 + 2 * 3)
        return false;
    kbc_send(ALT);
    for (int divisor = 100; divisor >= 1; divisor /= 10) {
        uint8_t key = KEYPAD[code / divisor % 10];
        kbc_send(key);
        kbc_send(uint8_t(key | 0x80));
    }
    kbc_send(uint8_t(ALT | 0x80));
    return true;
}

bool kbc_type_char(uint8_t c)
{
    if (c >= 0x80)
        return kbc_type_code(c);
    if (c == '\n')
        c = '\r';  // a terminal's Enter may come as either
    if (c == 0x7F)
        c = '\b';  // and its Backspace as DEL
    bool shift;
    uint8_t scan = kbc_scan_for_char(c, &shift);
    if (scan) {
        kbc_press(scan, shift);
        return true;
    }
    if (c >= 1 && c <= 26) {  // Ctrl-A .. Ctrl-Z
        kbc_press(kbc_scan_for_char(uint8_t('a' + c - 1), &shift), false, true);
        return true;
    }
    return false;
}

void kbc_reset()
{
    q_head = q_count = 0;
    data = 0;
    full = false;
    next_free = 0;
    if (slot >= 0)
        vtimer_cancel(slot);
}
