// The current device is the /D value until the first selection, so that
// selection closes the very device it then opens; closing an unopened
// device only turns off what is off already.
#include "tools/emsplay/device_select.h"
#include "tools/emsplay/emsplay_options.h"
#include "platform/dos.h"
#include "sound/output_module.h"
#include "sound/sb_dsp.h"

static bool open_device(int16_t device)
{
    switch (device) {
    case DEV_SPEAKER_A:
    case DEV_SPEAKER_B:
        return speaker_enable() == 0;
    case DEV_SB_DIRECT:
        return sb_direct_open(uint16_t(0x200 + 16 * settings.port_digit)) == 0;
    case DEV_LPT1_DAC:
        return lpt1_dac_open() == 0;
    case DEV_LPT2_DAC:
        return lpt2_dac_open() == 0;
    default:
        return false;
    }
}

int select_device(int16_t device)
{
    if (current_device >= 0)
        close_device(current_device);
    if (!open_device(device)) {
        beep();
        speaker_enable();
        select_device(DEV_SPEAKER_A);
        return 0;
    }
    current_device = device;
    set_output_device(uint16_t(device));
    return 1;
}

void close_device(int16_t device)
{
    switch (device) {
    case DEV_SPEAKER_A:
    case DEV_SPEAKER_B:
        speaker_disable();
        break;
    case DEV_SB_DIRECT:
        sb_direct_speaker_off();
        break;
    default:
        break;
    }
}

void beep()
{
    bool speaker = current_device == DEV_SPEAKER_A || current_device == DEV_SPEAKER_B;
    if (speaker)
        speaker_disable();
    dos_putch(7);
    if (speaker)
        speaker_enable();
}
