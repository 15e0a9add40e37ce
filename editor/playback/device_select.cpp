// Device selection: close the old device, open the new one (the Sound
// Blaster DMA device through the probe, the interrupt search and the
// CT-VOICE driver), and fall back to the PC speaker when it does not answer.
#include "editor/playback/device_select.h"
#include "editor/config/config_block.h"
#include "editor/editing_state.h"
#include "editor/screen/menu.h"
#include "sound/ct_voice.h"
#include "sound/device_select.h"
#include "sound/sb_dsp.h"
#include "sound/timer_devices.h"

static bool open_dma_device(uint16_t port)
{
    sb_port = port;
    if (!(sb_probe() & SB_DSP))
        return false;
    if (sb_find_irq() == 0)
        return false;
    if (ctv_open() != 0)
        return false;
    dma_active = 1;
    ctv_speaker(0);
    return true;
}

static bool open_device(int16_t device)
{
    uint16_t port = uint16_t(0x200 + 16 * config.sb_port_digit);
    if (device == DEV_SB_DMA)
        return open_dma_device(port);
    return open_timer_device(device, port) == 0;
}

// The Sound menu's check mark follows the device in use.
int select_device(int16_t device)
{
    if (current_device >= 0 && current_device < DEV_COUNT)
        sound_menu[current_device].mark = 0;
    int opened = select_output_device(device, open_device, close_device);
    sound_menu[current_device].mark = 1;
    return opened;
}

void close_device(int16_t device)
{
    if (device != DEV_SB_DMA) {
        close_timer_device(device);
    } else if (dma_active) {
        ctv_terminate();
        dma_active = 0;
    }
}
