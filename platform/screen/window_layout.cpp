// Where the picture sits in a window of any size, and which screen pixel a
// point of the window shows: the same for every host's window.
#include "platform/screen/window.h"
#include "platform/screen/graphics.h"

#include <algorithm>

ScreenRect window_layout(int out_w, int out_h, bool monitor)
{
    int w, h;
    if (monitor) {
        w = std::min(out_w, out_h * 4 / 3);
        h = w * 3 / 4;
    } else {
        int s = std::min(out_w / SCREEN_W, out_h / SCREEN_H);
        if (s >= 1) {
            w = SCREEN_W * s;
            h = SCREEN_H * s;
        } else {
            w = std::min(out_w, out_h * SCREEN_W / SCREEN_H);
            h = w * SCREEN_H / SCREEN_W;
        }
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

void window_point_to_screen(const ScreenRect &r, int wx, int wy, int *x, int *y)
{
    long px = wx < r.x ? 0 : long(wx - r.x) * SCREEN_W / r.w;
    long py = wy < r.y ? 0 : long(wy - r.y) * SCREEN_H / r.h;
    *x = int(std::min(px, long(SCREEN_W - 1)));
    *y = int(std::min(py, long(SCREEN_H - 1)));
}
