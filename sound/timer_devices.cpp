/*
 * Maps device numbers to their open and close calls, with both speaker numbers sharing one path,
 * and rings the bell by briefly disabling an open speaker.
 */
#include "sound/timer_devices.h"
#include "sound/output_module.h"
#include "sound/sb_dsp.h"
#include "platform/dos/dos.h"

int open_timer_device(int16_t device, uint16_t sb_base)
{
    switch (device) {
    case DEV_SPEAKER_A:
    case DEV_SPEAKER_B: return speaker_enable();
    // Any nonzero result from sb_direct_open becomes -1.
    case DEV_SB_DIRECT: return sb_direct_open(sb_base) == 0 ? 0 : -1;
    case DEV_LPT1_DAC: return lpt1_dac_open();
    case DEV_LPT2_DAC: return lpt2_dac_open();
    default: return -1;
    }
}

void close_timer_device(int16_t device)
{
    switch (device) {
    case DEV_SPEAKER_A:
    case DEV_SPEAKER_B: speaker_disable(); break;
    case DEV_SB_DIRECT: sb_direct_speaker_off(); break;
    // The parallel-port DACs and unknown numbers have nothing to close.
    default: break;
    }
}

void bell_with_device(int16_t device)
{
    bool speaker = device == DEV_SPEAKER_A || device == DEV_SPEAKER_B;
    if (speaker)
        speaker_disable();
    dos_putch(7);
    if (speaker)
        speaker_enable();
}
