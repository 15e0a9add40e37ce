// The instruction boundary at every port access: a clock of virtual time,
// then any interrupt now due. Inline with the port bus (ports.h), as a sound
// program's timer tick makes several accesses and the calls between them
// were much of what they cost. Not for programs to call.
#pragma once
#include "platform/chips/pic.h"
#include "platform/core/vtime.h"

// The CPU's interrupt flag (IF).
extern bool cpu_interrupt_flag;
// Takes pending interrupts while interrupts are enabled.
void cpu_take_interrupts();
// Whether an interrupt could be taken right now.
inline bool cpu_interrupt_ready() { return cpu_interrupt_flag && pic_ready >= 0; }
// One bus cycle of time for a port access, then any interrupt now due.
inline void cpu_bus_cycle()
{
    vtime_advance_to(vtime_now() + 1);
    if (cpu_interrupt_ready())
        cpu_take_interrupts();
}
