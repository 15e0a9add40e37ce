// The CPU's side of interrupts: the interrupt flag, the vector table in
// real memory with native handlers behind far addresses, delivery of
// hardware interrupts at instruction boundaries, HLT.
#include "platform/core/cpu.h"
#include "platform/core/core_internal.h"
#include "platform/core/host.h"
#include "platform/core/machine.h"
#include "platform/core/memory.h"
#include "platform/chips/pic.h"
#include "platform/core/vtime.h"
#include "platform/bytes/byte_order.h"

#include <cstdio>
#include <cstdlib>

namespace {

void no_break_check() {}
void (*break_check)() = no_break_check;

// Native handlers get far addresses 16 bytes apart in a segment of their
// own; each such "thunk" starts with a far jump, never with an IRET.
constexpr uint16_t THUNK_SEG = 0x0800;
constexpr int MAX_HANDLERS = 512;
// Where the BIOS keeps the IRET that empty vectors point at.
constexpr far_ptr BIOS_IRET = make_far(0xF000, 0xFF53);
constexpr uint8_t OP_IRET = 0xCF, OP_JMP_FAR = 0xEA;

struct Binding {
    far_ptr where;
    isr_fn fn;
};
Binding bindings[MAX_HANDLERS];
int binding_count;
int thunk_count;

int depth;                  // handlers running
uint64_t interrupts_taken;  // for HLT: has one been taken since?
// The vector table at 0000:0000: real memory keeps its address for good,
// so every interrupt taken reads it without a call.
const uint8_t *vector_table;

void run_handler(isr_fn fn, Regs &r)
{
    bool saved = cpu_interrupt_flag;
    cpu_interrupt_flag = false;
    depth++;
    fn(r);
    depth--;
    cpu_interrupt_flag = saved;  // IRET restores the flags
}

}  // namespace

bool cpu_interrupt_flag = true;

void cpu_set_break_check(void (*check)()) { break_check = check; }

void cpu_reset()
{
    break_check = no_break_check;
    binding_count = 0;
    thunk_count = 0;
    cpu_interrupt_flag = true;
    depth = 0;
    vector_table = real_ptr(0, 0);
    *real_ptr(BIOS_IRET) = OP_IRET;
    for (int n = 0; n < 256; n++)
        setvect(n, BIOS_IRET);
}

void disable() { cpu_interrupt_flag = false; }

void enable()
{
    cpu_interrupt_flag = true;
    cpu_take_interrupts();
}

bool interrupts_enabled() { return cpu_interrupt_flag; }

void cpu_take_interrupts()
{
    while (cpu_interrupt_flag && pic_ready >= 0) {
        int vector = pic_ready;
        pic_acknowledge(vector);
        interrupts_taken++;
        Regs r;
        if (isr_fn fn = isr_at(getvect(vector)))
            run_handler(fn, r);
    }
}

void cpu_loop_round()
{
    // A loop round of a few instructions on an old PC: about 2 µs.
    vtime_advance_to(vtime_now() + 2);
    if (cpu_interrupt_ready())
        cpu_take_interrupts();
}

void cpu_halt()
{
    if (depth == 0)
        break_check();
    uint64_t before = interrupts_taken;
    if (!cpu_interrupt_flag) {
        // Only an NMI would wake a real CPU here; let time reach the next event.
        vtime_advance_to(vtime_next_event());
        return;
    }
    vclock halted_at = vtime_now();
    for (;;) {
        if (cpu_interrupt_ready())
            cpu_take_interrupts();
        if (interrupts_taken != before)
            return;
        // Ctrl-Break comes through the keyboard's interrupt on a real PC, so
        // it wakes a halted CPU too.
        if (depth == 0 && host_break_pending()) {
            break_check();
            return;
        }
        // A test machine has no host to wake it: a halt nothing ends is a
        // fault in the test, better reported than spun on for ever.
        if (vtime_now() - halted_at > 600ull * PIT_HZ && !machine_has_host_io()) {
            std::fprintf(stderr, "cpu_halt: nothing woke the CPU in 600 s of virtual time\n");
            std::abort();
        }
        // Time runs on through the devices' events without coming back
        // here until one raises an interrupt, or for 100 ms at most.
        vtime_advance_halted(vtime_now() + PIT_HZ / 10);
    }
}

far_ptr isr_address_at(isr_fn fn, far_ptr where)
{
    for (int i = 0; i < binding_count; i++) {
        if (bindings[i].where == where) {
            bindings[i].fn = fn;
            return where;
        }
    }
    if (binding_count == MAX_HANDLERS) {
        std::fprintf(stderr, "too many interrupt handlers\n");
        std::abort();
    }
    bindings[binding_count++] = {where, fn};
    return where;
}

far_ptr isr_address(isr_fn fn)
{
    for (int i = 0; i < binding_count; i++)
        if (bindings[i].fn == fn && far_seg(bindings[i].where) == THUNK_SEG)
            return bindings[i].where;
    far_ptr where = make_far(THUNK_SEG, uint16_t(thunk_count++ * 16));
    *real_ptr(where) = OP_JMP_FAR;
    return isr_address_at(fn, where);
}

isr_fn isr_at(far_ptr p)
{
    // Bindings are only added (or rebound in place) until the next reset,
    // so the last one found is checked first: a playback asks for the same
    // timer handler at every tick.
    static int last = 0;
    if (last < binding_count && bindings[last].where == p)
        return bindings[last].fn;
    for (int i = 0; i < binding_count; i++) {
        if (bindings[i].where == p) {
            last = i;
            return bindings[i].fn;
        }
    }
    return nullptr;
}

far_ptr getvect(int n)
{
    // The table is plain memory, read at every interrupt taken.
    const uint8_t *v = vector_table + (n & 0xFF) * 4;
    return make_far(le16(v + 2), le16(v));
}

void setvect(int n, far_ptr p)
{
    poke(0, uint16_t(n * 4), far_off(p));
    poke(0, uint16_t(n * 4 + 2), far_seg(p));
}

void call_isr(far_ptr p, Regs &r)
{
    if (isr_fn fn = isr_at(p))
        run_handler(fn, r);
}

void int86(int n, Regs &r) { call_isr(getvect(n), r); }
