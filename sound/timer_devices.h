// Opening and closing the devices the timer interrupt drives (0 to 4), and
// the console bell while one of them is open. The editor and emsplay build
// their device selection on these.
#pragma once
#include <cstdint>

// 0 when the device answered, -1 when it did not. sb_base is the Sound
// Blaster's port for the direct device.
int open_timer_device(int16_t device, uint16_t sb_base);
void close_timer_device(int16_t device);
// The bell character; with a speaker device open the speaker leaves sample
// mode around it, since the bell needs channel 2 as a square wave.
void bell_with_device(int16_t device);
