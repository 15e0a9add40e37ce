// The port numbers of the PC's chips and of the Sound Blaster's registers
// (as offsets from its base port), shared by the models, the sound module
// and the tests.
#pragma once
#include <cstdint>

// The two interrupt controllers: command/status port, then the mask.
constexpr uint16_t PIC1_COMMAND = 0x20, PIC1_MASK = 0x21;
constexpr uint16_t PIC2_COMMAND = 0xA0, PIC2_MASK = 0xA1;
constexpr uint8_t PIC_EOI = 0x20;  // non-specific end of interrupt

// The interval timer's three counters and its mode register.
constexpr uint16_t PIT_CH0 = 0x40, PIT_CH1 = 0x41, PIT_CH2 = 0x42, PIT_MODE = 0x43;

// Port B: bit 0 gates timer channel 2, bit 1 lets it drive the speaker.
constexpr uint16_t PORT_B = 0x61;

// The keyboard controller.
constexpr uint16_t KBC_DATA = 0x60, KBC_STATUS = 0x64;

// Printer data ports with a DAC.
constexpr uint16_t LPT1_PORT = 0x378, LPT2_PORT = 0x278;

// Sound Blaster registers, from the base port.
constexpr uint16_t DSP_RESET = 0x6;
// The FM chip at the card's base: status when read, register index when written.
constexpr uint16_t FM_ADDRESS = 0x8, FM_DATA = 0x9;
constexpr uint16_t DSP_READ_DATA = 0xA;
constexpr uint16_t DSP_WRITE = 0xC;        // commands and data; bit 7 set while busy
constexpr uint16_t DSP_READ_STATUS = 0xE;  // bit 7: a byte to read; reading acknowledges the interrupt
constexpr uint16_t ADLIB_PORT = 0x388;     // the FM chip where older programs look
