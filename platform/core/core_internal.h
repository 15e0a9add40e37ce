// What the core files (CPU, memory, clock, machine) share; not for programs.
#pragma once
#include "platform/chips/pic.h"
#include "platform/core/vtime.h"

// The CPU's interrupt flag (IF).
extern bool cpu_interrupt_flag;
// Takes pending interrupts while interrupts are enabled.
void cpu_take_interrupts();
// Whether an interrupt could be taken right now.
inline bool cpu_interrupt_ready() { return cpu_interrupt_flag && pic_ready >= 0; }
// One bus cycle of time for a port access, then any interrupt now due;
// inline, as every port access runs it.
inline void cpu_bus_cycle()
{
    vtime_advance_to(vtime_now() + 1);
    if (cpu_interrupt_ready())
        cpu_take_interrupts();
}
// Resets the CPU state and fills the vector table with the BIOS's IRET.
void cpu_reset();
// Fresh zeroed real memory with no devices mapped.
void memory_reset();
// Advances time like vtime_advance_to, but returns early when an interrupt
// could be taken (a halted CPU wakes on it).
void vtime_advance_halted(vclock t);
// Host input poll and periodic host work (about once a real millisecond).
void host_service();
