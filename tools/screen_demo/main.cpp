// Draws the editor's frame and title on the graphics screen and waits for
// a key, Ctrl-Break or the window's close button (or, with a number of
// seconds, at most that long). With SONIVEX_SCREENSHOT=file.png the screen
// is saved as it stood when the demo leaves graphics mode.
#include "platform/bios/bios.h"
#include "platform/core/cpu.h"
#include "platform/dos/dos.h"
#include "platform/screen/graphics.h"
#include "platform/core/machine.h"
#include "platform/core/vtime.h"

#include <cstdio>
#include <cstdlib>

namespace {

volatile bool stop_requested;

int on_break()
{
    stop_requested = true;
    return 1;   // go on: the demo ends through its own end sequence
}

void draw_title_frame()
{
    graph_set_fill_colour(8);
    graph_bar(0, 0, 639, 349);
    graph_set_colour(9);
    graph_rectangle(0, 0, 639, 349);
    graph_line(0, 14, 639, 14);
    graph_set_colour(0);
    graph_text(222, 5, "\x04 Sonivex Version 1.0 \x04");
    graph_set_colour(15);
    graph_text(220, 4, "\x04 Sonivex Version 1.0 \x04");
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = 0;
    if (argc > 2 || (argc == 2 && ((seconds = std::atof(argv[1])) <= 0 || seconds > 86400))) {
        std::printf("Usage: %s [seconds]\n", argv[0]);
        return 2;
    }
    machine_config_from_env();
    machine_power_on();
    dos_ctrlbrk(on_break);
    int code = graph_open();
    if (code != GRAPH_OK) {
        std::printf("Graphics: %s\n", graph_error_text(code));
        dos_exit(1);
    }
    draw_title_frame();
    vclock end = seconds > 0 ? vtime_now() + vclock(seconds * PIT_HZ) : 0;
    while (!stop_requested && !bioskey(1) && (!end || vtime_now() < end))
        cpu_halt();
    graph_close();
    dos_exit(0);
}
