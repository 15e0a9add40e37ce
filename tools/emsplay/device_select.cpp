// The current device is the /D value until the first selection, so that
// selection closes the very device it then opens; closing an unopened
// device only turns off what is off already.
#include "tools/emsplay/device_select.h"
#include "tools/emsplay/emsplay_options.h"
#include "sound/output_module.h"
#include "sound/timer_devices.h"

int select_device(int16_t device)
{
    if (current_device >= 0)
        close_device(current_device);
    if (open_timer_device(device, uint16_t(0x200 + 16 * settings.port_digit)) != 0) {
        beep();
        speaker_enable();
        select_device(DEV_SPEAKER_A);
        return 0;
    }
    current_device = device;
    set_output_device(uint16_t(device));
    return 1;
}

void close_device(int16_t device) { close_timer_device(device); }

void beep() { bell_with_device(current_device); }
