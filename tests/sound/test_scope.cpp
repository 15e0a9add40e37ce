// The oscilloscope as pixels in EGA memory: where points land, the rest
// line, the one-pixel-per-column invariant, sweeps and X scale.
#include <gtest/gtest.h>
#include "sound_fixture.h"
#include "sound/scope.h"
#include "platform/chips/ega.h"
#include "platform/core/memory.h"
#include "platform/core/ports.h"

namespace {

// In these tests the argument 1 gives a half-height trace, so a sample v is drawn at row
// HALF_BOTTOM - (v >> 1), and the rest line sits at HALF_BOTTOM - 63.
constexpr int HALF_BOTTOM = 218;  // scope_top 91 + (255 >> 1)

class Scope : public SoundMachine {
protected:
    void SetUp() override
    {
        SoundMachine::SetUp();
        // Each test starts from a freshly set display mode, so lit_pixels counts only what the
        // scope drew.
        ega_set_mode();
        // Starting the countdown at 0 is what puts the first point on the first tick, as the
        // playback test counts ticks 1, 4, ..., 31.
        scope.scale_countdown = 0;
    }

    // Trace pixels (any colour) in screen column x.
    static int pixels_in_column(int x)
    {
        int n = 0;
        // The scan covers the full 640 by 350 screen of this EGA mode.
        for (int y = 0; y < 350; y++)
            n += ega_pixel(x, y) != 0;
        return n;
    }

    static int lit_pixels()
    {
        int n = 0;
        for (int y = 0; y < 350; y++)
            for (int x = 0; x < 640; x++)
                n += ega_pixel(x, y) != 0;
        return n;
    }

    // With the controller back at its defaults a byte written to display
    // memory lands as it is, in all four planes.
    static void expect_plain_writes()
    {
        // Each bit is one pixel, leftmost first, so 0xF0 lights pixels 0 to 3 in every plane
        // (colour 15) and leaves pixels 4 to 7 at 0.
        pokeb(EGA_SEG, 0, 0xF0);
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(ega_pixel(x, 0), x < 4 ? 15 : 0) << x;
        // Clearing the byte keeps this check from adding to a later pixel count.
        pokeb(EGA_SEG, 0, 0x00);
    }
};

TEST_F(Scope, SetupDrawsTheRestLineOnePixelPerColumn)
{
    // Columns 380 to 636 inclusive make 257 columns.
    scope_setup(380, 636, HALF_BOTTOM, 1, 1, 15, 0);
    // 257 lit pixels means one rest pixel per column and nothing anywhere else.
    EXPECT_EQ(lit_pixels(), 257);
    for (int x = 380; x <= 636; x++)
        EXPECT_EQ(ega_pixel(x, HALF_BOTTOM - 63), 15) << x;
    EXPECT_EQ(scope.scope_column, 0);
    expect_plain_writes();
}

TEST_F(Scope, SmallScopeHas129Columns)
{
    // Columns 508 to 636 make 129; with the argument 2 the rest line sits 31 rows above the
    // bottom.
    scope_setup(508, 636, 154, 2, 1, 15, 0);
    EXPECT_EQ(lit_pixels(), 129);
    EXPECT_EQ(ega_pixel(508, 154 - 31), 15);
    // Column 507 is just left of the scope and must stay dark.
    EXPECT_EQ(ega_pixel(507, 154 - 31), 0);
}

TEST_F(Scope, ResetTwiceLeavesExactlyOneRestLine)
{
    scope_setup(380, 636, HALF_BOTTOM, 1, 1, 15, 0);
    scope_resume();
    for (int i = 0; i < 100; i++)
        scope_plot(uint8_t(i * 2));
    scope_suspend();
    scope_reset_trace(0);
    // A second reset must neither erase the rest line by toggling it again nor draw a second one.
    scope_reset_trace(0);
    EXPECT_EQ(lit_pixels(), 257);
    for (int x = 380; x <= 636; x++)
        EXPECT_EQ(ega_pixel(x, HALF_BOTTOM - 63), 15) << x;
}

TEST_F(Scope, PlotMovesTheColumnsPointAndKeepsTheBackground)
{
    scope_setup(380, 636, HALF_BOTTOM, 1, 1, 14, 1);  // XOR colour 15 over background 1
    scope_resume();
    scope_plot(128);  // 64 rows above the bottom: row 154
    scope_plot(0);
    scope_plot(255);
    scope_suspend();
    EXPECT_EQ(ega_pixel(380, HALF_BOTTOM - 64), 15);
    // The rest pixel of column 380 is gone once its point moved, keeping one pixel per column.
    EXPECT_EQ(ega_pixel(380, HALF_BOTTOM - 63), 0);
    EXPECT_EQ(ega_pixel(381, HALF_BOTTOM), 15);
    // 255 >> 1 = 127 rows above the bottom.
    EXPECT_EQ(ega_pixel(382, HALF_BOTTOM - 127), 15);
    // Column 383 was never plotted and still shows the rest line.
    EXPECT_EQ(ega_pixel(383, HALF_BOTTOM - 63), 15);
    EXPECT_EQ(scope.scope_column, 3);
    // The total still equals the column count, so no plot left a stray pixel.
    EXPECT_EQ(lit_pixels(), 257);
}

TEST_F(Scope, FullModeFillsTheScopeHeight)
{
    // With 0 the trace spans 256 rows: row 346 - v, with the rest line at 346 - 127.
    scope_setup(380, 636, 346, 0, 1, 15, 0);
    scope_resume();
    scope_plot(255);
    scope_plot(0);
    scope_suspend();
    EXPECT_EQ(ega_pixel(380, 346 - 255), 15);  // scope_top 91
    EXPECT_EQ(ega_pixel(381, 346), 15);
    EXPECT_EQ(ega_pixel(382, 346 - 127), 15);
}

TEST_F(Scope, StillTraceOfOneSweepEndsBackAtColumnZero)
{
    // Each value is repeated three times to match the x scale of 3, so column c receives the value
    // c.
    std::vector<uint8_t> samples(257 * 3);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = uint8_t(i / 3);
    scope_setup(380, 636, HALF_BOTTOM, 1, 3, 15, 0);
    scope_resume();
    oscilliscope_bk(uint16_t(samples.size()), samples.data());
    scope_suspend();
    // 257 points fill every column, and the column then wraps back to 0.
    EXPECT_EQ(scope.scope_column, 0);
    EXPECT_EQ(lit_pixels(), 257);
    for (int c = 0; c < 257; c++)
        EXPECT_EQ(pixels_in_column(380 + c), 1);
    // Column 100 holds the value 100, drawn at half scale 50 rows above the bottom.
    EXPECT_EQ(ega_pixel(380 + 100, HALF_BOTTOM - (100 >> 1)), 15);
}

TEST_F(Scope, PlaybackDrawsOnePointPerXScaleTicks)
{
    scope_setup(380, 636, HALF_BOTTOM, 1, 3, 15, 0);
    uint8_t *buf = ramp(64);
    for (int i = 0; i < 64; i++)
        buf[i] = 200;
    scope_resume();
    play_foreground(30, 16000, buf);  // 32 ticks with the block's end rounding
    scope_suspend();
    EXPECT_EQ(captured_writes.size(), 32u);
    // With an x scale of 3, the 32 ticks hold points on ticks 1, 4, ..., 31, which makes 11
    // points.
    EXPECT_EQ(scope.scope_column, 11);  // points on ticks 1, 4, ..., 31
    for (int c = 0; c < 11; c++)
        EXPECT_EQ(ega_pixel(380 + c, HALF_BOTTOM - 100), 15) << c;
    // Column 391 is the first not yet reached, so it still shows the rest line.
    EXPECT_EQ(ega_pixel(380 + 11, HALF_BOTTOM - 63), 15);
    EXPECT_EQ(lit_pixels(), 257);
}

TEST_F(Scope, SuspendedScopeDrawsNothingDuringPlayback)
{
    scope_setup(380, 636, HALF_BOTTOM, 1, 1, 15, 0);
    uint8_t *buf = ramp(64);
    // No scope_resume here, so playback must neither move the column nor touch the rest line.
    play_foreground(32, 16000, buf);
    EXPECT_EQ(scope.scope_column, 0);
    for (int x = 380; x <= 636; x++)
        EXPECT_EQ(ega_pixel(x, HALF_BOTTOM - 63), 15);
}

TEST_F(Scope, ResumeTogglesByTheXorColourAndSuspendRestoresPlainWrites)
{
    scope_setup(380, 636, HALF_BOTTOM, 1, 1, 12, 3);
    scope_resume();
    EXPECT_EQ(scope.enabled, 1);
    outport(EGA_GC_PORT, 0x8008);  // bit mask: the leftmost pixel
    // The read loads the controller's latches, and writing it back changes only the masked pixel,
    // toggling it by 12 ^ 3 = 15.
    pokeb(EGA_SEG, 0, peekb(EGA_SEG, 0));
    EXPECT_EQ(ega_pixel(0, 0), 12 ^ 3);
    EXPECT_EQ(ega_pixel(1, 0), 0);
    // A second toggle restores 0, which shows that the write mode is XOR.
    pokeb(EGA_SEG, 0, peekb(EGA_SEG, 0));
    EXPECT_EQ(ega_pixel(0, 0), 0);
    scope_suspend();
    EXPECT_EQ(scope.enabled, 0);
    expect_plain_writes();
}

}  // namespace
