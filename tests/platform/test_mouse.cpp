// The INT 33h mouse driver and the pointer drawn over the presented frame.
#include "platform/core/cpu.h"
#include "platform/chips/ega.h"
#include "platform/screen/graphics.h"
#include "platform/core/machine.h"
#include "platform/core/memory.h"
#include "platform/drivers/mouse_driver.h"
#include "platform/screen/window_paint.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

Regs mouse_call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0)
{
    Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.es = es;
    int86(0x33, r);
    return r;
}

bool pointer_visible()
{
    MousePointer p;
    return mouse_pointer(&p);
}

// The editor's pointer: a ring with an X in the middle, hot spot (8,8).
const uint16_t RING[32] = {0xFFFF, 0xFC3F, 0xF007, 0xE003, 0xC3C1, 0xC7F1, 0x8FF8, 0x8FF8,
                           0x8FF8, 0x8FF8, 0xC7F1, 0xC7E1, 0xE3C3, 0xE007, 0xF00F, 0xFC3F,
                           0x0000, 0x03C0, 0x0FF0, 0x1C38, 0x381C, 0x342C, 0x6246, 0x6186,
                           0x6186, 0x6246, 0x342C, 0x381C, 0x1C38, 0x0FF0, 0x03C0, 0x0000};

void set_ring_shape()
{
    const uint16_t seg = 0x2000;
    for (int i = 0; i < 32; i++)
        poke(seg, uint16_t(2 * i), RING[i]);
    mouse_call(9, 8, 8, 0, seg);
}

struct Mouse : ::testing::Test {
    void SetUp() override { machine_power_on_for_test(MachineConfig{}); }
};

TEST_F(Mouse, DriverIsFoundAndResets)
{
    far_ptr v = getvect(0x33);
    ASSERT_NE(v, 0u);
    EXPECT_NE(*real_ptr(v), 0xCF);  // not a bare IRET
    Regs r = mouse_call(0);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 2);
    EXPECT_FALSE(pointer_visible());
}

TEST_F(Mouse, NoMouseLeavesTheVectorOnABareIret)
{
    MachineConfig cfg;
    cfg.mouse = false;
    machine_power_on_for_test(cfg);
    EXPECT_EQ(*real_ptr(getvect(0x33)), 0xCF);
    Regs r = mouse_call(0);
    EXPECT_EQ(r.ax, 0);
}

TEST_F(Mouse, PositionAndButtonsAsTheDriverReportsThem)
{
    Regs r = mouse_call(3);
    EXPECT_EQ(r.bx, 0);  // no window yet: at 0,0, nothing pressed
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(r.dx, 0);
    mouse_host_move(639, 349);
    mouse_host_buttons(1 | 2);
    r = mouse_call(3);
    EXPECT_EQ(r.bx, 3);
    EXPECT_EQ(r.cx, 639);
    EXPECT_EQ(r.dx, 349);
    mouse_host_buttons(2);
    EXPECT_EQ(mouse_call(3).bx, 2);
    // A click that began and ended since the last read is seen once.
    mouse_host_buttons(0);
    mouse_host_buttons(1);
    mouse_host_buttons(0);
    EXPECT_EQ(mouse_call(3).bx, 1);
    EXPECT_EQ(mouse_call(3).bx, 0);
}

TEST_F(Mouse, ShowHideCounter)
{
    mouse_call(0);
    struct Step {
        uint16_t fn;
        bool visible;
    };
    const Step steps[] = {
        {1, true},   // show: counter -1 -> 0
        {1, true},   // a show while shown keeps it at 0
        {2, false},  // hide -> -1
        {2, false},  // -2
        {1, false},  // -1
        {1, true},   // 0
        {0, false},  // reset hides
    };
    for (const Step &s : steps) {
        mouse_call(s.fn);
        EXPECT_EQ(pointer_visible(), s.visible) << "after function " << s.fn;
    }
}

TEST_F(Mouse, ShapeAndHotSpotComeFromEsDx)
{
    mouse_call(0);
    set_ring_shape();
    mouse_call(1);
    MousePointer p;
    ASSERT_TRUE(mouse_pointer(&p));
    EXPECT_EQ(p.hot_x, 8);
    EXPECT_EQ(p.hot_y, 8);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(p.screen_mask[i], RING[i]) << i;
        EXPECT_EQ(p.cursor_mask[i], RING[16 + i]) << i;
    }
}

// The presented frame shows the pointer from its masks with the hot spot on
// the mouse position; display memory keeps the program's picture.
TEST_F(Mouse, PointerIsDrawnOverTheFrameOnly)
{
    ASSERT_EQ(graph_open(), GRAPH_OK);
    graph_set_fill_colour(8);
    graph_bar(0, 0, 639, 349);
    mouse_call(0);
    set_ring_shape();
    mouse_host_move(100, 60);
    mouse_call(1);

    std::vector<uint32_t> frame(640 * 350);
    window_compose(frame.data());
    const int left = 100 - 8, top = 60 - 8;
    for (int r = 0; r < 16; r++) {
        for (int c = 0; c < 16; c++) {
            bool and_bit = RING[r] & (0x8000 >> c), xor_bit = RING[16 + r] & (0x8000 >> c);
            int colour = (and_bit ? 8 : 0) ^ (xor_bit ? 15 : 0);
            ASSERT_EQ(frame[(top + r) * 640 + left + c], 0xFF000000u | ega_palette[colour]) << r << "," << c;
            ASSERT_EQ(graph_get_pixel(left + c, top + r), 8);
        }
    }
    EXPECT_EQ(frame[(top - 1) * 640 + left], 0xFF000000u | ega_palette[8]);

    mouse_call(2);
    window_compose(frame.data());
    EXPECT_EQ(frame[(top + 7) * 640 + left + 1], 0xFF000000u | ega_palette[8]);

    // Near the edge the pointer is cut off, not wrapped.
    mouse_host_move(0, 0);
    mouse_call(1);
    window_compose(frame.data());
    EXPECT_EQ(frame[639 + 640 * 349], 0xFF000000u | ega_palette[8]);
    EXPECT_EQ(frame[0], 0xFF000000u | ega_palette[8 ^ 15]);  // RING row 8, column 8: inverted
    graph_close();
}

}  // namespace
