// The window's picture painted into its own pixels: the EGA screen with the
// mouse driver's pointer over it, scaled into the window as window_layout
// places it. After a full paint only what changed is painted again, so a
// trace running in one corner of the screen costs only that corner.
#pragma once
#include "platform/screen/window.h"

#include <cstdint>

// The window's pixels: 32 bits each, 8 bits a channel at these shifts.
struct PaintTarget {
    uint32_t *pixels;
    int pitch;  // pixels from one row to the next
    int w, h;
    int r_shift, g_shift, b_shift;
    uint32_t opaque;  // the alpha bits, all set (0 without alpha)
};

// The picture a frame presents, 640x350 ARGB: the EGA screen with the
// mouse driver's pointer over it (display memory itself is never touched).
void window_compose(uint32_t *frame);

// Paints the whole window: the picture and the black margins round it.
void window_paint_all(const PaintTarget &t, bool monitor_aspect);
// Paints again what changed since the last paint (the bytes the EGA saw
// changed, and the pointer's old and new place when it moved or changed)
// and puts the window rectangles round them, to be sent on, into `out`:
// at most `max` (beyond that, changes join the rectangle they enlarge
// least). Returns their count; 0 when nothing changed.
int window_paint_changes(const PaintTarget &t, bool monitor_aspect, ScreenRect *out, int max);
