// The editor's mouse module over the INT 33h driver: tested once, every
// operation a no-op (result -1) without a driver.
#pragma once
#include <cstdint>

extern uint8_t mouse_state;  // 0 untested, 1 present, 0xFF none
extern const uint16_t pointer_shape[32];

void mouse_reset();
void mouse_show();
void mouse_hide();
void mouse_get_state(int *x, int *y, int *buttons);
int16_t mouse_buttons();
void mouse_set_pointer_shape(int hot_x, int hot_y, const uint16_t *masks);
