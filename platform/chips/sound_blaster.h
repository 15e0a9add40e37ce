// The Sound Blaster card as the CT-VOICE driver reaches it from inside.
// Programs talk to the card through its ports; the driver's DMA transfers
// move samples without any port traffic the programs could see, so the
// driver feeds the DAC through these calls.
#pragma once
#include <cstdint>
#include "platform/core/vtime.h"

// Whether a DSP answers at that base port.
bool blaster_dsp_at(uint16_t port);
// A DSP reset as the driver performs it: transfers and answers forgotten,
// speaker off.
void blaster_reset_dsp();
void blaster_speaker(bool on);
// One sample into the DAC at its time, between clocks as the DSP's crystal
// gives it (heard only while the speaker is on).
void blaster_dac_write(vfine when, uint8_t sample);

// The card's interrupt, as at the end of a DMA transfer; the handler
// acknowledges it by reading base+0xE.
void blaster_raise_irq();

// What the card sounds now: the DAC's level, 128 while the speaker is off.
// For tests that follow the output without rendering it.
uint8_t blaster_output_level();
