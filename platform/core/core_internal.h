// What the core files (CPU, memory, clock, machine) share; not for programs.
#pragma once
#include "platform/core/bus_cycle.h"
#include "platform/core/vtime.h"

// Resets the CPU state and fills the vector table with the BIOS's IRET.
void cpu_reset();
// Fresh zeroed real memory with no devices mapped.
void memory_reset();
// Advances time like vtime_advance_to, but returns early when an interrupt
// could be taken (a halted CPU wakes on it).
void vtime_advance_halted(vclock t);
// Host input poll and periodic host work (about once a real millisecond).
void host_service();
