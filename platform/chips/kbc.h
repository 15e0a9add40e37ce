// The keyboard controller (8042) as the programs see it: port 0x60 holds
// the last set-1 scan code byte, bit 0 of port 0x64 says one is waiting, and
// each byte raises IRQ 1. Host inputs (terminal, window) feed it here.
#pragma once
#include <cstdint>

// Queues one scan code byte (make, break = make | 0x80, 0xE0 prefixes).
void kbc_send(uint8_t byte);
// Make then break of one key, with Shift or Ctrl around it when asked.
void kbc_press(uint8_t scan, bool shift = false, bool ctrl = false, bool extended = false);
// The keys a terminal byte stands for (ASCII, Enter, Esc, Backspace, Tab;
// a byte of 0x80 or more as its code typed with Alt on the keypad); false
// when the character has no key.
bool kbc_type_char(uint8_t c);
// A character code (1 to 255) typed as the PC keyboard types any code:
// Alt held while its decimal digits are pressed on the numeric keypad. The
// BIOS stores it with scan code 0. Text beyond ASCII reaches the programs
// this way, as its UTF-8 bytes one code each.
bool kbc_type_code(uint8_t code);
// Set-1 scan code of a plain ASCII character (0 if none) and whether it needs Shift.
uint8_t kbc_scan_for_char(uint8_t c, bool *shift);
void kbc_reset();
