// The main loop as far as the editor screen exists so far: it applies the
// configured base rate and output device, then waits for the end of the run
// (Ctrl-Break, the window's close button, which arrives as a break, or Esc).
#include "editor/main_loop.h"

#include "editor/config_block.h"
#include "editor/device_select.h"
#include "editor/editing_state.h"
#include "platform/bios/bios.h"
#include "platform/core/cpu.h"
#include "sound/output_module.h"

void main_loop()
{
    set_base_rate(config.base_rate);
    select_device(config.output_device);
    while (!quit_requested) {
        if (bios_kbd_empty()) {
            cpu_halt();
            continue;
        }
        if ((bioskey(0) & 0xFF) == 27)
            quit_requested = 1;
    }
}
