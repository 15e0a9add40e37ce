// A small PNG encoder for screenshots: 8-bit palette images, compressed
// with run lengths (deflate with fixed codes), which suits flat screens.
#pragma once
#include <cstdint>

// Writes w x h palette indices, row by row, with a palette of `colours`
// entries given as 0xRRGGBB. False (and no file left behind) when the file
// cannot be written.
bool png_write_indexed(const char *path, int w, int h, const uint8_t *pixels, const uint32_t *palette,
                       int colours);
