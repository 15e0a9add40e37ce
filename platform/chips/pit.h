// The 8254 interval timer as the other models see it. Programs reach it
// through ports 0x40-0x43; the speaker logic at port 0x61 gates channel 2
// and listens to its output, and the BIOS restores what a program left on
// channel 2 after a bell.
#pragma once
#include <cstdint>

// Channel 2's gate (port 0x61 bit 0).
void pit_set_gate2(bool high);
// Channel 2's output now.
bool pit_out2();
// While on, every edge of channel 2's output is reported to speaker_out2 at
// its exact time (and the level now is reported at once). Off, nothing is
// scheduled, so a square wave nobody hears costs nothing.
void pit_track_out2(bool on);
// The refresh request toggle that port 0x61 shows in bit 4 (channel 1).
bool pit_refresh_toggle();

// The mode word a program last wrote for a channel, and the count it wrote
// since (0 = 65536); false when no count followed the mode word.
uint8_t pit_mode_word(int channel);
bool pit_count_written(int channel, uint16_t *count);
