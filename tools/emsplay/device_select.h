// emsplay's output device: one of devices 0 to 4 on the sound module, on
// the Sound Blaster port /P gives, with the PC speaker as the fallback.
#pragma once
#include <cstdint>
#include "sound/device_select.h"

// 1 when the device is open; 0 when it failed (beep; PC speaker mode A is
// open instead).
int emsplay_select_device(int16_t device);
