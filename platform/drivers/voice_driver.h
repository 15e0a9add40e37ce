// Creative's CT-VOICE driver (CT-VOICE.DRV) as a resident module of the
// virtual PC: voice output and input on the Sound Blaster by DMA, with a
// status word in the caller's memory that is nonzero while a transfer runs.
#pragma once
#include <cstdint>
#include "platform/core/cpu.h"

// A far call to the driver: the function number (BX), inputs in r.ax, r.cx,
// r.dx, and ES:DI as the native pointer es_di. The result is stored in r.ax
// and returned; the other registers are left alone.
//
//  1  AX = base port (0x210..0x260)        2  AX = interrupt line (2, 3, 5, 7)
//  3  initialise: 0 ready, 1 no card at the port, 3 the interrupt line
//     does not reach the card
//  4  AX = 0 speaker off, else on          5  ES:DI = the status word
//  6  ES:DI = voice data blocks: start output
//  7  ES:DI = buffer, DX:CX = its size in bytes, AX = rate in Hz: start input
//  8  stop the transfer                    9  stop, speaker off, driver closed
// Functions 4 and above answer 0xFFFF until an initialisation has worked;
// 0 and 10 and above are not provided and answer 0xFFFF.
//
// The status word is written from the transfer's timer events on the CPU
// thread, so es_di of function 5 must stay valid while the driver is open.
uint16_t ctvoice_call(uint16_t function, Regs &r, void *es_di);
