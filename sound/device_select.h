// The output device in use, the selection that falls back to the PC speaker
// when a device does not answer, and the bell that sounds whatever device
// is open. The editor and emsplay share them.
#pragma once
#include <cstdint>

extern int16_t current_device;  // -1 until a device is selected

// Closes current_device with close_fn and opens device with open_fn (true:
// it answered). 1 when it is open; 0 when it failed: a beep, and PC speaker
// mode A is open instead.
int select_output_device(int16_t device, bool (*open_fn)(int16_t), void (*close_fn)(int16_t));
// The console bell, heard even while the speaker is held in sample mode.
void beep();
