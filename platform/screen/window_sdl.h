// The SDL window (window.h): SDL's keys as the PC keyboard's.
#pragma once
#include "platform/screen/window.h"

#include <cstdint>

// The key an SDL key-down (keycode, modifier bits) stands for. False for
// keys that arrive as text (printable characters without Ctrl) or that the
// PC keyboard does not have.
bool window_key_for(int32_t keycode, uint16_t mods, KeyStroke *out);
