// sbfind: looks for a Sound Blaster at the usual ports and reports its port,
// its interrupt line and whether voice input/output and FM music are
// possible. Takes no arguments but --help and --version.
#include "platform/dos/dos.h"
#include "platform/core/machine.h"
#include "sound/sb_dsp.h"
#include "tools/common/path_names.h"
#include "tools/common/usual_options.h"

#include <cstdio>

// 0x220 to 0x260 in turn, stopping at the first port where anything
// answers; 0x210 last. The port tried last stays in sb_port.
static int scan_ports()
{
    static const uint16_t ports[] = {0x220, 0x230, 0x240, 0x250, 0x260};
    for (uint16_t port : ports) {
        sb_port = port;
        int flags = sb_probe();
        if (flags != 0)
            return flags;
    }
    sb_port = 0x210;
    return sb_probe();
}

int main(int argc, char **argv)
{
    // Arguments mean nothing to it, but the usual questions get an answer
    // before any device opens.
    UsualOption asked = usual_option(argc, argv);
    if (asked == USUAL_HELP) {
        std::printf("Usage: %s\nLooks for a Sound Blaster and reports its port, interrupt and abilities.\n",
                    program_name(argv[0]).c_str());
        return 0;
    }
    if (asked == USUAL_VERSION) {
        std::printf("SBFIND  Sound Blaster finder  Version 1.0\n");
        return 0;
    }
    machine_config_from_env();
    machine_power_on();
    int flags = scan_ports();
    std::printf("\nSBFIND  Sound Blaster finder  Version 1.0\n\n");
    if (flags == 0) {
        std::printf("Sound Blaster not present or I/O address not set on card.\n");
        dos_exit(0);
    }
    std::printf("Sound Blaster found at I/O address %x (hex).\n", sb_port);
    // Without a DSP the search's command write gives up on its own, and no
    // interrupt comes.
    uint16_t irq = sb_find_irq();
    if (irq != 0) {
        std::printf("Using interrupt number %d.\n", irq);
        if (!(flags & SB_DSP))
            std::printf("No ");
        std::printf("Voice I/O possible.\n");
    } else {
        std::printf("No interrupt set on card.\n");
        std::printf("No Voice I/O possible.\n");
    }
    if (!(flags & SB_FM))
        std::printf("No ");
    std::printf("FM music possible.\n");
    dos_exit(0);
}
