#include "platform/screen/key_queue.h"
#include "platform/bios/bios.h"
#include "platform/chips/kbc.h"

#include <cstdint>

namespace {

constexpr int PENDING = 64;

// A key to press, or (scan 0) a character code to type with Alt and the keypad.
struct Pending {
    KeyStroke key;
    uint8_t code;
};
Pending pending[PENDING];
int pending_head, pending_count;

// Room for n more; a held key does not pile up repeats behind a busy program.
bool room_for(int n, bool repeat) { return !(repeat && pending_count) && PENDING - pending_count >= n; }

void queue(const Pending &p) { pending[(pending_head + pending_count++) % PENDING] = p; }

}  // namespace

void key_queue_key(const KeyStroke &k, bool repeat)
{
    if (room_for(1, repeat))
        queue({k, 0});
}

void key_queue_text(const char *text, bool repeat)
{
    for (const char *p = text; *p;) {
        uint8_t c = uint8_t(*p);
        if (c < 0x80) {
            bool shift;
            uint8_t scan = c >= 0x20 && c <= 0x7E ? kbc_scan_for_char(c, &shift) : 0;
            if (scan)
                key_queue_key({scan, shift, false, false}, repeat);
            p++;
            continue;
        }
        int n = 1;
        while (p[n] && (uint8_t(p[n]) & 0xC0) == 0x80)
            n++;
        if (room_for(n, repeat))
            for (int i = 0; i < n; i++)
                queue({{0, false, false, false}, uint8_t(p[i])});
        p += n;
    }
}

void key_queue_feed()
{
    if (!pending_count || !bios_kbd_empty())
        return;
    const Pending &p = pending[pending_head];
    if (p.key.scan)
        kbc_press(p.key.scan, p.key.shift, p.key.ctrl, p.key.extended);
    else
        kbc_type_code(p.code);
    pending_head = (pending_head + 1) % PENDING;
    pending_count--;
}

void key_queue_clear() { pending_count = 0; }
