// Text between Linux and the 8x8 font: Linux names are UTF-8 bytes, the
// font draws code page 437. A character the font has a glyph for is drawn
// as itself (the accented Latin letters among them); any other, and any
// byte that is not UTF-8, is drawn as a visible placeholder, never dropped.
#pragma once
#include <cstddef>
#include <cstdint>

// The code the font draws for a character it has no glyph for (a small
// filled square).
constexpr uint8_t FONT_PLACEHOLDER = 0xFE;

// The Unicode character of a code-page-437 code (0x20 to 0xFF; below
// 0x20 the code itself).
uint32_t cp437_to_unicode(uint8_t code);
// The code of a Unicode character in code page 437, 0 when it has none.
uint8_t cp437_from_unicode(uint32_t ch);

// The character UTF-8 text starts with: its length in bytes (1 to 4) with
// *ch set, or 0 when the bytes (at most `available`) start no valid one.
size_t utf8_decode(const char *text, size_t available, uint32_t *ch);
// Writes the UTF-8 bytes of ch (at most 4) and returns how many.
size_t utf8_encode(uint32_t ch, char *out);

// The font codes that show UTF-8 text, one per character, a placeholder
// for every character the font lacks and for every stray byte. Writes at
// most out_size - 1 codes and a NUL; returns the number of characters of
// the whole text.
size_t font_text(const char *utf8, char *out, size_t out_size);
