// The graphics library: the 640x350 16-colour EGA mode drawn through the
// graphics controller into display memory, so that the library and direct
// writes (the oscilloscope's XOR points) share one screen.
#pragma once
#include <cstdint>

constexpr int SCREEN_W = 640, SCREEN_H = 350;
enum { GRAPH_COPY = 0, GRAPH_XOR = 1 };

// Opens the mode (and the window that shows it). GRAPH_OK on success, else
// an error code whose text graph_error_text gives. Unit-test machines get
// the mode without a window.
enum { GRAPH_OK = 0, GRAPH_ERR_NO_DISPLAY = -2, GRAPH_ERR_WINDOW = -3 };
int graph_open();
const char *graph_error_text(int code);
void graph_close();  // back to text mode
bool graph_is_open();
// The title of the window that shows the screen (UTF-8).
void graph_set_title(const char *title);

void graph_set_colour(int colour);              // lines, rectangles, text
void graph_set_write_mode(int mode);            // lines and rectangles
void graph_set_line_pattern(uint16_t pattern);  // 0xFFFF solid
void graph_set_fill_colour(int colour);         // bars and ellipses (solid)
// Bars, ellipses and text are always copied; an ellipse's outline takes the
// drawing colour and its inside the fill colour.

void graph_bar(int left, int top, int right, int bottom);
void graph_rectangle(int left, int top, int right, int bottom);
void graph_line(int x1, int y1, int x2, int y2);
void graph_fill_ellipse(int x, int y, int rx, int ry);
// 8x8 text, top-left at (x, y), only the character's pixels are set.
void graph_text(int x, int y, const char *text);

// The colour index of the pixel at (x, y), read from the four planes.
int graph_get_pixel(int x, int y);
// Writes the screen as a 640x350 PNG, one pixel per EGA pixel (never the
// mouse pointer); false when the file cannot be written.
bool graph_save_png(const char *path);
// The standard 16 EGA colours as 0xRRGGBB.
extern const uint32_t ega_palette[16];
