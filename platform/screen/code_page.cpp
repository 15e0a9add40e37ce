/*
 * Turns UTF-8 text into the code page 437 codes the 8x8 font draws, and back. Codes below 0x80
 * stand for themselves, and the upper half goes through a 128-entry table that is searched
 * linearly in reverse. utf8_decode and utf8_encode each handle one character; font_text walks a
 * NUL-terminated string with utf8_decode and cp437_from_unicode, one code per character.
 */
#include "platform/screen/code_page.h"

#include "platform/screen/font8x8.h"

namespace {

// Code page 437, codes 0x80 to 0xFF.
constexpr uint16_t UPPER_HALF[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

bool continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

uint32_t cp437_to_unicode(uint8_t code) { return code < 0x80 ? code : UPPER_HALF[code - 0x80]; }

uint8_t cp437_from_unicode(uint32_t ch)
{
    // Only printable ASCII maps to itself. Control codes and DEL fall through to the table, which
    // holds only values from 0xA0 up, so they return 0.
    if (ch >= 0x20 && ch < 0x7F)
        return uint8_t(ch);
    // A linear search of 128 entries; the first match gives the code, e.g. 0x00E9 is at index 2,
    // so it gives 0x82.
    for (int i = 0; i < 128; ++i)
        if (UPPER_HALF[i] == ch)
            return uint8_t(0x80 + i);
    return 0;
}

size_t utf8_decode(const char *text, size_t available, uint32_t *ch)
{
    if (available == 0)
        return 0;
    uint8_t lead = uint8_t(text[0]);
    size_t length;
    uint32_t value, least;
    if (lead < 0x80) {
        *ch = lead;
        return 1;
    } else if (lead >= 0xC2 && lead < 0xE0) {
        length = 2, value = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3, value = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4, value = lead & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (available < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if (!continuation(uint8_t(text[i])))
            return 0;
        // Each continuation byte adds six bits: C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
        value = value << 6 | (uint8_t(text[i]) & 0x3Fu);
    }
    // Overlong forms, surrogates and values past Unicode are not characters.
    if (value < least || (value >= 0xD800 && value < 0xE000) || value > 0x10FFFF)
        return 0;
    *ch = value;
    return length;
}

size_t utf8_encode(uint32_t ch, char *out)
{
    if (ch < 0x80) {
        out[0] = char(ch);
        return 1;
    }
    if (ch < 0x800) {
        out[0] = char(0xC0 | ch >> 6);
        out[1] = char(0x80 | (ch & 0x3F));
        return 2;
    }
    if (ch < 0x10000) {
        out[0] = char(0xE0 | ch >> 12);
        out[1] = char(0x80 | (ch >> 6 & 0x3F));
        out[2] = char(0x80 | (ch & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | ch >> 18);
    out[1] = char(0x80 | (ch >> 12 & 0x3F));
    out[2] = char(0x80 | (ch >> 6 & 0x3F));
    out[3] = char(0x80 | (ch & 0x3F));
    return 4;
}

size_t font_text(const char *utf8, char *out, size_t out_size)
{
    size_t count = 0, written = 0, left = 0;
    // The byte count up to the NUL bounds each utf8_decode, so a cut sequence at the end is never
    // read past the string.
    while (utf8[left])
        ++left;
    for (const char *p = utf8; *p; ++count) {
        uint32_t ch;
        size_t n = utf8_decode(p, left, &ch);
        uint8_t code = n ? cp437_from_unicode(ch) : 0;
        if (!code || !font8x8_has_glyph(code))
            code = FONT_PLACEHOLDER;
        // One byte is always kept for the NUL. count still runs over the whole text, so a result
        // above out_size - 1 shows the codes were cut.
        if (written + 1 < out_size)
            out[written++] = char(code);
        n = n ? n : 1;  // a stray byte is one placeholder
        p += n;
        left -= n;
    }
    // With out_size 0 nothing is written at all.
    if (out_size)
        out[written] = 0;
    return count;
}
