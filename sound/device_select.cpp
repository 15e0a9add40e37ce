/*
 * Switches output devices: close the current one, open the requested one, and on failure beep,
 * turn the speaker on and select mode A the same way.
 */
#include "sound/device_select.h"
#include "sound/output_module.h"
#include "sound/timer_devices.h"

int16_t current_device = -1;

int select_output_device(int16_t device, bool (*open_fn)(int16_t), void (*close_fn)(int16_t))
{
    // Nothing is closed while current_device is still -1.
    if (current_device >= 0 && current_device < DEV_COUNT)
        close_fn(current_device);
    if (!open_fn(device)) {
        beep();
        speaker_enable();
        select_output_device(DEV_SPEAKER_A, open_fn, close_fn);
        return 0;
    }
    current_device = device;
    set_output_device(uint16_t(device));
    return 1;
}

void beep() { bell_with_device(current_device); }
