// Opening and closing the graphics mode: the video mode set on the EGA and
// the window that shows it (not on unit-test machines, which have no host
// display), and the screenshot SONIVEX_SCREENSHOT asks for when a program
// leaves the mode.
#include "platform/screen/graphics.h"
#include "platform/chips/ega.h"
#include "platform/core/machine.h"
#include "platform/screen/png_write.h"
#include "platform/screen/window.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

// The 16 EGA colour indices as 0xRRGGBB; graph_save_png writes all of them as the PNG palette.
const uint32_t ega_palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                  0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                  0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

namespace {

// Lets a second graph_open, or a graph_close without an open, return at once.
bool is_open;
// Zero at start; window_open fills it with the host's reason, and graph_error_text appends it in
// parentheses.
char error_detail[200];

}  // namespace

int graph_open()
{
    if (is_open)
        return GRAPH_OK;
    // Without host I/O no window is made, but the EGA mode is still set.
    if (machine_has_host_io()) {
        int code = window_open(error_detail, sizeof error_detail);
        if (code != GRAPH_OK)
            return code;
    }
    ega_set_mode();
    // Every open starts from the same drawing state: colour 15 for lines and fills, copy mode,
    // solid pattern.
    graph_set_colour(15);
    graph_set_fill_colour(15);
    graph_set_write_mode(GRAPH_COPY);
    graph_set_line_pattern(0xFFFF);
    is_open = true;
    return GRAPH_OK;
}

const char *graph_error_text(int code)
{
    // Static buffer, so the returned text lasts only until the next call.
    static char text[300];
    const char *what;
    switch (code) {
    case GRAPH_OK: return "No error";
    case GRAPH_ERR_NO_DISPLAY: what = "No display for the graphics screen"; break;
    case GRAPH_ERR_WINDOW: what = "The graphics window cannot be opened"; break;
    default: return "Unknown graphics error";
    }
    if (error_detail[0])
        std::snprintf(text, sizeof text, "%s (%s)", what, error_detail);
    else
        std::snprintf(text, sizeof text, "%s", what);
    return text;
}

void graph_close()
{
    if (!is_open)
        return;
    is_open = false;
    const char *shot = std::getenv("SONIVEX_SCREENSHOT");
    // An unset or empty variable means no screenshot; a failed write is only reported, and closing
    // goes on.
    if (shot && *shot && !graph_save_png(shot))
        std::fprintf(stderr, "%s: cannot write the screenshot %s\n", program_invocation_short_name, shot);
    window_close();
}

bool graph_is_open() { return is_open; }

void graph_set_title(const char *title) { window_set_title(title); }

int graph_get_pixel(int x, int y) { return ega_pixel(x, y); }

bool graph_save_png(const char *path)
{
    // Each pixel is one shadow byte holding a colour index from 0 to 15.
    return png_write_indexed(path, SCREEN_W, SCREEN_H, ega_shadow(), ega_palette, 16);
}
