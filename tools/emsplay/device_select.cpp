// The current device is the /D value until the first selection, so that
// selection closes the very device it then opens; closing an unopened
// device only turns off what is off already.
#include "tools/emsplay/device_select.h"
#include "tools/emsplay/emsplay_options.h"
#include "sound/timer_devices.h"

static bool open_device(int16_t device)
{
    return open_timer_device(device, uint16_t(0x200 + 16 * settings.port_digit)) == 0;
}

int emsplay_select_device(int16_t device)
{
    return select_output_device(device, open_device, close_timer_device);
}
