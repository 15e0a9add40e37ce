// The machine's settings and its power cycle.
#include "platform/core/machine.h"
#include "platform/audio/audio_host.h"
#include "platform/core/core_internal.h"
#include "platform/core/host.h"
#include "platform/audio/mixer.h"
#include "platform/core/ports.h"
#include "platform/core/power_order.h"
#include "platform/dos/terminal.h"
#include "platform/screen/graphics.h"
#include "platform/core/vtime.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

MachineConfig machine_config;

namespace {

using machine_hook = void (*)();

// Power-on runs the chips first, then what the BIOS sets up over them, then
// DOS and the drivers, then the host side. The order within a stage is the
// order of the timer slots (which one fires first at the same moment) and of
// the mixer's sources.
// clang-format off
const machine_hook power_on_order[] = {
    ega_power_on,
    kbc_power_on,
    lpt_dac_power_on,
    pic_power_on,
    pit_power_on,
    sb_power_on,
    speaker_power_on,
    bios_power_on,
    bios_keyboard_power_on,
    bios_timer_power_on,
    ega_bios_power_on,
    dos_clock_power_on,
    dos_console_power_on,
    ems_power_on,
    mouse_driver_power_on,
    voice_driver_power_on,
};
// clang-format on
// Only machines with host input and output.
const machine_hook host_power_on_order[] = {dos_install_signals, terminal_start};
// The screenshot before anything else goes; the terminal back as it was last.
// clang-format off
const machine_hook power_off_order[] = {
    graph_close,
    ems_power_off,
    dos_find_drop_search,
    dos_file_close_all,
    dos_dirs_power_off,
    dos_console_power_off,
    terminal_restore,
};
// clang-format on

bool powered;
bool host_io = true;

bool parse_number(const char *s, long lo, long hi, long *out)
{
    char *end;
    long v = std::strtol(s, &end, 10);
    if (end == s || *end || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

void bad_setting(const char *name, const char *value, const char *what)
{
    std::fprintf(stderr, "%s: %s=\"%s\" is not %s; using the default\n", program_invocation_short_name, name,
                 value, what);
}

// Whether text begins another BLASTER setting ("I5", "D1", "NOFM"...).
bool starts_setting(const char *text)
{
    if (!strncasecmp(text, "NOFM", 4) || !strncasecmp(text, "NODSP", 5))
        return true;
    return *text && std::strchr("AaIiDdHhPpTtMm", *text) && std::isdigit(uint8_t(text[1]));
}

// Settings run together ("A220I5"): say where the blank was expected.
void missing_blank(const char *name, const char *value, const char *next)
{
    char what[96];
    std::snprintf(what, sizeof what, "blank-separated: a blank was expected before \"%s\"", next);
    bad_setting(name, value, what);
}

// "A220 I7": port and interrupt line, as the familiar BLASTER variable
// gives them; "none" removes the card. NOFM and NODSP leave out one chip.
void parse_blaster(const char *value)
{
    if (!strcasecmp(value, "none")) {
        machine_config.sb_present = false;
        machine_config.sb_fm = false;
        return;
    }
    MachineConfig c = machine_config;
    c.sb_present = true;
    c.sb_fm = true;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s", value);
    for (char *tok = std::strtok(buf, " \t"); tok; tok = std::strtok(nullptr, " \t")) {
        char *end;
        if (!strcasecmp(tok, "NOFM")) {
            c.sb_fm = false;
        } else if (!strcasecmp(tok, "NODSP")) {
            c.sb_present = false;
        } else if (tok[0] == 'A' || tok[0] == 'a') {
            long port = std::strtol(tok + 1, &end, 16);
            if (end != tok + 1 && starts_setting(end))
                return missing_blank("SONIVEX_BLASTER", value, end);
            if (*end || port < 0x210 || port > 0x260 || (port & 0xF))
                return bad_setting("SONIVEX_BLASTER", value, "a card at 210 to 260");
            c.sb_port = uint16_t(port);
        } else if (tok[0] == 'I' || tok[0] == 'i') {
            long irq = std::strtol(tok + 1, &end, 10);
            if (end != tok + 1 && starts_setting(end))
                return missing_blank("SONIVEX_BLASTER", value, end);
            if (*end || !(irq == 0 || irq == 2 || irq == 3 || irq == 5 || irq == 7))
                return bad_setting("SONIVEX_BLASTER", value, "a card on IRQ 2, 3, 5, 7 (or 0 for none)");
            c.sb_irq = uint8_t(irq);
        } else if (!std::strchr("DdHhPpTtMm", tok[0])) {
            return bad_setting("SONIVEX_BLASTER", value, "of the form \"A220 I7\"");
        }
    }
    machine_config = c;
}

void number_setting(const char *name, long lo, long hi, long *out)
{
    const char *v = std::getenv(name);
    if (!v)
        return;
    long n;
    char what[64];
    std::snprintf(what, sizeof what, "a number from %ld to %ld", lo, hi);
    if (parse_number(v, lo, hi, &n))
        *out = n;
    else
        bad_setting(name, v, what);
}

}  // namespace

void machine_config_from_env()
{
    if (const char *v = std::getenv("SONIVEX_BLASTER"))
        parse_blaster(v);
    long n = machine_config.printer_ports;
    number_setting("SONIVEX_LPT", 0, 2, &n);
    machine_config.printer_ports = int(n);
    n = long(machine_config.ems_kb);
    number_setting("SONIVEX_EMS", 0, 32768, &n);
    machine_config.ems_kb = uint32_t(n / 16 * 16);
    n = machine_config.mouse;
    number_setting("SONIVEX_MOUSE", 0, 1, &n);
    machine_config.mouse = n != 0;
    n = machine_config.floppies;
    number_setting("SONIVEX_FLOPPIES", 0, 2, &n);
    machine_config.floppies = int(n);
    n = long(machine_config.dos_free_kb);
    number_setting("SONIVEX_DOS_MEMORY", 1, 1 << 20, &n);
    machine_config.dos_free_kb = uint32_t(n);
    if (const char *v = std::getenv("SONIVEX_CLOCK")) {
        if (!strcasecmp(v, "fast"))
            machine_config.clock = CLOCK_FAST;
        else if (!strcasecmp(v, "real") || !*v)
            machine_config.clock = CLOCK_REAL;
        else
            bad_setting("SONIVEX_CLOCK", v, "\"fast\" or \"real\"");
    }
    if (const char *v = std::getenv("SONIVEX_FILTER")) {
        if (!strcasecmp(v, "on") || !*v)
            machine_config.analog_filter = true;
        else if (!strcasecmp(v, "off"))
            machine_config.analog_filter = false;
        else
            bad_setting("SONIVEX_FILTER", v, "\"on\" or \"off\"");
    }
    if (const char *v = std::getenv("SONIVEX_AUDIO_OUT"))
        machine_config.audio_out = v;
    if (const char *v = std::getenv("SONIVEX_AUDIO_IN"))
        machine_config.audio_in = v;
    if (const char *v = std::getenv("SONIVEX_CAPTURE"))
        machine_config.capture_device = v;
}

void machine_power_on()
{
    if (powered)
        return;
    static bool at_exit_registered;
    if (!at_exit_registered) {
        std::atexit(machine_power_off);
        at_exit_registered = true;
    }
    memory_reset();
    port_release_all();
    vtime_reset();
    cpu_reset();
    mix_reset();
    audio_host_open();
    for (machine_hook h : power_on_order)
        h();
    if (host_io)
        for (machine_hook h : host_power_on_order)
            h();
    powered = true;
}

void machine_power_off()
{
    if (!powered)
        return;
    powered = false;
    for (machine_hook h : power_off_order)
        h();
    // The last sounds before the end and their dying away, so a WAV file
    // ends on what was last played and the card stops without a click.
    mix_finish(vtime_now());
    audio_host_close();
    host_set_input(nullptr);
}

bool machine_is_on() { return powered; }

bool machine_has_host_io() { return host_io; }

void machine_power_on_for_test(const MachineConfig &cfg)
{
    machine_power_off();
    machine_config = cfg;
    machine_config.clock = CLOCK_FAST;
    machine_config.audio_discard = true;
    machine_config.audio_out.clear();
    host_io = false;
    machine_power_on();
    host_set_input(nullptr);
}
