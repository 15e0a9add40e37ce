// The graphics screen's 8x8 font.
#pragma once
#include <cstdint>

// Eight rows of the character's pixels, top first, bit 7 leftmost; all
// zero for a code the font has no glyph for.
const uint8_t *font8x8_glyph(uint8_t code);
// Whether the font draws the code (a space is drawn, as blank).
bool font8x8_has_glyph(uint8_t code);
