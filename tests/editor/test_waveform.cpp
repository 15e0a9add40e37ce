// The waveform graph at exact pixels of EGA memory: the sample-column
// mapping, the decimating polyline at full and half height, deep zoom, a
// one-sample view, an empty sound, the block marks, Zoom and Unzoom.
#include <gtest/gtest.h>
#include <vector>

#include "waveform_fixture.h"

namespace {

using Graph = GraphScreen;

TEST_F(Graph, IndexAndColumnMappingTruncateTowardZero)
{
    struct Case {
        int32_t view_start, view_length;
        int16_t right;
        int32_t index;
        int16_t column;
    };
    const Case to_column[] = {
        {0, 377, 378, 0, 2},
        {0, 377, 378, 377, 378},  // the view's end falls on the right edge
        {0, 377, 378, 188, 189},  // 188 * 376 / 377 = 187.5
        {0, 10, 378, 5, 190},     // deep zoom
        {100, 1, 378, 100, 2},    // a view of one sample
        {100, 1, 378, 101, 378},
        {1000, 1000, 378, 999, 2},  // -0.376 truncates to 0, not -1
        {0, 1000, 636, 500, 319},   // scope off: the wide graph
        {0, 1 << 20, 378, 1 << 20, 378},
    };
    for (const Case &c : to_column) {
        view_start = c.view_start;
        view_length = c.view_length;
        graph_right = c.right;
        EXPECT_EQ(index_to_column(c.index), c.column) << c.view_length << " " << c.index;
    }
    const Case to_index[] = {
        {0, 377, 378, 0, 2},
        {0, 377, 378, 377, 378},
        {0, 10, 378, 0, 39},  // 37 * 10 / 376 = 0.98
        {0, 10, 378, 1, 40},
        {100, 1, 378, 100, 377},
        {100, 1, 378, 101, 378},
        {1000, 1000, 378, 998, 1},  // -2.66 truncates to -2
        {0, 1 << 20, 378, 1 << 19, 190},
    };
    for (const Case &c : to_index) {
        view_start = c.view_start;
        view_length = c.view_length;
        graph_right = c.right;
        EXPECT_EQ(column_to_index(c.column), c.index) << c.view_length << " " << c.column;
    }
}

// One sample per column (view as wide as the graph): column x shows sample
// x - 2, value 0 on the bottom row, 255 on the top row, 128 on the centre.
TEST_F(Graph, PolylineAtFullAndHalfHeight)
{
    std::vector<uint8_t> s(377, 128);
    s[0] = 0;
    s[50] = 0;
    s[100] = 255;
    s[200] = 64;
    load(s);
    block_start = 300;  // marks at columns 301 and 311, away from the points
    block_end = 310;
    draw_start_screen();

    EXPECT_EQ(graph_get_pixel(52, 346), GREEN);
    EXPECT_EQ(graph_get_pixel(102, 91), GREEN);
    EXPECT_EQ(graph_get_pixel(202, 282), GREEN);
    EXPECT_EQ(graph_get_pixel(150, 218), GREEN);
    EXPECT_EQ(graph_get_pixel(150, 217), 0);
    EXPECT_EQ(graph_get_pixel(150, 219), 0);
    // The first segment rises from the centre of the left edge to sample 0.
    for (int y = 218; y <= 346; y++)
        EXPECT_EQ(graph_get_pixel(2, y), GREEN) << y;
    EXPECT_EQ(graph_get_pixel(2, 217), 0);
    // Frame in colour 12 one pixel outside, the strip under it dark grey.
    EXPECT_EQ(graph_get_pixel(1, 90), 12);
    EXPECT_EQ(graph_get_pixel(379, 347), 12);
    EXPECT_EQ(graph_get_pixel(200, 348), 8);

    EXPECT_EQ(toggle_graph_size(), 1);
    EXPECT_EQ(graph_bottom, 218);
    EXPECT_EQ(graph_centre, 154);
    EXPECT_EQ(graph_get_pixel(52, 218), GREEN);
    EXPECT_EQ(graph_get_pixel(102, 91), GREEN);
    EXPECT_EQ(graph_get_pixel(202, 186), GREEN);
    EXPECT_EQ(graph_get_pixel(150, 154), GREEN);
    EXPECT_EQ(graph_get_pixel(52, 219), 12);  // the frame's bottom
    EXPECT_EQ(graph_get_pixel(200, 300), 8);  // the old lower half is strip
    EXPECT_EQ(graph_get_pixel(200, 220), 8);

    toggle_graph_size();
    EXPECT_EQ(graph_get_pixel(52, 346), GREEN);
    EXPECT_EQ(graph_get_pixel(200, 300), 0);
}

// A view of 10 samples on 377 columns: step 0, each sample held for about
// 38 columns, the last column still on sample 9.
TEST_F(Graph, DeepZoomHoldsEachSampleOverSeveralColumns)
{
    std::vector<uint8_t> s(10);
    for (int i = 0; i < 10; i++)
        s[i] = uint8_t(20 * i);  // sample i on row 346 - 20 i
    load(s);
    draw_start_screen();
    EXPECT_EQ(graph_get_pixel(39, 346), GREEN);
    EXPECT_EQ(graph_get_pixel(39, 326), 0);
    EXPECT_EQ(graph_get_pixel(40, 326), GREEN);
    EXPECT_EQ(graph_get_pixel(40, 346), 0);
    EXPECT_EQ(graph_get_pixel(341, 186), GREEN);  // sample 8 until column 341
    EXPECT_EQ(graph_get_pixel(341, 166), 0);
    EXPECT_EQ(graph_get_pixel(377, 166), GREEN);  // sample 9 to the end
}

TEST_F(Graph, OneSampleViewDrawsItsLevelAcrossTheWidth)
{
    std::vector<uint8_t> s(1000, 128);
    s[600] = 255;
    load(s);
    block_start = 600;
    block_end = 601;
    EXPECT_EQ(zoom_to_block(), 0);
    EXPECT_EQ(view_start, 600);
    EXPECT_EQ(view_length, 1);
    for (int x = 3; x <= 377; x++) {
        EXPECT_EQ(graph_get_pixel(x, 91), GREEN) << x;
        EXPECT_EQ(graph_get_pixel(x, 218), 0) << x;
    }
}

// Nothing to show: a flat centre line, no division by zero, nothing drawn
// outside the graph, its frame, the strip below and the index fields.
TEST_F(Graph, EmptySoundShowsAFlatCentreLine)
{
    load({});
    draw_waveform(0, 0);
    for (int x = 3; x <= 377; x++) {
        EXPECT_EQ(graph_get_pixel(x, 218), GREEN) << x;
        EXPECT_EQ(graph_get_pixel(x, 217), 0) << x;
    }
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++)
            if (x < 1 || x > 379 || y < 81 || y > 348) {
                ASSERT_EQ(graph_get_pixel(x, y), 0) << x << "," << y;
            }
    EXPECT_EQ(index_to_column(0), GRAPH_LEFT);
    EXPECT_EQ(column_to_index(200), 0);
    set_block_mark(0, MARK_END);
    EXPECT_EQ(block_end, 0);
}

// The start mark dotted on every other row, the end mark on the rows in
// between; on one column they make a solid light-cyan line.
TEST_F(Graph, MarksAreComplementaryDotsAndSolidTogether)
{
    draw_start_screen();  // flat sound, block = view = 0..1000: columns 2 and 378
    for (int y = 91; y < 346; y++) {
        if (y == 218 || y + 1 == 218)
            continue;  // the graph line
        int start = graph_get_pixel(2, y), end = graph_get_pixel(378, y);
        EXPECT_TRUE((start == 11 && end == 0) || (start == 0 && end == 11)) << y;
        EXPECT_NE(start, graph_get_pixel(2, y + 1)) << y;
    }

    load(std::vector<uint8_t>(100000, 128));
    block_start = 10;
    block_end = 11;
    draw_waveform(0, 100000);
    for (int y = 91; y <= 346; y++)
        EXPECT_EQ(graph_get_pixel(2, y), y == 218 ? (GREEN ^ 11) : 11) << y;
}

TEST_F(Graph, SetBlockMarkClampsToTheViewAndNeverCrossesTheOtherMark)
{
    struct Case {
        int32_t block_start, block_end, index;
        int which;
        int32_t new_start, new_end;
    } cases[] = {
        {100, 900, 500, MARK_START, 500, 900},
        {100, 900, 20, MARK_START, 50, 900},    // before the view: its start
        {100, 900, 900, MARK_START, 100, 900},  // onto the end mark: stays
        {100, 900, 950, MARK_START, 100, 900},  // past it: stays
        {100, 900, 1200, MARK_END, 100, 1000},  // past the view: its end
        {100, 900, 100, MARK_END, 100, 900},    // onto the start mark: stays
        {100, 900, -5, MARK_END, 100, 900},
        {100, 900, 101, MARK_END, 100, 101},
    };
    for (const Case &c : cases) {
        view_start = 50;  // the view: 50..1000
        view_length = 950;
        block_start = c.block_start;
        block_end = c.block_end;
        draw_start_screen();
        std::vector<uint8_t> before = screen();
        set_block_mark(c.index, c.which);
        EXPECT_EQ(block_start, c.new_start) << c.index;
        EXPECT_EQ(block_end, c.new_end) << c.index;
        bool moved = block_start != c.block_start || block_end != c.block_end;
        EXPECT_EQ(screen() != before, moved) << c.index;
    }
}

// A moved mark leaves its old column clean and shows at the new one, the
// same as a fresh redraw with the block there.
TEST_F(Graph, MovedMarkLooksLikeARedraw)
{
    draw_start_screen();
    set_block_mark(500, MARK_START);
    set_block_mark(700, MARK_END);
    std::vector<uint8_t> moved = screen();
    draw_waveform(view_start, view_start + view_length);
    EXPECT_EQ(screen(), moved);
    EXPECT_EQ(graph_get_pixel(2, 100) | graph_get_pixel(2, 101), 0);
    EXPECT_EQ(graph_get_pixel(190, 100) | graph_get_pixel(190, 101), 11);
}

TEST_F(Graph, ZoomShowsTheBlockAndUnzoomTheWholeSound)
{
    std::vector<uint8_t> s(1000);
    for (int i = 0; i < 1000; i++)
        s[i] = uint8_t(i);
    load(s);
    block_start = 256;
    block_end = 266;
    draw_start_screen();
    EXPECT_EQ(zoom_to_block(), 0);
    EXPECT_EQ(view_start, 256);
    EXPECT_EQ(view_length, 10);
    EXPECT_EQ(graph_get_pixel(20, 346), GREEN);   // sample 256: 0
    EXPECT_EQ(graph_get_pixel(370, 337), GREEN);  // sample 265: 9
    EXPECT_EQ(unzoom(), 0);
    EXPECT_EQ(view_start, 0);
    EXPECT_EQ(view_length, 1000);
    EXPECT_EQ(block_start, 256);
    EXPECT_EQ(block_end, 266);
    EXPECT_EQ(graph_get_pixel(20, 218 - (18 * 1000 / 376 - 128)), GREEN);
}

}  // namespace
