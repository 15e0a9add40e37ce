// BIOS services of the virtual PC. The handlers sit in the vector table
// (INT 08h, 09h, 11h, 16h, 1Ah, 1Bh) and programs reach them with int86 or
// through these helpers.
#pragma once
#include <cstdint>

// INT 11h: the equipment word (printers in bits 14-15, diskette drives
// bit 0 and bits 6-7).
uint16_t bios_equipment();

// INT 16h. bioskey(0) waits (halting) for a key and returns ASCII in the low
// byte and the scan code in the high byte; bioskey(1) returns that word for
// the next key without taking it, 0 when none waits; bioskey(2) the shift flags.
int bioskey(int cmd);

// The bell: a short tone of about 900 Hz on the speaker (timer channel 2 in
// mode 3, gate on) for a fraction of a second, leaving channel 2 and port
// 0x61 as they were. Console output of character 7 does this.
void bios_beep();

// Keyboard buffer in the BIOS data area (head 0x1A, tail 0x1C, 0x1E..0x3D):
// what the INT 09h handler stores; false when full.
bool bios_kbd_store(uint16_t code);
bool bios_kbd_empty();
void bios_kbd_clear();

// The default handlers, installed at power-on, exposed so a test can call them.
void bios_int08(struct Regs &r);  // tick count at 0040:006C, EOI
void bios_int09(struct Regs &r);  // scan code to buffer, Ctrl-Break -> INT 1Bh
