#pragma once
// KOMBU codes decoded eight at a time with the processor's vector
// instructions: with AVX2 as stretches side by side (kombu_lanes.h), else
// summed and limited with SSSE3.
#include <cstdint>

// False where the processor has no such instructions; then the caller
// decodes code by code.
bool kombu_groups_available();

// Decodes groups `group` .. `group + groups - 1` of eight codes of a chunk
// (mode 1 to 7) from the sample `running`, each limited to 0..255, into
// `out`; returns the last sample. `deltas` maps every code to its
// difference. The chunk must be followed by 16 readable bytes.
int kombu_decode_groups(const uint8_t *chunk, uint32_t group, uint32_t groups, int mode,
                        const int16_t *deltas, int running, uint8_t *out);
