// The EGA graphics controller, sequencer and status register as programs
// drive them through ports and segment 0xA000.
#include "platform/chips/ega.h"
#include "platform/core/machine.h"
#include "platform/core/memory.h"
#include "platform/core/ports.h"
#include "platform/core/vtime.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

void gc(uint8_t index, uint8_t value) { outport(EGA_GC_PORT, uint16_t(value << 8 | index)); }
void map_mask(uint8_t planes) { outport(EGA_SEQ_PORT, uint16_t(planes << 8 | 2)); }

// Fills the byte at off with one colour through set/reset in copy mode.
void fill_byte(uint16_t off, uint8_t colour, uint8_t mask = 0xFF)
{
    gc(0, colour);
    gc(1, 0x0F);
    gc(8, mask);
    peekb(EGA_SEG, off);
    pokeb(EGA_SEG, off, 0);
    gc(1, 0);
    gc(8, 0xFF);
}

// The byte of one plane at off, through read map select.
uint8_t plane_byte(uint16_t off, int plane)
{
    gc(4, uint8_t(plane));
    uint8_t v = peekb(EGA_SEG, off);
    gc(4, 0);
    return v;
}

struct Ega : ::testing::Test {
    void SetUp() override { machine_power_on_for_test(MachineConfig{}); }
};

TEST_F(Ega, XorThroughSetResetTogglesOnePixelInAllPlanes)
{
    const int y = 200, x = 389;  // a point as the oscilloscope plots it
    const uint16_t off = uint16_t(y * 80 + x / 8);
    const uint8_t bit = uint8_t(0x80 >> (x % 8));
    fill_byte(off, 5);

    gc(0, 0x0F);  // scope_resume: XOR colour 15 on all planes
    gc(1, 0x0F);
    gc(3, 0x18);
    gc(8, bit);
    peekb(EGA_SEG, off);
    pokeb(EGA_SEG, off, 0xFF);
    for (int px = x - 5; px <= x + 5; px++)
        EXPECT_EQ(ega_pixel(px, y), px == x ? 5 ^ 15 : (px / 8 == x / 8 ? 5 : 0)) << px;
    for (int p = 0; p < 4; p++)
        EXPECT_EQ(plane_byte(off, p), ((5 >> p) & 1 ? 0xFF : 0x00) ^ bit) << "plane " << p;

    peekb(EGA_SEG, off);
    pokeb(EGA_SEG, off, 0x00);  // the CPU byte does not matter with set/reset on every plane
    for (int px = x - 5; px <= x + 5; px++)
        EXPECT_EQ(ega_pixel(px, y), px / 8 == x / 8 ? 5 : 0) << px;
}

TEST_F(Ega, BitMaskKeepsOtherPixelsFromTheLatches)
{
    fill_byte(100, 3);
    fill_byte(100, 12, 0x81);
    const int expect[8] = {12, 3, 3, 3, 3, 3, 3, 12};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(ega_pixel(100 % 80 * 8 + i, 1), expect[i]) << i;
}

// The window repaints what a write changed: the byte written and the tile
// it lies in, nothing for a write that leaves the pixels as they were.
TEST_F(Ega, WritesRecordWhatTheyChange)
{
    EgaChanges c;
    auto count = [&c] {
        int n = 0;
        for (uint8_t t : c.tiles)
            n += t;
        for (uint64_t w : c.bytes)
            n += std::popcount(w);
        return n;
    };
    ega_take_changes(&c);
    EXPECT_EQ(count(), EGA_TILES + EGA_VISIBLE_BYTES);  // the mode was set
    ega_take_changes(&c);
    EXPECT_EQ(count(), 0);

    struct Case {
        int x, y, tile_x, tile_y;
    };
    const Case cases[] = {{100, 20, 3, 2}, {639, 349, 19, 43}, {0, 0, 0, 0}, {95, 7, 2, 0}, {96, 8, 3, 1}};
    for (const Case &k : cases) {
        const uint16_t off = uint16_t(k.y * 80 + k.x / 8);
        fill_byte(off, 9);
        ega_take_changes(&c);
        EXPECT_EQ(count(), 2) << k.x << "," << k.y;
        EXPECT_EQ(c.tiles[k.tile_y * EGA_TILES_X + k.tile_x], 1) << k.x << "," << k.y;
        EXPECT_EQ(c.bytes[off / 64] >> (off % 64) & 1, 1u) << k.x << "," << k.y;
        uint32_t generation = ega_generation();
        fill_byte(off, 9);
        ega_take_changes(&c);
        EXPECT_EQ(count(), 0) << k.x << "," << k.y;
        EXPECT_EQ(ega_generation(), generation);
    }
    fill_byte(350 * 80, 9);  // beyond the visible rows
    ega_take_changes(&c);
    EXPECT_EQ(count(), 0);
}

TEST_F(Ega, LatchesHoldTheLastByteRead)
{
    fill_byte(0, 9);
    // Writing another address without reading it first merges the latches
    // of address 0 into the unmasked pixels, as a real card does.
    peekb(EGA_SEG, 0);
    gc(0, 2);
    gc(1, 0x0F);
    gc(8, 0x0F);
    pokeb(EGA_SEG, 1, 0);
    gc(1, 0);
    gc(8, 0xFF);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(ega_pixel(8 + i, 0), i < 4 ? 9 : 2) << i;

    // Write mode 1 stores the latches unchanged: a four-plane byte copy.
    fill_byte(40, 6, 0xF0);
    peekb(EGA_SEG, 40);
    gc(5, 1);
    pokeb(EGA_SEG, 2000, 0x55);
    gc(5, 0);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(ega_pixel(2000 % 80 * 8 + i, 2000 / 80), i < 4 ? 6 : 0) << i;
}

TEST_F(Ega, WriteModeZeroCombinesAsTheControllerDoes)
{
    struct Case {
        const char *what;
        uint8_t start;     // colour of the whole byte before
        uint8_t function;  // register 3
        uint8_t esr, sr;   // enable set/reset, set/reset
        uint8_t cpu;       // byte written
        uint8_t planes;    // map mask
        uint8_t pixel0, pixel7;
    };
    const Case cases[] = {
        {"copy cpu data", 0, 0x00, 0x00, 0, 0x80, 0x0F, 15, 0},
        {"rotate right 1", 0, 0x01, 0x00, 0, 0x01, 0x0F, 15, 0},
        {"set/reset on planes 0 and 2 only", 0, 0x00, 0x05, 0x04, 0x80, 0x0F, 2 | 4 | 8, 4},
        {"and with latches", 7, 0x08, 0x0F, 0x0C, 0, 0x0F, 4, 4},
        {"or with latches", 3, 0x10, 0x0F, 0x08, 0, 0x0F, 11, 11},
        {"xor with latches", 9, 0x18, 0x0F, 0x0F, 0, 0x0F, 6, 6},
        {"map mask limits the planes", 0, 0x00, 0x0F, 0x0F, 0, 0x03, 3, 3},
    };
    for (const Case &c : cases) {
        machine_power_on_for_test(MachineConfig{});
        fill_byte(500, c.start);
        gc(3, c.function);
        gc(0, c.sr);
        gc(1, c.esr);
        map_mask(c.planes);
        peekb(EGA_SEG, 500);
        pokeb(EGA_SEG, 500, c.cpu);
        map_mask(0x0F);
        const int x = 500 % 80 * 8, y = 500 / 80;
        EXPECT_EQ(ega_pixel(x, y), c.pixel0) << c.what;
        EXPECT_EQ(ega_pixel(x + 7, y), c.pixel7) << c.what;
    }
}

TEST_F(Ega, ColourCompareReadsWhereAColourIs)
{
    fill_byte(7, 10);       // 1010
    fill_byte(7, 4, 0x3C);  // 0100 in the middle four pixels
    gc(2, 4);               // compare with colour 4
    gc(5, 0x08);            // read mode 1
    EXPECT_EQ(peekb(EGA_SEG, 7), 0x3C);
    gc(2, 0x0A);
    EXPECT_EQ(peekb(EGA_SEG, 7), 0xC3);
    gc(7, 0x01);  // only plane 0 counts: both colours have it clear
    EXPECT_EQ(peekb(EGA_SEG, 7), 0xFF);
    gc(7, 0x02);  // only plane 1: set in 10, clear in 4
    EXPECT_EQ(peekb(EGA_SEG, 7), 0xC3);
}

TEST_F(Ega, BiosDataAreaLeadsToTheStatusRegister)
{
    EXPECT_EQ(peek(BDA_SEG, BDA_CRTC_PORT) + 6, EGA_STATUS_PORT);
}

// A wait-for-retrace loop as programs write it ends within a frame, and
// retraces come every 1/60 s and last about 1.2 ms.
TEST_F(Ega, VerticalRetraceFollowsSixtyHertzFrames)
{
    auto wait_edge = [](bool set) {
        for (int i = 0; i < 60000; i++)
            if (bool(inportb(EGA_STATUS_PORT) & 0x08) == set)
                return true;
        return false;
    };
    ASSERT_TRUE(wait_edge(true));
    ASSERT_TRUE(wait_edge(false));
    vclock frame_start = vtime_now();
    ASSERT_TRUE(wait_edge(true));
    vclock retrace = vtime_now();
    EXPECT_EQ(inportb(EGA_STATUS_PORT) & 0x09, 0x09);  // display disabled too
    ASSERT_TRUE(wait_edge(false));
    vclock next = vtime_now();
    EXPECT_NEAR(double(next - frame_start), PIT_HZ / 60.0, 3);
    EXPECT_NEAR(double(next - retrace), PIT_HZ * 0.0012, 3);
}

}  // namespace
