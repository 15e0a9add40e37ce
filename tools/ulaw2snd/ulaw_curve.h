#pragma once
// The converter's own u-law curve. The code layout is G.711's (complemented
// byte: sign, 3-bit exponent, 4-bit mantissa), but the expansion uses 32
// where G.711 uses 33 and adds no half step: samples run from 4 to 251.
#include <cstdint>

uint8_t ulaw_to_sample(uint8_t code);
