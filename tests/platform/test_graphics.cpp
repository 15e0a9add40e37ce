// The graphics library at exact pixels of EGA memory, and its screenshots.
#include "platform/chips/ega.h"
#include "platform/screen/font8x8.h"
#include "platform/screen/graphics.h"
#include "platform/core/machine.h"
#include "platform/core/memory.h"
#include "platform/core/ports.h"
#include "tests/platform/png_read.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

struct Graphics : ::testing::Test {
    void SetUp() override
    {
        machine_power_on_for_test(MachineConfig{});
        ASSERT_EQ(graph_open(), GRAPH_OK);
    }
    void TearDown() override { graph_close(); }
};

std::string temp_path(const char *name)
{
    return std::string(::testing::TempDir()) + name + std::to_string(getpid()) + ".png";
}

TEST_F(Graphics, BarFillsExactlyItsRectangle)
{
    graph_set_fill_colour(4);
    graph_bar(13, 20, 30, 25);
    for (int y = 18; y <= 27; y++)
        for (int x = 10; x <= 34; x++)
            EXPECT_EQ(graph_get_pixel(x, y), x >= 13 && x <= 30 && y >= 20 && y <= 25 ? 4 : 0)
                << x << "," << y;
    // Corners given the other way round, and far off the screen, are clipped.
    graph_set_fill_colour(6);
    graph_bar(100000, 3, -100000, 0);
    for (int x : {0, 319, 639})
        EXPECT_EQ(graph_get_pixel(x, 3), 6);
    EXPECT_EQ(graph_get_pixel(0, 4), 0);
}

TEST_F(Graphics, RectangleIsAnOutline)
{
    graph_set_colour(9);
    graph_rectangle(0, 0, 639, 349);
    for (int x : {0, 1, 320, 638, 639}) {
        EXPECT_EQ(graph_get_pixel(x, 0), 9);
        EXPECT_EQ(graph_get_pixel(x, 349), 9);
    }
    for (int y : {1, 175, 348}) {
        EXPECT_EQ(graph_get_pixel(0, y), 9);
        EXPECT_EQ(graph_get_pixel(639, y), 9);
        EXPECT_EQ(graph_get_pixel(1, y), 0);
        EXPECT_EQ(graph_get_pixel(638, y), 0);
    }
}

// An XOR rectangle touches every outline pixel once, so a second one takes
// it away, corners included; the editor's two-pixel input cursor relies on it.
TEST_F(Graphics, XorRectangleDrawnTwiceLeavesNothing)
{
    graph_set_fill_colour(8);
    graph_bar(0, 0, 100, 100);
    graph_set_colour(3);
    graph_set_write_mode(GRAPH_XOR);
    for (int h : {1, 2, 10}) {
        graph_rectangle(20, 40, 29, 40 + h - 1);
        for (int x = 20; x <= 29; x++) {
            EXPECT_EQ(graph_get_pixel(x, 40), 8 ^ 3) << h;
            EXPECT_EQ(graph_get_pixel(x, 40 + h - 1), 8 ^ 3) << h;
        }
        graph_rectangle(20, 40, 29, 40 + h - 1);
        for (int y = 38; y <= 52; y++)
            for (int x = 18; x <= 31; x++)
                ASSERT_EQ(graph_get_pixel(x, y), 8) << h << " " << x << "," << y;
    }
}

TEST_F(Graphics, PatternedLinesAreComplementary)
{
    graph_set_colour(11);
    graph_set_write_mode(GRAPH_XOR);
    graph_set_line_pattern(0x5555);
    graph_line(100, 91, 100, 346);
    for (int y = 91; y <= 346; y++)
        ASSERT_EQ(graph_get_pixel(100, y), (y - 91) % 2 ? 11 : 0) << y;
    graph_set_line_pattern(0xAAAA);
    graph_line(100, 91, 100, 346);
    for (int y = 91; y <= 346; y++)
        ASSERT_EQ(graph_get_pixel(100, y), 11) << y;
    EXPECT_EQ(graph_get_pixel(100, 90), 0);
    EXPECT_EQ(graph_get_pixel(100, 347), 0);
    EXPECT_EQ(graph_get_pixel(99, 200), 0);
    EXPECT_EQ(graph_get_pixel(101, 200), 0);
    // Drawing a mark again removes it.
    graph_line(100, 91, 100, 346);
    graph_set_line_pattern(0x5555);
    graph_line(100, 91, 100, 346);
    for (int y = 91; y <= 346; y++)
        ASSERT_EQ(graph_get_pixel(100, y), 0) << y;
}

TEST_F(Graphics, LinesHaveOnePixelPerStepAndBothEnds)
{
    graph_set_colour(2);
    graph_line(10, 10, 30, 15);  // shallow: one pixel in every column
    for (int x = 10; x <= 30; x++) {
        int n = 0, at = -1;
        for (int y = 5; y <= 20; y++)
            if (graph_get_pixel(x, y) == 2) {
                n++;
                at = y;
            }
        EXPECT_EQ(n, 1) << x;
        EXPECT_NEAR(at, 10 + (x - 10) * 5.0 / 20.0, 0.5) << x;
    }
    EXPECT_EQ(graph_get_pixel(10, 10), 2);
    EXPECT_EQ(graph_get_pixel(30, 15), 2);
    EXPECT_EQ(graph_get_pixel(9, 10), 0);
    EXPECT_EQ(graph_get_pixel(31, 15), 0);

    graph_line(200, 300, 197, 100);  // steep, drawn upwards
    for (int y = 100; y <= 300; y++) {
        int n = 0;
        for (int x = 190; x <= 210; x++)
            n += graph_get_pixel(x, y) == 2;
        ASSERT_EQ(n, 1) << y;
    }

    graph_line(5, 200, 5, 200);  // a single point
    EXPECT_EQ(graph_get_pixel(5, 200), 2);

    graph_line(-1000000, 340, 1000000, 340);  // far-off ends: the visible part
    for (int x : {0, 320, 639})
        EXPECT_EQ(graph_get_pixel(x, 340), 2);
}

TEST_F(Graphics, FilledEllipseHasOutlineAndInside)
{
    // The editor's Busy lamp: centre (34,40), radii 22 and 8, here with
    // different outline and fill colours to tell them apart.
    graph_set_fill_colour(8);
    graph_bar(0, 26, 515, 71);
    graph_set_colour(9);
    graph_set_fill_colour(1);
    graph_fill_ellipse(34, 40, 22, 8);
    EXPECT_EQ(graph_get_pixel(34, 40), 1);
    EXPECT_EQ(graph_get_pixel(12, 40), 9);
    EXPECT_EQ(graph_get_pixel(56, 40), 9);
    EXPECT_EQ(graph_get_pixel(11, 40), 8);
    EXPECT_EQ(graph_get_pixel(57, 40), 8);
    EXPECT_EQ(graph_get_pixel(34, 32), 9);
    EXPECT_EQ(graph_get_pixel(34, 48), 9);
    EXPECT_EQ(graph_get_pixel(34, 31), 8);
    EXPECT_EQ(graph_get_pixel(34, 49), 8);
    EXPECT_EQ(graph_get_pixel(13, 40), 1);
    EXPECT_EQ(graph_get_pixel(34, 33), 1);
    EXPECT_EQ(graph_get_pixel(12, 32), 8);  // the corners of the box stay out
    // Symmetric about both axes; each row one run, outline at its ends.
    for (int dy = -8; dy <= 8; dy++) {
        int left = -1, right = -1;
        for (int x = 0; x <= 68; x++) {
            int c = graph_get_pixel(x, 40 + dy);
            EXPECT_EQ(c, graph_get_pixel(68 - x, 40 + dy)) << x << "," << dy;
            EXPECT_EQ(c, graph_get_pixel(x, 40 - dy)) << x << "," << dy;
            if (c != 8) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        ASSERT_GE(left, 0) << dy;
        EXPECT_EQ(graph_get_pixel(left, 40 + dy), 9) << dy;
        for (int x = left; x <= right; x++)
            EXPECT_NE(graph_get_pixel(x, 40 + dy), 8) << x << "," << dy;
    }
}

TEST_F(Graphics, TextSetsOnlyTheCharactersPixels)
{
    graph_set_fill_colour(8);
    graph_bar(0, 0, 639, 349);
    const char *text = "Ag*/\x1B\x1A\x07";
    for (int col : {0, 3}) {
        const int x0 = 8 * col + (col ? 5 : 0), y0 = 9 * 8;  // aligned, and not
        graph_set_colour(14);
        graph_text(x0, y0, text);
        for (int i = 0; text[i]; i++) {
            const uint8_t *g = font8x8_glyph(uint8_t(text[i]));
            for (int r = 0; r < 8; r++)
                for (int c = 0; c < 8; c++)
                    ASSERT_EQ(graph_get_pixel(x0 + 8 * i + c, y0 + r), (g[r] >> (7 - c)) & 1 ? 14 : 8)
                        << "char " << i << " row " << r << " col " << c;
        }
        graph_set_fill_colour(8);
        graph_bar(0, 0, 639, 349);
    }
}

TEST_F(Graphics, FontHasTheCharactersTheProgramsDraw)
{
    for (int c : {4, 7, 26, 27})
        EXPECT_TRUE(font8x8_glyph(uint8_t(c))[1] || font8x8_glyph(uint8_t(c))[3]) << c;
    for (int c = 0x21; c < 0x7F; c++) {
        const uint8_t *g = font8x8_glyph(uint8_t(c));
        int bits = 0;
        for (int r = 0; r < 8; r++)
            bits |= g[r];
        EXPECT_NE(bits, 0) << c;
        if (c != '_') {  // underscores join up into a line
            EXPECT_EQ(bits & 0x01, 0) << "column 7 spaces the characters: " << char(c);
        }
    }
    const uint8_t *space = font8x8_glyph(' ');
    for (int r = 0; r < 8; r++)
        EXPECT_EQ(space[r], 0);
}

// Drawing leaves the controller as a plain write expects it, and does not
// depend on what the oscilloscope left in it.
TEST_F(Graphics, ControllerStateBeforeAndAfterDrawing)
{
    outport(EGA_GC_PORT, 0x0F00);  // scope_resume: XOR in colour 15
    outport(EGA_GC_PORT, 0x0F01);
    outport(EGA_GC_PORT, 0x1803);
    outport(EGA_GC_PORT, 0x0108);  // bit mask of the last point
    graph_set_fill_colour(5);
    graph_bar(0, 0, 15, 0);
    for (int x = 0; x < 16; x++)
        EXPECT_EQ(graph_get_pixel(x, 0), 5) << x;

    pokeb(EGA_SEG, 80, 0xF0);  // CPU data, copy, all bits: colour 15 in four pixels
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(graph_get_pixel(x, 1), x < 4 ? 15 : 0) << x;
}

TEST_F(Graphics, LeavingTheModeWritesTheRequestedScreenshot)
{
    graph_set_colour(9);
    graph_line(0, 14, 639, 14);
    graph_set_colour(15);
    graph_text(220, 4, "\x04");  // a diamond, widest in its row 4
    std::string path = temp_path("leaving");
    setenv("SONIVEX_SCREENSHOT", path.c_str(), 1);
    graph_close();
    unsetenv("SONIVEX_SCREENSHOT");
    EXPECT_FALSE(graph_is_open());
    PngImage img;
    ASSERT_TRUE(png_read(path, &img));
    EXPECT_EQ(img.at(221, 8), 0xFFFFFFu);
    EXPECT_EQ(img.at(639, 14), 0x5555FFu);
    std::remove(path.c_str());
}

}  // namespace
