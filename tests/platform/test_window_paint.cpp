// The window's pixels painted from the EGA screen: after a full paint,
// painting only what changed must leave the window exactly as a full paint
// would, at every scale, and report every window pixel it touched.
#include "platform/core/cpu.h"
#include "platform/core/machine.h"
#include "platform/drivers/mouse_driver.h"
#include "platform/screen/graphics.h"
#include "platform/screen/window_paint.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Checks that the window painter turns the 640x350 EGA screen into window pixels correctly. The
// first test keeps two canvases per window size: one is painted in full once and then only through
// window_paint_changes after each drawing step, and the other is repainted in full after every
// step as the reference. The two must match pixel for pixel, including the spare pitch columns.
// Every pixel that changed must lie inside a reported rectangle, and small drawings must report a
// small area. The second test probes single pixels to check block scaling, black margins and the
// blended monitor look.
struct Canvas {
    std::vector<uint32_t> px;
    PaintTarget t;
    // Three spare pixels a row: the pitch is not the width.
    Canvas(int w, int h) : px(size_t(w + 3) * size_t(h)), t{px.data(), w + 3, w, h, 16, 8, 0, 0xFF000000u} {}
};

// Issues INT 33h with the given AX; the steps below use 1 before "pointer shown" and 2 for
// "pointer hidden".
void mouse_call(uint16_t ax)
{
    Regs r;
    r.ax = ax;
    int86(0x33, r);
}

struct WindowPaint : ::testing::Test {
    void SetUp() override
    {
        // Each test starts from a fresh machine with a fully blue-filled screen (colour 1) and a
        // reset mouse, so every paint begins from known contents.
        machine_power_on_for_test(MachineConfig{});
        ASSERT_EQ(graph_open(), GRAPH_OK);
        graph_set_fill_colour(1);
        graph_bar(0, 0, 639, 349);
        mouse_call(0);
    }
    void TearDown() override { graph_close(); }
};

TEST_F(WindowPaint, ChangesPaintedAloneEqualAWholePaint)
{
    struct Step {
        const char *what;
        std::function<void()> draw;
        bool small;  // covers only a small part of the window
    };
    // Running this twice XORs the same five pixels back to blue. The points sit at x = 5, 155,
    // 305, 455 and 605, with y from 338 down to 38, so one enclosing rectangle would exceed the
    // small-area limit.
    auto xor_points = [] {
        graph_set_write_mode(GRAPH_XOR);
        graph_set_colour(15);
        for (int x = 5; x < 640; x += 150)
            graph_line(x, 340 - x / 2, x, 340 - x / 2);  // far apart, as a running trace leaves them
        graph_set_write_mode(GRAPH_COPY);
    };
    const Step steps[] = {
        {"a bar",
         [] {
             graph_set_fill_colour(4);
             graph_bar(100, 50, 140, 60);
         },
         true},
        {"scattered XOR points", xor_points, true},
        {"the same points erased", xor_points, true},
        {"pointer shown",
         [] {
             // The pointer is moved before it is shown, so the first appearance is already at
             // (300,200).
             mouse_host_move(300, 200);
             mouse_call(1);
         },
         true},
        {"pointer moved", [] { mouse_host_move(306, 203); }, true},
        {"pointer at the corner", [] { mouse_host_move(639, 349); }, true},
        {"a bar under the pointer",
         [] {
             graph_set_fill_colour(14);
             graph_bar(600, 300, 639, 349);
         },
         true},
        {"pointer hidden", [] { mouse_call(2); }, true},
        {"a diagonal over the whole screen",
         [] {
             // This is the only step not marked small, because a line from corner to corner
             // changes rows across the whole window.
             graph_set_colour(2);
             graph_line(0, 0, 639, 349);
         },
         false},
        {"a trace in a box, a bar far from it",
         [] {
             graph_set_write_mode(GRAPH_XOR);
             graph_set_colour(15);
             // The points stay inside x 400..519 and y 100..179, and the line at x = 20 is far
             // away, so the changes must be reported as separate rectangles rather than one large
             // one.
             for (int i = 0; i < 60; i++)
                 graph_line(400 + i * 37 % 120, 100 + i * 53 % 80, 400 + i * 37 % 120, 100 + i * 53 % 80);
             graph_line(20, 150, 20, 250);
             graph_set_write_mode(GRAPH_COPY);
         },
         true},
        {"a vertical line at the edge",
         [] {
             graph_set_colour(5);
             // Column 0 checks that rounding at the left edge neither drops pixels nor reports a
             // negative x.
             graph_line(0, 10, 0, 340);
         },
         true},
    };
    struct Size {
        int w, h;
        bool monitor;
    };
    const Size sizes[] = {
        {1280, 700, false}, {643, 351, false}, {500, 300, false}, {1000, 800, true}, {1400, 1000, true}};
    // This caps the rectangles a change may report, and the result must never exceed it.
    constexpr int MAX = 8;
    for (const Size &size : sizes) {
        Canvas window(size.w, size.h), whole(size.w, size.h);
        window_paint_all(window.t, size.monitor);
        for (const Step &step : steps) {
            SCOPED_TRACE(testing::Message()
                         << size.w << "x" << size.h << (size.monitor ? " 4:3, " : ", ") << step.what);
            step.draw();
            // The copy taken before the update lets the loop below find every pixel the update
            // actually touched.
            std::vector<uint32_t> before = window.px;
            ScreenRect rects[MAX];
            int n = window_paint_changes(window.t, size.monitor, rects, MAX);
            ASSERT_LE(n, MAX);
            long area = 0;
            for (int i = 0; i < n; i++) {
                ASSERT_GT(rects[i].w, 0);
                ASSERT_GT(rects[i].h, 0);
                ASSERT_GE(rects[i].x, 0);
                ASSERT_GE(rects[i].y, 0);
                // Bounds are checked against the visible width, not the pitch, so no rectangle may
                // cover the spare columns.
                ASSERT_LE(rects[i].x + rects[i].w, size.w);
                ASSERT_LE(rects[i].y + rects[i].h, size.h);
                area += long(rects[i].w) * rects[i].h;
            }
            if (step.small) {
                // At 1280x700 this limit is 112000 pixels.
                EXPECT_LT(area, long(size.w) * size.h / 8);
            }
            window_paint_all(whole.t, size.monitor);
            int wrong = 0, unreported = 0;
            for (int y = 0; y < size.h; y++) {
                // The spare columns are scanned too; a write there differs from the reference and
                // falls outside every rectangle, so it counts as both wrong and unreported.
                for (int x = 0; x < size.w + 3; x++) {
                    size_t i = size_t(y) * size_t(size.w + 3) + size_t(x);
                    wrong += window.px[i] != whole.px[i];
                    if (window.px[i] == before[i])
                        continue;
                    bool reported = false;
                    for (int r = 0; r < n; r++)
                        reported |= x >= rects[r].x && x < rects[r].x + rects[r].w && y >= rects[r].y &&
                                    y < rects[r].y + rects[r].h;
                    unreported += !reported;
                }
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(unreported, 0);
        }
        ScreenRect rects[MAX];
        // A call made after the last step, with nothing drawn in between, must find no change.
        EXPECT_EQ(window_paint_changes(window.t, size.monitor, rects, MAX), 0) << "nothing changed";
    }
}

// Sharp pixels are whole blocks of one colour; the monitor look blends
// neighbours; the margins are black.
TEST_F(WindowPaint, ScalingAndMargins)
{
    // A one-pixel red bar at screen (10,10) on the blue background.
    graph_set_fill_colour(12);
    graph_bar(10, 10, 10, 10);
    // 2x of 640x350 is 1280x700, leaving 20 spare columns and 20 spare rows split evenly on each
    // side.
    Canvas sharp(1300, 720);  // 2x, with margins of 10 columns and 10 rows
    window_paint_all(sharp.t, false);
    auto at = [](const Canvas &c, int x, int y) { return c.px[size_t(y) * size_t(c.t.pitch) + size_t(x)]; };
    EXPECT_EQ(at(sharp, 5, 5), 0xFF000000u);
    EXPECT_EQ(at(sharp, 1295, 715), 0xFF000000u);
    // Screen pixel (10,10) becomes the 2x2 block at window (30..31, 30..31), 10 for the margin
    // plus 20.
    for (int dy = 0; dy < 2; dy++) {
        for (int dx = 0; dx < 2; dx++)
            EXPECT_EQ(at(sharp, 10 + 20 + dx, 10 + 20 + dy), 0xFF000000u | ega_palette[12]);
    }
    // Window x 32 is screen x 11, which is blue again, so the red block is exactly two pixels
    // wide.
    EXPECT_EQ(at(sharp, 10 + 22, 10 + 20), 0xFF000000u | ega_palette[1]);

    Canvas monitor(1280, 960);  // x 2, y 960/350
    window_paint_all(monitor.t, true);
    uint32_t centre = at(monitor, 21, 29);  // screen (10.25, 10.7): mostly the red pixel
    uint32_t red = ega_palette[12], blue = ega_palette[1];
    EXPECT_NE(centre, 0xFF000000u | red);
    EXPECT_NE(centre, 0xFF000000u | blue);
    // The byte at bits 16..23 lies strictly between the blue and red values, so the pixel is a
    // blend of the two.
    EXPECT_GT((centre >> 16) & 0xFF, (blue >> 16) & 0xFF);
    EXPECT_LT((centre >> 16) & 0xFF, (red >> 16) & 0xFF);
    EXPECT_EQ(at(monitor, 0, 0), 0xFF000000u | blue);  // the edge repeats, never darkens
}

}  // namespace
