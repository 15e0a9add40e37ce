#pragma once
// Samples that keep meeting the limits, decoded as 32 stretches side by side
// in one AVX2 register and joined afterwards.
#include <cstdint>

constexpr uint32_t KOMBU_LANES_PAD = 32;  // readable bytes the differences must have before and after them

// False where the processor has no AVX2.
bool kombu_lanes_available();

// The samples that follow `running` by the differences deltas[0 .. n - 1],
// each limited to 0..255, into out[0 .. n - 1]; returns the last one
// (`running` when n is 0).
int kombu_decode_lanes(const int8_t *deltas, uint32_t n, int running, uint8_t *out);
