// emsplay: plays a raw file of 8-bit unsigned samples, of any size up to
// the expanded memory installed, on output devices 0 to 4.
//   emsplay file [/R<rate>] [/B<base rate>] [/P<port>] [/D<device>] [/A] [/?]
#include "tools/emsplay/device_select.h"
#include "tools/emsplay/ems_interface.h"
#include "tools/emsplay/ems_loader.h"
#include "tools/emsplay/emsplay_options.h"
#include "platform/dos/dos.h"
#include "platform/core/machine.h"
#include "sound/output_module.h"
#include "sound/timer_devices.h"

#include <cstdio>

// Once the pages are taken and the timer and keyboard interrupts are about
// to be, a break (Ctrl-C, SIGINT, SIGTERM) must not end the run halfway: like
// a key it stops the sound, and the run ends as it always does.
static bool break_taken;
static int break_stops_sound()
{
    break_taken = true;
    stop_expanded();
    return 1;
}

int main(int argc, char **argv)
{
    machine_config_from_env();
    std::printf("\nEMSPLAY  Expanded memory sound player  Version 1.0\n"
                "(c) Sonivex developers\n\n");
    // Usage and command-line errors end the run before any device opens.
    parse_emsplay_options(argc, argv);
    machine_power_on();

    EmsStatus *ems = nullptr;
    uint8_t status = ems_init(&ems);
    if (status != 0) {
        std::printf("Expanded memory error [%xH].\n", status);
        dos_exit(1);
    }
    if (ems->version < 0x40) {
        std::printf("LIM EMM Version 4.0 required\n");
        dos_exit(1);
    }
    std::printf(" Total Expanded Memory:  %ldK\n", long(ems->total_pages) * 16);
    std::printf("  Free Expanded Memory:  %ldK\n", long(ems->free_pages) * 16);
    std::printf("  Memory Frame Address:  %04X:%04X\n\n", far_seg(ems->frame), far_off(ems->frame));
    std::printf("  File: %s\n", settings.file_name);
    std::printf("  Rate: %uHz\n", settings.sample_rate);
    std::printf("  Base: %uHz\n", settings.base_rate);
    set_base_rate(settings.base_rate);
    dos_ctrlbrk(break_stops_sound);

    int32_t size = 0;
    uint16_t handle = load_into_ems(ems, settings.file_name, &size);
    if (settings.amigafy)
        amigafy_ems(ems, handle, size);
    int16_t device = current_device < 0 ? int16_t(DEV_SPEAKER_A) : current_device;
    if (!emsplay_select_device(device))
        std::printf("  Device not found. Using PC Speaker\n");

    std::printf("Playing...\n");
    std::fflush(stdout);
    if (!break_taken)
        play_expanded(size, settings.sample_rate, handle);
    ems_free(handle);
    // The key that stopped the sound is the program's, not the shell's.
    if (dos_kbhit() && dos_getch() == 0)
        dos_getch();
    close_timer_device(current_device);
    dos_exit(0);
}
