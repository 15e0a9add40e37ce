// What each part of the machine does when it is switched on and off. The
// machine calls them in the order of its tables in machine.cpp; that order
// also fixes the timer slots' tie-breaks and the mixer's source numbers.
#pragma once

// Chips.
void pic_power_on();
void pit_power_on();
void kbc_power_on();
void ega_power_on();
void lpt_dac_power_on();
void sb_power_on();
void speaker_power_on();
// What the BIOS sets up over them.
void bios_power_on();
void bios_keyboard_power_on();
void bios_timer_power_on();
void ega_bios_power_on();
// DOS and the drivers.
void dos_clock_power_on();
void dos_console_power_on();
void ems_power_on();
void mouse_driver_power_on();
void voice_driver_power_on();
// The host side (not on unit-test machines).
void dos_install_signals();

// Power-off.
void ems_power_off();
void dos_find_drop_search();
void dos_file_close_all();
void dos_dirs_power_off();
void dos_console_power_off();
