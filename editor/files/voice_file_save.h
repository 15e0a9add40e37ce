// Writing a Creative Voice File: one sound block, continuation blocks for
// what its 24-bit length cannot hold, and the terminator.
#pragma once
#include <cstdint>

// count samples at rate Hz to an open file; false when a write fell short.
// Up to 62500 Hz the sound block carries a time constant; above, no time
// constant holds the rate and a version 1.20 block of type 9 carries it.
bool write_voice_file(int handle, const uint8_t *samples, int32_t count, uint16_t rate);
