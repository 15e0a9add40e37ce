// The two 8259A interrupt controllers, cascaded on IRQ 2 as in an AT.
// Ports 0x20/0x21 (master) and 0xA0/0xA1 (slave): mask registers read and
// written, non-specific end-of-interrupt (0x20). IRQ n of the master is
// INT 08h + n, IRQ 8 + n of the slave INT 70h + n.
#pragma once
#include <cstdint>

void pic_reset();         // masks as the BIOS leaves them
void pic_raise(int irq);  // an edge on the line: request pending
void pic_lower(int irq);  // withdraw a request not yet taken
// The vector of the highest-priority request that may be taken now
// (unmasked, not below one in service), or -1. Does not acknowledge it.
int pic_pending_vector();
// Acknowledges the request for that vector: it moves to in-service.
void pic_acknowledge(int vector);
// What pic_pending_vector answers, kept up to date by every change, so that
// the CPU checks it at every instruction boundary without a call.
extern int pic_ready;
