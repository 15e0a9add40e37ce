/*
 * Reads argv left to right. The program's name, stripped of its directory, becomes program_path,
 * and the first argument that is not an option becomes file_name. Each option's value is read by
 * option_value and checked against its range before it is stored in sample_rate, config or
 * play_only. Every error goes through show_usage, which prints the usage text with a message and
 * ends the program, so parsing never comes back with a value out of range.
 */
#include "editor/command_line.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/config/config_block.h"
#include "editor/editing_state.h"
#include "platform/dos/dos.h"
#include "sound/output_module.h"

const char *program_path = "sonivex";
const char *file_name = nullptr;

namespace {

const char TITLE[] = "Sonivex Version 1.0";
const char HELP_MESSAGE[] = "Refer to documentation for more help.";

// The sample buffer's size for one run, in KB: the largest keeps the
// buffer's capacity within the status line's 8-digit fields.
constexpr int32_t MEMORY_MIN_KB = 64;
// 97656 KB is 99,999,744 bytes, which is still eight digits; 97657 KB would be 100,000,768.
constexpr int32_t MEMORY_MAX_KB = 97656;

// An option's value: blanks skipped, an optional sign, decimal digits up to
// the first other character, in 32-bit signed arithmetic; no digits is 0.
int32_t option_value(const char *s)
{
    while (std::isspace(uint8_t(*s)))
        ++s;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    uint32_t value = 0;
    while (std::isdigit(uint8_t(*s)))
        value = value * 10 + uint32_t(*s++ - '0');
    // The digits are summed unsigned, so an overlong number wraps modulo 2^32 instead of being
    // undefined; "-5" becomes 0u - 5, which converts back to -5.
    return int32_t(negative ? 0u - value : value);
}

}  // namespace

void show_usage(const char *message, int exit_code)
{
    std::printf("\n%s\n\n", TITLE);
    std::printf("Usage: %s [<filename>] [<options>]\n", program_path);
    std::printf("Options:\n");
    std::printf("\t/%c<samplerate> Sets sample rate, <samplerate> = %u to %u\n", 'R', 1000u, 65535u);
    std::printf("\t/%c<baserate>   Sets base rate, <baserate> = %u to %u\n", 'B', 5000u, 24000u);
    std::printf("\t/P             Play only, no graphics interface (requires <filename>)\n");
    std::printf("\t/%c             Shows this help message\n", '?');
    std::printf("\t/%c<device>     Sets device, <device> = 0 to 5\n", 'D');
    std::printf("\t\t0 = PC Speaker mode A\n");
    std::printf("\t\t1 = PC Speaker mode B\n");
    std::printf("\t\t2 = Sound Blaster, direct\n");
    std::printf("\t\t3 = LPT1, printer port 1\n");
    std::printf("\t\t4 = LPT2, printer port 2\n");
    std::printf("\t\t5 = Sound Blaster, DMA\n");
    std::printf("\t/%c<kbytes>     Sets sample memory in KB, <kbytes> = %u to %u\n", 'M',
                unsigned(MEMORY_MIN_KB), unsigned(MEMORY_MAX_KB));
    std::printf("\n%s\n\n", message);
    dos_exit(exit_code);
}

void parse_command_line(int argc, char **argv)
{
    // It is static because program_path keeps pointing into it after this function returns.
    static std::string name;
    if (argc > 0) {
        name = argv[0];
        // When there is no '/', rfind gives npos and npos + 1 wraps to 0, so nothing is erased;
        // "/usr/bin/x" becomes "x".
        name.erase(0, name.rfind('/') + 1);
        program_path = name.c_str();
    }
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h"))
            show_usage(HELP_MESSAGE, 0);
        if (!std::strcmp(arg, "--version")) {
            std::printf("%s\n", TITLE);
            dos_exit(0);
        }
        if (!dos_arg_is_option(arg)) {
            // A second name is an error, and its message quotes both the kept name and the new
            // one.
            if (file_name) {
                std::snprintf(message_text, sizeof message_text, "Filename: %s\nUnknown parameter \"%s\"",
                              file_name, arg);
                show_usage(message_text);
            }
            file_name = arg;
            continue;
        }
        // The value is read for every option, including P and ?, which ignore it.
        int32_t value = option_value(arg + 2);
        switch (std::toupper(uint8_t(arg[1]))) {
        case 'R':
            if (value < 1000 || value > 65535)
                show_usage("Sample rate error.");
            sample_rate = uint16_t(value);
            break;
        case 'B':
            if (value < 5000 || value > 24000)
                show_usage("Base rate error.");
            config.base_rate = uint16_t(value);
            set_base_rate(config.base_rate);
            break;
        case 'D':
            if (value < 0 || value > 5)
                show_usage("Device error.");
            config.output_device = uint16_t(value);
            break;
        case 'M':
            if (value < MEMORY_MIN_KB || value > MEMORY_MAX_KB)
                show_usage("Memory size error.");
            // At most 97656 * 1024, which fits in int32_t.
            config.memory_limit = value * 1024;
            dos_memory_wanted(uint32_t(config.memory_limit));
            break;
        case 'P': play_only = 1; break;
        // There is no fall-through into default, because show_usage does not return.
        case '?': show_usage(HELP_MESSAGE, 0);
        default:
            std::snprintf(message_text, sizeof message_text, "Unknown option \"%c\"", arg[1]);
            show_usage(message_text);
        }
    }
    // This is checked after the loop, so /P may come before the file name.
    if (play_only && !file_name)
        show_usage("Missing Filename.");
}
