// The emulated machine: what it has (settings) and its power cycle.
#pragma once
#include <cstdint>
#include <string>

enum ClockMode {
    CLOCK_REAL,  // virtual time follows the sound card (or the wall clock)
    CLOCK_FAST,  // virtual time runs as fast as the host allows
};

struct MachineConfig {
    bool sb_present = true;  // Sound Blaster with DSP
    bool sb_fm = true;       // its FM chip
    uint16_t sb_port = 0x220;
    uint8_t sb_irq = 7;       // 0: the DSP raises no interrupt
    int printer_ports = 2;    // 0..2: LPT1 0x378, LPT2 0x278, each with a DAC
    uint32_t ems_kb = 32768;  // 0: no expanded memory manager
    bool mouse = true;
    int floppies = 0;             // 0..2 diskette drives
    uint32_t dos_free_kb = 1024;  // the largest block a program can obtain
    ClockMode clock = CLOCK_REAL;
    std::string audio_out;       // SONIVEX_AUDIO_OUT: WAV file instead of the card
    std::string audio_in;        // SONIVEX_AUDIO_IN: WAV file as recording source
    std::string capture_device;  // SONIVEX_CAPTURE: the capture device by name
    bool audio_discard = false;  // no sound at all (unit tests)
    bool analog_filter = true;   // SONIVEX_FILTER: each device's analogue stage
    // The host card's AC coupling; off only for unit tests that follow a
    // DAC's band-limited levels exactly.
    bool ac_coupled = true;
};

extern MachineConfig machine_config;

// Reads the machine settings from the environment into machine_config:
// SONIVEX_BLASTER ("A220 I7 [T3]", "none"), SONIVEX_LPT (0-2), SONIVEX_EMS
// (KB, 0 = none), SONIVEX_MOUSE (0/1), SONIVEX_FLOPPIES (0-2),
// SONIVEX_DOS_MEMORY (KB), SONIVEX_CLOCK (fast), SONIVEX_AUDIO_OUT,
// SONIVEX_AUDIO_IN, SONIVEX_CAPTURE, SONIVEX_FILTER (on/off). A bad value gets a message on stderr and the
// default.
void machine_config_from_env();

// Builds the machine from machine_config: memory, vectors, BIOS, devices,
// drivers, sound. power_off flushes the sound and puts the host back as it
// was (terminal, window). Both are safe to call again.
void machine_power_on();
void machine_power_off();
bool machine_is_on();

// For unit tests: a machine with the given settings, no sound output, the
// fast clock and no host input. Resets everything.
void machine_power_on_for_test(const MachineConfig &cfg);

// False for unit-test machines: no terminal, signals or window.
bool machine_has_host_io();
