// emsplay's output device: opening one of devices 0 to 4 on the sound
// module, with the PC speaker as the fallback, and closing it again.
#pragma once
#include <cstdint>

// 1 when the device is open; 0 when it failed (beep; PC speaker mode A is
// open instead).
int select_device(int16_t device);
void close_device(int16_t device);
// The console bell, heard even while the speaker is held in sample mode.
void beep();
