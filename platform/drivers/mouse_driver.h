// The mouse driver's host side: the window reports the pointing device here
// and draws the pointer the driver describes. Programs use INT 33h.
#pragma once
#include <cstdint>

// Position in screen pixels (0..639, 0..349) and the buttons as the
// driver's bits: 1 left, 2 right, 4 middle.
void mouse_host_move(int x, int y);
void mouse_host_buttons(uint8_t bits);

// The pointer as the program set it up; false when it is hidden or there
// is no driver.
struct MousePointer {
    int x, y, hot_x, hot_y;
    uint16_t screen_mask[16];  // AND rows, bit 15 leftmost
    uint16_t cursor_mask[16];  // XOR rows
};
bool mouse_pointer(MousePointer *out);
// Changes whenever the pointer's look or place may have changed.
uint32_t mouse_generation();
