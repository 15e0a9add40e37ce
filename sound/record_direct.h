// Recording sample by sample through the DSP's direct input, paced by the
// timer interrupt at the recording rate.
#pragma once
#include <cstdint>

// Fills length samples from start at rate Hz until done or a key is pressed
// (the key stays in the BIOS buffer). 0 when the DSP was found and reset
// again at the end, -1 when it could not be opened (nothing recorded).
int record_direct(int32_t length, uint16_t rate, uint8_t *start);

// Whether a direct recording runs; ending it as a key does, from a break
// handler (a close request): what was recorded so far stays.
bool direct_recording_running();
void stop_direct_recording();
