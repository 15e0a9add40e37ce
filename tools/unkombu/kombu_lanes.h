#pragma once
// KOMBU samples from their differences as bytes: 32 stretches side by side
// in one AVX2 register, joined afterwards.
#include <cstdint>

constexpr uint32_t KOMBU_LANES_PAD = 32;  // readable bytes the differences must have before and after them

// False where the processor has no AVX2, or when kombu_try_lanes is false.
bool kombu_lanes_available();
// False decodes as where AVX2 is missing (for the tests of that path).
extern bool kombu_try_lanes;

// The samples that follow `running` by the differences deltas[0 .. n - 1],
// each limited to 0..255, into out[0 .. n - 1]; returns the last one
// (`running` when n is 0).
int kombu_decode_lanes(const int8_t *deltas, uint32_t n, int running, uint8_t *out);
