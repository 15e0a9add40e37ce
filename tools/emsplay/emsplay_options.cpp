// Options start with "/" or "-" and are at least two characters long; the
// letter is taken in either case and a value follows it directly
// ("/R22000"). Anything else is the file name.
#include "tools/emsplay/emsplay_options.h"
#include "tools/common/path_names.h"
#include "platform/dos/dos.h"
#include "sound/output_module.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Defaults: rate 11000 Hz, base rate 20000 Hz, port digit 2 (0x220), no sign flip, no file yet.
EmsplaySettings settings = {11000, 20000, 2, false, nullptr};

namespace {

constexpr long RATE_MIN = 1000, RATE_MAX = 65535;
constexpr long BASE_MIN = 5000, BASE_MAX = 24000;
constexpr long PORT_MIN = 1, PORT_MAX = 6;
// The device bounds come from the device enumeration, while the help text states them as 0 to 4.
constexpr long DEVICE_MIN = DEV_SPEAKER_A, DEVICE_MAX = DEV_LPT2_DAC;

// Set at the start of parsing, so every usage text can show it.
std::string program;

// A decimal number as the option gives it; text that is no number reads as
// 0. Values beyond 32 bits stay beyond every range instead of wrapping
// into one.
long option_value(const char *text)
{
    // strtoll reads text without digits as 0. Clamping keeps "/R99999999999" above RATE_MAX
    // instead of letting it wrap into the range.
    long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return long(v);
}

long checked(const char *text, long low, long high, const char *message)
{
    long v = option_value(text);
    // Both bounds are inclusive; a value outside them ends the program through the usage text.
    if (v < low || v > high)
        usage_and_exit(message);
    return v;
}

void take_option(const char *arg)
{
    // Options are at least two characters long, so the letter always exists; an empty value reads
    // as 0, which lies outside every checked range.
    char letter = arg[1];
    const char *value = arg + 2;
    switch (std::toupper(uint8_t(letter))) {
    case 'R':
        // The range check comes before the cast, so the value always fits 16 bits.
        settings.sample_rate = uint16_t(checked(value, RATE_MIN, RATE_MAX, "Sample rate error."));
        break;
    case 'B':
        settings.base_rate = uint16_t(checked(value, BASE_MIN, BASE_MAX, "Base rate error."));
        // Applied as soon as it is read; main sets the same rate again before loading.
        set_base_rate(settings.base_rate);
        break;
    case 'P': settings.port_digit = uint16_t(checked(value, PORT_MIN, PORT_MAX, "Port error.")); break;
    // Stored in current_device, which main opens, or replaces with PC speaker mode A while it is
    // still negative.
    case 'D': current_device = int16_t(checked(value, DEVICE_MIN, DEVICE_MAX, "Device error.")); break;
    case 'A': settings.amigafy = true; break;
    case '?': usage_and_exit("Refer to documentation for more help.");
    default: {
        char message[32];
        // The letter is shown as it was typed, so "/x" gives: Unknown option "x".
        std::snprintf(message, sizeof message, "Unknown option \"%c\"", letter);
        usage_and_exit(message);
    }
    }
}

}  // namespace

void usage_and_exit(const char *message)
{
    std::printf("Usage: %s <filename> [<options>]\n", program.c_str());
    std::printf("Options:\n");
    std::printf("\t/%c<samplerate> Sets sample rate, <samplerate> = %u to %u\n", 'R', unsigned(RATE_MIN),
                unsigned(RATE_MAX));
    std::printf("\t/%c<baserate>   Sets base rate, <baserate> = %u to %u\n", 'B', unsigned(BASE_MIN),
                unsigned(BASE_MAX));
    std::printf("\t/P<port>       Sets Sound Blaster 2x0H I/O port, <port> = 1 to 6\n");
    std::printf("\t/%c             Shows this help message\n", '?');
    std::printf("\t/A             Amigafy, change data to unsigned\n");
    std::printf("\t/%c<device>     Sets device, <device> = 0 to 4\n", 'D');
    std::printf("\t\t0 = PC Speaker mode A\n");
    std::printf("\t\t1 = PC Speaker mode B\n");
    std::printf("\t\t2 = Sound Blaster, direct\n");
    std::printf("\t\t3 = LPT1, printer port 1\n");
    std::printf("\t\t4 = LPT2, printer port 2\n");
    std::printf("\n%s\n\n", message);
    // Every path through the usage text, errors included, ends with exit code 0.
    dos_exit(0);
}

void parse_emsplay_options(int argc, char **argv)
{
    // Set before any argument is examined, because any of them may end in the usage text.
    program = program_name(argv[0]);
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        // Checked before the option test, which would otherwise read "-h" as the option letter h.
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h"))
            usage_and_exit("Refer to documentation for more help.");
        if (!std::strcmp(arg, "--version"))
            dos_exit(0);  // the title line is out already
        if (dos_arg_is_option(arg)) {
            take_option(arg);
        } else if (settings.file_name) {
            std::string message =
                std::string("Filename: ") + settings.file_name + "\nUnknown parameter \"" + arg + "\"";
            usage_and_exit(message.c_str());
        } else {
            // The pointer into argv is kept, not copied.
            settings.file_name = arg;
        }
    }
    // Checked only after all arguments, so the file name may come after the options.
    if (!settings.file_name)
        usage_and_exit("Missing filename.");
}
