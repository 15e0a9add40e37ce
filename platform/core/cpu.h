// The virtual CPU as the programs see it: the interrupt flag, the interrupt
// vector table with handlers as functions, software interrupts and HLT.
//
// There is one CPU thread: the program's main thread. Interrupts are taken at
// instruction boundaries, which here are the platform calls (port access,
// enable(), cpu_halt(), the DOS and BIOS services). A handler runs with
// interrupts disabled until it returns or calls enable() itself, exactly as
// after an INT on a real 8086, so two handlers never run at once unless a
// handler enables interrupts.
#pragma once
#include <cstdint>

struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;
    uint16_t flags = 0;  // bit 0: carry, bit 6: zero

    uint8_t ah() const { return uint8_t(ax >> 8); }
    uint8_t al() const { return uint8_t(ax & 0xFF); }
    uint8_t bh() const { return uint8_t(bx >> 8); }
    uint8_t bl() const { return uint8_t(bx & 0xFF); }
    uint8_t ch() const { return uint8_t(cx >> 8); }
    uint8_t cl() const { return uint8_t(cx & 0xFF); }
    uint8_t dh() const { return uint8_t(dx >> 8); }
    uint8_t dl() const { return uint8_t(dx & 0xFF); }
    void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
    void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
    void set_bh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
    void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
    void set_ch(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }
    void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
    void set_dh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }
    void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
    bool carry() const { return flags & 1; }
    void set_carry(bool c) { flags = uint16_t(c ? (flags | 1) : (flags & ~1u)); }
};

// A far address seg:off packed as (seg << 16) | off, as it stands in the table.
using far_ptr = uint32_t;
constexpr far_ptr make_far(uint16_t seg, uint16_t off) { return (uint32_t(seg) << 16) | off; }
constexpr uint16_t far_seg(far_ptr p) { return uint16_t(p >> 16); }
constexpr uint16_t far_off(far_ptr p) { return uint16_t(p & 0xFFFF); }

// An interrupt handler. Hardware interrupts get a scratch register set.
using isr_fn = void (*)(Regs &r);

// CLI / STI. enable() takes any pending interrupt at once.
void disable();
void enable();
bool interrupts_enabled();

// HLT: returns after at least one interrupt handler has run. Virtual time
// runs on while the CPU is halted (paced by the sound card), so polling
// loops cost no host CPU. With interrupts disabled it only lets time pass up
// to the next device event and returns.
void cpu_halt();
// What a halt outside any handler runs first, and again when a break comes
// while halted: the operating system's break check. DOS sets it at power-on.
void cpu_set_break_check(void (*check)());

// One round of a counted busy loop (a delay loop, a bounded poll). Costs a
// few virtual clocks so that such loops take time as on a real machine, and
// is an instruction boundary.
void cpu_loop_round();

// The far address that stands for a native handler in the vector table. The
// same function always gets the same address; its first byte is not an IRET.
far_ptr isr_address(isr_fn fn);
// Binds a handler to a fixed far address (a driver that must sit at a known
// segment, such as one whose device header is looked for there).
far_ptr isr_address_at(isr_fn fn, far_ptr where);
// The handler behind a far address, or nullptr (a bare IRET or garbage).
isr_fn isr_at(far_ptr p);

// The interrupt vector table entry n (the words at 0000:4n).
far_ptr getvect(int n);
void setvect(int n, far_ptr p);
inline void setvect(int n, isr_fn fn) { setvect(n, isr_address(fn)); }

// Calls the handler at p as an interrupt would (flags pushed, interrupts
// disabled inside). A bare IRET or an unknown address does nothing.
void call_isr(far_ptr p, Regs &r);

// INT n through the vector table.
void int86(int n, Regs &r);
