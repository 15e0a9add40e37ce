// Text between Linux names (UTF-8 bytes) and the 8x8 font (code page 437):
// decoding with its refusals, the code page both ways, the accented
// letters the font draws, and the placeholder for everything else.
#include "platform/screen/code_page.h"
#include "platform/screen/font8x8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(CodePage, Utf8DecodingTakesCharactersAndRefusesWhatIsNone)
{
    struct Case {
        const char *bytes;
        size_t available, length;
        uint32_t ch;
    } cases[] = {
        {"a", 1, 1, 'a'},
        {"\xC3\xA9", 2, 2, 0xE9},
        {"\xE5\x90\x8D", 3, 3, 0x540D},
        {"\xF0\x9F\x8E\xB5", 4, 4, 0x1F3B5},
        {"\xC3\xA9", 1, 0, 0},  // cut short
        {"\xA9", 1, 0, 0},      // a continuation alone
        {"\xC3"
         "a",
         2, 0, 0},                      // a lead without its continuation
        {"\xC0\x80", 2, 0, 0},          // overlong
        {"\xE0\x80\xAF", 3, 0, 0},      // overlong
        {"\xED\xA0\x80", 3, 0, 0},      // a surrogate
        {"\xF4\x90\x80\x80", 4, 0, 0},  // past Unicode
        {"\xE9t\xE9", 3, 0, 0},         // Latin-1
    };
    for (const Case &c : cases) {
        uint32_t ch = 0;
        EXPECT_EQ(utf8_decode(c.bytes, c.available, &ch), c.length) << c.bytes;
        if (c.length) {
            EXPECT_EQ(ch, c.ch) << c.bytes;
            char again[4];
            ASSERT_EQ(utf8_encode(ch, again), c.length);
            EXPECT_EQ(std::memcmp(again, c.bytes, c.length), 0) << c.bytes;
        }
    }
}

TEST(CodePage, EveryUpperCodeMapsBothWays)
{
    for (int code = 0x80; code <= 0xFF; ++code)
        EXPECT_EQ(cp437_from_unicode(cp437_to_unicode(uint8_t(code))), code) << code;
    EXPECT_EQ(cp437_to_unicode(0x82), 0xE9u);   // é
    EXPECT_EQ(cp437_from_unicode(0xF1), 0xA4);  // ñ
    EXPECT_EQ(cp437_from_unicode(0x540D), 0);   // 名: not in the code page
    EXPECT_EQ(cp437_from_unicode('A'), 'A');
}

TEST(CodePage, FontTextShowsAccentsAndAPlaceholderForTheRest)
{
    struct Case {
        const char *name, *shown;
        size_t count;
    } cases[] = {
        {"plain.voc", "plain.voc", 9},
        {"\xC3\xA9 \xC3\xBC\xE5\x90\x8D.voc", "\x82 \x81\xFE.voc", 8},  // "é ü名.voc"
        {"\xC3\x91"
         "and\xC3\xBA",
         "\xA5"
         "and\xA3",
         5},                            // "Ñandú"
        {"\xE9t\xE9", "\xFEt\xFE", 3},  // Latin-1 bytes
        {"\xE2\x82\xAC", "\xFE", 1},    // €: no glyph
    };
    for (const Case &c : cases) {
        char out[32];
        EXPECT_EQ(font_text(c.name, out, sizeof out), c.count) << c.name;
        EXPECT_STREQ(out, c.shown) << c.name;
    }
    char small[4];
    EXPECT_EQ(font_text("\xC3\xA9"
                        "abcdef",
                        small, sizeof small),
              7u);  // counted whole, cut to fit
    EXPECT_STREQ(small, "\x82"
                        "ab");
}

// The accented letters are their letters with an accent above (a cedilla
// below), spaced from the next character as the rest of the font.
TEST(CodePage, FontDrawsTheAccentedLetters)
{
    const char *letters = "\xC3\xA9\xC3\xBC\xC3\xB1\xC3\xA7\xC3\x84\xC3\x96\xC3\x9C\xC3\x89\xC3\x9F\xC3\xA6";
    char codes[16];
    ASSERT_EQ(font_text(letters, codes, sizeof codes), 10u);
    for (const char *c = codes; *c; ++c) {
        uint8_t code = uint8_t(*c);
        ASSERT_NE(code, FONT_PLACEHOLDER);
        const uint8_t *g = font8x8_glyph(code);
        int bits = 0;
        for (int r = 0; r < 8; r++)
            bits |= g[r];
        EXPECT_NE(bits, 0) << int(code);
        EXPECT_EQ(bits & 0x01, 0) << int(code);
    }
    const uint8_t *e = font8x8_glyph('e'), *e_acute = font8x8_glyph(0x82);
    EXPECT_NE(e_acute[0] | e_acute[1], 0);
    EXPECT_EQ(std::memcmp(e + 2, e_acute + 2, 6), 0);
    EXPECT_TRUE(font8x8_has_glyph(FONT_PLACEHOLDER));
    EXPECT_FALSE(font8x8_has_glyph(0xB0));  // box drawing: not in this font
}

}  // namespace
