// Opening and closing the editor's output device, with the Sound menu's
// check mark (item i is device i) on the device in use.
#pragma once
#include <cstdint>
#include "sound/output_module.h"

// 1 when the device is open, 0 when it failed (beep; PC speaker mode A is
// open instead).
int select_device(int16_t device);
void close_device(int16_t device);
