// Sound Blaster access: the DSP read/write primitives with their time-outs,
// reset, the direct-mode open of the output module, the capability probe,
// the interrupt-line search and the FM delay calibration.
#pragma once
#include <cstdint>

enum : uint16_t { SB_ECHO = 1, SB_FM = 2, SB_DSP = 4 };

// The probe's port and the interrupt line found; also what the CT-VOICE
// driver is given.
extern uint16_t sb_port;
extern volatile uint16_t sb_irq;
// FM register delays in loop rounds (0: not calibrated, 65536 rounds).
extern uint16_t fm_delay1, fm_delay2;

// At sb_port. dsp_read: the byte, or -1 after 512 polls. dsp_write: 0, or
// -1 after 512 busy polls (nothing written). dsp_reset: 0 when the DSP
// answered 0xAA, else 1.
int dsp_read();
int dsp_write(uint8_t v);
void dsp_write_wait(uint8_t v);
int dsp_reset();
// The same primitives at any base port (the output module's copy).
int dsp_read_at(uint16_t base);
int dsp_write_at(uint16_t base, uint8_t v);

// Output module ports: reset, 0xAA, speaker on. 0 or -1.
int sb_direct_open(uint16_t base);
void sb_direct_speaker_off();

int sb_probe();          // SB_ECHO / SB_FM / SB_DSP bits at sb_port
uint16_t sb_find_irq();  // 2, 3, 5, 7, or 0 when no interrupt arrives
void calibrate_delay();
void fm_write(uint8_t reg, uint8_t value);
int fm_wait_status(uint8_t expected);  // 0 success, -1 after 64 polls
