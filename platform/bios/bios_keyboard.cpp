// The BIOS keyboard services: the IRQ 1 handler (INT 09h), which turns scan
// codes into ASCII/scan words in the 16-word ring at 0040:001E and keeps the
// shift state at 0040:0017, and INT 16h, which hands the words out. Keys
// without a character (cursor keys, F1-F10, Alt-letters) are stored with
// ASCII 0 so that a program reads 0 and then the scan code. Digits typed
// on the keypad with Alt held make the character of that decimal code,
// stored with scan code 0 when Alt is released. Ctrl-Break empties the
// buffer, stores 0000h and calls INT 1Bh.
#include "platform/bios/bios.h"
#include "platform/core/cpu.h"
#include "platform/dos/dos.h"
#include "platform/chips/keymap.h"
#include "platform/core/power_order.h"
#include "platform/core/memory.h"
#include "platform/core/ports.h"
#include "platform/chips/io_ports.h"

namespace {

constexpr uint16_t BDA_SHIFT = 0x17, BDA_HELD = 0x18, BDA_ALT_KEYPAD = 0x19, BDA_BREAK = 0x71;
// Shift state bits (0040:0017); the toggles' bits in 0040:0018 say "held".
constexpr uint8_t RSHIFT = 0x01, LSHIFT = 0x02, CTRL = 0x04, ALT = 0x08, SCROLL = 0x10, NUM = 0x20,
                  CAPS = 0x40, INSERT = 0x80;
constexpr int NONE = -1;

bool e0;      // the last byte was the 0xE0 prefix of a grey key
int e1_skip;  // bytes of a Pause sequence still to pass over
bool ctrl_left, ctrl_right, alt_left, alt_right;
bool alt_digits;  // a keypad digit was typed since Alt went down

uint8_t flags() { return peekb(BDA_SEG, BDA_SHIFT); }

void set_flag(uint8_t bit, bool on)
{
    uint8_t f = flags();
    pokeb(BDA_SEG, BDA_SHIFT, uint8_t(on ? f | bit : f & ~bit));
}

// A lock key flips its state once per press, however long it is held.
void lock_key(uint8_t bit, bool release)
{
    uint8_t held = peekb(BDA_SEG, BDA_HELD);
    if (release) {
        pokeb(BDA_SEG, BDA_HELD, uint8_t(held & ~bit));
    } else if (!(held & bit)) {
        pokeb(BDA_SEG, BDA_HELD, uint8_t(held | bit));
        pokeb(BDA_SEG, BDA_SHIFT, uint8_t(flags() ^ bit));
    }
}

uint16_t next_slot(uint16_t off)
{
    off += 2;
    return off >= BDA_KBD_BUFFER_END ? BDA_KBD_BUFFER : off;
}

int ctrl_char(uint8_t scan)
{
    char c = keymap_plain[scan];
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 1;
    switch (scan) {
    case 0x01: return 0x1B;  // Esc
    case 0x03: return 0x00;  // Ctrl-2: NUL
    case 0x07: return 0x1E;  // Ctrl-6
    case 0x0C: return 0x1F;  // Ctrl--
    case 0x0E: return 0x7F;  // Ctrl-Backspace
    case 0x1A: return 0x1B;  // Ctrl-[
    case 0x1B: return 0x1D;  // Ctrl-]
    case 0x1C: return 0x0A;  // Ctrl-Enter
    case 0x2B: return 0x1C;  // Ctrl-backslash
    case 0x39: return 0x20;  // Ctrl-Space
    }
    return NONE;
}

// Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del: the scan code
// alone; a few have their own codes with Ctrl.
int cursor_key(uint8_t scan, bool ctrl, bool alt)
{
    if (alt)
        return NONE;
    if (!ctrl)
        return scan << 8;
    switch (scan) {
    case 0x47: return 0x7700;
    case 0x49: return 0x8400;
    case 0x4B: return 0x7300;
    case 0x4D: return 0x7400;
    case 0x4F: return 0x7500;
    case 0x51: return 0x7600;
    }
    return NONE;
}

// The word a key press stores, or NONE.
int translate(uint8_t scan, bool grey, uint8_t f)
{
    bool shift = f & (LSHIFT | RSHIFT), ctrl = f & CTRL, alt = f & ALT;
    if (grey) {
        if (scan == 0x1C)
            return ctrl ? 0x1C0A : 0x1C0D;  // keypad Enter
        if (scan == 0x35)
            return ctrl || alt ? NONE : 0x352F;  // keypad /
        if (scan < 0x47 || scan > 0x53 || scan == 0x4A || scan == 0x4C || scan == 0x4E)
            return NONE;
        return cursor_key(scan, ctrl, alt);
    }
    if (scan >= 0x3B && scan <= 0x44) {  // F1-F10
        int base = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
        return (base + scan - 0x3B) << 8;
    }
    if (scan >= 0x47 && scan <= 0x53) {  // the numeric keypad
        if (alt)
            return NONE;
        if (scan == 0x4A)
            return ctrl ? NONE : 0x4A2D;
        if (scan == 0x4E)
            return ctrl ? NONE : 0x4E2B;
        if (!ctrl && bool(f & NUM) != shift)
            return scan << 8 | "789-456+1230."[scan - 0x47];
        if (scan == 0x4C)
            return NONE;
        return cursor_key(scan, ctrl, false);
    }
    if (scan >= KEYMAP_SIZE)
        return NONE;  // F11, F12 and the like: not for this BIOS
    char plain = keymap_plain[scan];
    if (alt) {
        if (plain >= 'a' && plain <= 'z')
            return scan << 8;
        if (scan >= 0x02 && scan <= 0x0D)
            return (scan + 0x76) << 8;  // Alt-1 .. Alt-=
        return NONE;
    }
    if (ctrl) {
        int c = ctrl_char(scan);
        return c == NONE ? NONE : scan << 8 | c;
    }
    if (scan == 0x0F && shift)
        return 0x0F00;  // Shift-Tab
    char c = shift ? keymap_shift[scan] : plain;
    if ((f & CAPS) && plain >= 'a' && plain <= 'z')
        c = char(c ^ 0x20);
    return c ? scan << 8 | uint8_t(c) : NONE;
}

void ctrl_break(Regs &r)
{
    bios_kbd_clear();
    pokeb(BDA_SEG, BDA_BREAK, 0x80);
    int86(0x1B, r);
    bios_kbd_store(0x0000);
}

void key_byte(uint8_t code, Regs &r)
{
    if (e1_skip) {
        e1_skip--;
        return;
    }
    if (code == 0xE1) {
        e1_skip = 2;
        return;
    }
    if (code == 0xE0) {
        e0 = true;
        return;
    }
    bool grey = e0;
    e0 = false;
    if (code == 0x00 || code == 0xFF || code == 0xFA || code == 0xFE)
        return;  // overrun, ack, resend
    bool release = code & 0x80;
    uint8_t scan = code & 0x7F;
    switch (scan) {
    case 0x2A:
    case 0x36:
        // With E0 these are the keyboard's own shift games around grey keys.
        if (!grey)
            set_flag(scan == 0x2A ? LSHIFT : RSHIFT, !release);
        return;
    case 0x1D:
        (grey ? ctrl_right : ctrl_left) = !release;
        set_flag(CTRL, ctrl_left || ctrl_right);
        return;
    case 0x38:
        (grey ? alt_right : alt_left) = !release;
        set_flag(ALT, alt_left || alt_right);
        if (!release && !alt_digits) {
            pokeb(BDA_SEG, BDA_ALT_KEYPAD, 0);
        } else if (release && !(flags() & ALT) && alt_digits) {
            alt_digits = false;
            uint8_t typed = peekb(BDA_SEG, BDA_ALT_KEYPAD);
            pokeb(BDA_SEG, BDA_ALT_KEYPAD, 0);
            if (typed)
                bios_kbd_store(typed);
        }
        return;
    case 0x3A: lock_key(CAPS, release); return;
    case 0x45: lock_key(NUM, release); return;
    case 0x46:
        if (!release && (flags() & CTRL))
            ctrl_break(r);
        else if (!grey)
            lock_key(SCROLL, release);
        return;
    }
    if (release) {
        if (scan == 0x52)
            pokeb(BDA_SEG, BDA_HELD, uint8_t(peekb(BDA_SEG, BDA_HELD) & ~INSERT));
        return;
    }
    // Alt and a keypad digit: the code being typed grows by that digit.
    static const int8_t KEYPAD_DIGIT[13] = {7, 8, 9, -1, 4, 5, 6, -1, 1, 2, 3, 0, -1};
    if ((flags() & ALT) && !grey && scan >= 0x47 && scan <= 0x52 && KEYPAD_DIGIT[scan - 0x47] >= 0) {
        uint8_t typed = peekb(BDA_SEG, BDA_ALT_KEYPAD);
        pokeb(BDA_SEG, BDA_ALT_KEYPAD, uint8_t(typed * 10 + KEYPAD_DIGIT[scan - 0x47]));
        alt_digits = true;
        return;
    }
    int word = translate(scan, grey, flags());
    if (word == NONE)
        return;
    if (word == 0x5200) {
        lock_key(INSERT, false);
    }
    bios_kbd_store(uint16_t(word));  // a full buffer drops the key
}

void bios_int16(Regs &r)
{
    switch (r.ah()) {
    case 0x00: {  // wait for a key and take it
        enable();
        while (bios_kbd_empty()) {
            dos_check_break();  // a halt inside a handler does not look for one
            cpu_halt();
        }
        disable();
        uint16_t head = peek(BDA_SEG, BDA_KBD_HEAD);
        r.ax = peek(BDA_SEG, head);
        poke(BDA_SEG, BDA_KBD_HEAD, next_slot(head));
        break;
    }
    case 0x01:  // the next key, left in place; zero flag when none
        if (bios_kbd_empty()) {
            r.flags |= 0x40;
        } else {
            r.flags &= uint16_t(~0x40);
            r.ax = peek(BDA_SEG, peek(BDA_SEG, BDA_KBD_HEAD));
        }
        break;
    case 0x02: r.set_al(flags()); break;
    }
}

}  // namespace

void bios_keyboard_power_on()
{
    e0 = false;
    e1_skip = 0;
    ctrl_left = ctrl_right = alt_left = alt_right = false;
    alt_digits = false;
    poke(BDA_SEG, BDA_KBD_HEAD, BDA_KBD_BUFFER);
    poke(BDA_SEG, BDA_KBD_TAIL, BDA_KBD_BUFFER);
    pokeb(BDA_SEG, BDA_SHIFT, 0);
    pokeb(BDA_SEG, BDA_HELD, 0);
    pokeb(BDA_SEG, BDA_ALT_KEYPAD, 0);
    pokeb(BDA_SEG, BDA_BREAK, 0);
    setvect(0x09, bios_int09);
    setvect(0x16, bios_int16);
}

void bios_int09(Regs &r)
{
    key_byte(inportb(KBC_DATA), r);
    outportb(PIC1_COMMAND, PIC_EOI);
}

int bioskey(int cmd)
{
    Regs r;
    r.set_ah(uint8_t(cmd));
    int86(0x16, r);
    if (cmd == 1)
        return r.flags & 0x40 ? 0 : r.ax;
    if (cmd == 2)
        return r.al();
    return r.ax;
}

bool bios_kbd_store(uint16_t code)
{
    uint16_t tail = peek(BDA_SEG, BDA_KBD_TAIL), next = next_slot(tail);
    if (next == peek(BDA_SEG, BDA_KBD_HEAD))
        return false;
    poke(BDA_SEG, tail, code);
    poke(BDA_SEG, BDA_KBD_TAIL, next);
    return true;
}

bool bios_kbd_empty() { return peek(BDA_SEG, BDA_KBD_HEAD) == peek(BDA_SEG, BDA_KBD_TAIL); }

void bios_kbd_clear() { poke(BDA_SEG, BDA_KBD_HEAD, peek(BDA_SEG, BDA_KBD_TAIL)); }
