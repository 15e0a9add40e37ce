// The window that shows the graphics screen and takes the keyboard and
// mouse while the graphics mode is open: the SDL window natively, the
// page's canvas in the browser. It lives on the CPU thread: its events are
// handled by the host input poll, frames are presented by a host tick at
// most 60 times a real second.
#pragma once
#include <cstdint>

// Creates the window and installs it as the host input. GRAPH_OK, or
// GRAPH_ERR_NO_DISPLAY / GRAPH_ERR_WINDOW with the host's reason in `why`.
// SONIVEX_ASPECT=4:3 starts with the monitor look instead of sharp pixels.
int window_open(char *why, int why_size);
// Destroys it and gives the input back to the previous source (the terminal).
void window_close();
bool window_is_open();
// The window's title bar text (nothing without a window).
void window_set_title(const char *title);

// Where the 640x350 picture goes in an output of out_w x out_h pixels:
// sharp is the largest whole multiple that fits (scaled down only when even
// 1:1 does not fit), the monitor look the largest 4:3 rectangle; centred.
struct ScreenRect {
    int x, y, w, h;
};
ScreenRect window_layout(int out_w, int out_h, bool monitor_aspect);
// The screen pixel under window point (wx, wy); points in a margin go to
// the nearest pixel.
void window_point_to_screen(const ScreenRect &r, int wx, int wy, int *x, int *y);

// One key of the PC keyboard: set-1 make code, with Shift or Ctrl held
// around it, and whether it is a grey (0xE0-prefixed) key.
struct KeyStroke {
    uint8_t scan;
    bool shift, ctrl, extended;
};
