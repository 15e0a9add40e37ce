// Opening and closing the editor's output device, with the Sound menu's
// check marks following the device in use.
#pragma once
#include <cstdint>
#include "sound/output_module.h"

// One mark per Sound menu item (device number); 1 on the device in use.
extern uint8_t sound_menu_marks[DEV_COUNT];

// 1 when the device is open, 0 when it failed (beep; PC speaker mode A is
// open instead).
int select_device(int16_t device);
void close_device(int16_t device);
