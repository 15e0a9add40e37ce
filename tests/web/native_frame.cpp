// The native editor's screen as its window presents it, for the browser
// tests: a screenshot the editor wrote (display memory only) put back into
// display memory, the editor's mouse pointer set up over it at (x, y) as
// the editor sets it up, and the frame composed as the window and the web
// page compose theirs. Written as an 8-bit palette PNG.
//   native_frame screenshot.png frame.png x y
#include <cstdio>
#include <cstdlib>

#include "editor/screen/mouse.h"
#include "platform/core/machine.h"
#include "platform/drivers/mouse_driver.h"
#include "platform/screen/graphics.h"
#include "platform/screen/png_write.h"
#include "platform/screen/window_paint.h"
#include "tests/platform/png_read.h"

namespace {

int palette_index(uint32_t rgb)
{
    for (int i = 0; i < 16; i++)
        if ((ega_palette[i] & 0xFFFFFF) == (rgb & 0xFFFFFF))
            return i;
    return -1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: native_frame screenshot.png frame.png x y\n");
        return 2;
    }
    PngImage shot;
    if (!png_read(argv[1], &shot) || shot.w != SCREEN_W || shot.h != SCREEN_H) {
        std::fprintf(stderr, "native_frame: %s is no 640x350 screenshot\n", argv[1]);
        return 1;
    }
    machine_power_on_for_test(MachineConfig{});
    graph_open();
    // Back into display memory a run of one colour at a time.
    for (int y = 0; y < SCREEN_H; y++) {
        for (int x = 0; x < SCREEN_W;) {
            int colour = palette_index(shot.at(x, y)), end = x;
            if (colour < 0) {
                std::fprintf(stderr, "native_frame: (%d,%d) is no EGA colour\n", x, y);
                return 1;
            }
            while (end + 1 < SCREEN_W && shot.at(end + 1, y) == shot.at(x, y))
                end++;
            graph_set_fill_colour(colour);
            graph_bar(x, y, end, y);
            x = end + 1;
        }
    }
    mouse_reset();
    mouse_set_pointer_shape(8, 8, pointer_shape);
    mouse_show();
    mouse_host_move(std::atoi(argv[3]), std::atoi(argv[4]));

    static uint32_t frame[SCREEN_W * SCREEN_H];
    static uint8_t indices[SCREEN_W * SCREEN_H];
    window_compose(frame);
    for (int i = 0; i < SCREEN_W * SCREEN_H; i++) {
        int colour = palette_index(frame[i]);
        if (colour < 0) {
            std::fprintf(stderr, "native_frame: the composed frame has a colour outside the palette\n");
            return 1;
        }
        indices[i] = uint8_t(colour);
    }
    return png_write_indexed(argv[2], SCREEN_W, SCREEN_H, indices, ega_palette, 16) ? 0 : 1;
}
