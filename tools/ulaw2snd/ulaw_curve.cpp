// u-law code to unsigned 8-bit sample, in 16-bit integer arithmetic.
#include "tools/ulaw2snd/ulaw_curve.h"

uint8_t ulaw_to_sample(uint8_t code)
{
    unsigned u = ~code & 0xFFu;
    unsigned exponent = (u >> 4) & 7;
    unsigned mantissa = u & 15;
    unsigned t = (mantissa << (exponent + 1)) + 32 * ((1u << exponent) - 1);  // 0 to 7904
    unsigned v = (u & 0x80) ? 8160 - t : 8160 + t;  // 8160 = 255 x 32, the middle of 0..16320
    return static_cast<uint8_t>(v >> 6);
}
