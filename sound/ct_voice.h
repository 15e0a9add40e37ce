// Calls into Creative's CT-VOICE driver for Sound Blaster DMA output and
// input. The driver keeps ctv_status nonzero while a transfer runs.
#pragma once
#include <cstdint>

extern volatile uint16_t ctv_status;

// Port sb_port, line sb_irq, initialise, hand over the status word. The
// result of that last call: 0 when the driver is ready.
uint16_t ctv_open();
void ctv_speaker(uint16_t on);
// Starts output of Creative Voice blocks at data, up to a terminator block.
uint16_t ctv_output(uint8_t *data);
// Starts input into buffer; it then begins with a sound-data block header.
uint16_t ctv_input(uint8_t *buffer, uint32_t length, uint16_t rate);
void ctv_stop();       // ends the running transfer
void ctv_terminate();  // ends any transfer, speaker off
