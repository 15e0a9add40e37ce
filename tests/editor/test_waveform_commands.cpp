// The Scope and Options commands as the screen shows them: the three scope
// heights, Scope Size, the scope switched off and on, the X scale, and
// Background switched off during a pass; drawing while the scope runs.
#include <gtest/gtest.h>
#include <vector>

#include "waveform_fixture.h"

namespace {

class DisplayCommands : public GraphScreen {
protected:
    void SetUp() override
    {
        GraphScreen::SetUp();
        draw_start_screen();
    }

    static std::vector<int> checked_scope_items()
    {
        std::vector<int> items;
        for (int i = 0; scope_menu[i].label; i++)
            if (scope_menu[i].mark)
                items.push_back(i);
        return items;
    }
};

TEST_F(DisplayCommands, ScopeModesSetTheHeightFrameAndRestLine)
{
    struct Case {
        int item, bottom, rest_row;
    } cases[] = {
        {SCOPE_ITEM_FULL, 346, 219},
        {SCOPE_ITEM_QUARTER, 154, 123},
        {SCOPE_ITEM_HALF, 218, 155},
    };
    for (const Case &c : cases) {
        menu_selection = uint16_t(c.item);
        EXPECT_EQ(set_scope_mode(), 1);
        EXPECT_EQ(scope_bottom, c.bottom);
        EXPECT_EQ(scope.bottom_offset, c.bottom * 80);
        EXPECT_EQ(checked_scope_items(), (std::vector<int>{c.item, SCOPE_ITEM_TOGGLE, SCOPE_ITEM_X1}));
        EXPECT_EQ(graph_get_pixel(379, c.bottom + 1), 12);
        EXPECT_EQ(graph_get_pixel(500, c.bottom + 1), 12);
        EXPECT_EQ(graph_get_pixel(637, 90), 12);
        if (c.bottom < 346) {
            EXPECT_EQ(graph_get_pixel(500, c.bottom + 2), 8);
        }
        for (int x = 380; x <= 636; x += 64)
            EXPECT_EQ(graph_get_pixel(x, c.rest_row), 15) << x;
        EXPECT_EQ(graph_get_pixel(500, c.rest_row - 1), 0);
        EXPECT_EQ(graph_get_pixel(379, 300), 12);  // the graph's right side stays
        EXPECT_EQ(scope.enabled, 1);
    }
}

TEST_F(DisplayCommands, XScaleMovesItsCheckMarkAndReachesTheScope)
{
    menu_selection = SCOPE_ITEM_X1 + 2;
    EXPECT_EQ(set_scope_x_scale(), 1);
    EXPECT_EQ(scope_x_scale, 3);
    EXPECT_EQ(scope.x_scale, 3);
    EXPECT_EQ(checked_scope_items(),
              (std::vector<int>{SCOPE_ITEM_HALF, SCOPE_ITEM_TOGGLE, SCOPE_ITEM_X1 + 2}));
}

TEST_F(DisplayCommands, ScopeSizeNarrowsTheScopeAndWidensTheGraph)
{
    EXPECT_EQ(toggle_scope_size(), 1);
    EXPECT_EQ(scope_left, 508);
    EXPECT_EQ(graph_right, 506);
    EXPECT_EQ(scope.width, 128);
    EXPECT_EQ(graph_get_pixel(507, 90), 12);
    EXPECT_EQ(graph_get_pixel(507, 300), 12);
    EXPECT_EQ(graph_get_pixel(508, 155), 15);  // the rest line starts there
    EXPECT_EQ(graph_get_pixel(450, 218), GREEN);
    EXPECT_EQ(graph_get_pixel(450, 155), 0);
    EXPECT_EQ(graph_get_pixel(379, 300), 0);

    toggle_scope_size();
    EXPECT_EQ(scope_left, 380);
    EXPECT_EQ(graph_right, 378);
    EXPECT_EQ(graph_get_pixel(379, 300), 12);
    EXPECT_EQ(graph_get_pixel(450, 155), 15);
    EXPECT_EQ(graph_get_pixel(450, 300), 8);
}

TEST_F(DisplayCommands, ScopeOffGivesTheGraphTheWholeWidth)
{
    EXPECT_EQ(toggle_scope(), 1);
    EXPECT_EQ(scope_on, 0);
    EXPECT_EQ(scope_menu[SCOPE_ITEM_TOGGLE].mark, 0);
    EXPECT_EQ(graph_right, 636);
    EXPECT_EQ(scope.enabled, 0);
    EXPECT_EQ(graph_get_pixel(600, 218), GREEN);
    EXPECT_EQ(graph_get_pixel(600, 155), 0);
    EXPECT_EQ(graph_get_pixel(637, 300), 12);
    EXPECT_EQ(graph_get_pixel(379, 100), 0);

    // Scope Size with the scope off changes nothing.
    std::vector<uint8_t> before = screen();
    EXPECT_EQ(toggle_scope_size(), 1);
    EXPECT_EQ(scope_left, 380);
    EXPECT_EQ(screen(), before);

    toggle_scope();
    EXPECT_EQ(scope_on, 1);
    EXPECT_EQ(graph_right, 378);
    EXPECT_EQ(graph_get_pixel(379, 100), 12);
    EXPECT_EQ(graph_get_pixel(600, 155), 15);
}

TEST_F(DisplayCommands, FullModeWhileScopeOffSwitchesItOn)
{
    toggle_scope();
    menu_selection = SCOPE_ITEM_FULL;
    EXPECT_EQ(set_scope_mode(), 1);
    EXPECT_EQ(scope_on, 1);
    EXPECT_EQ(checked_scope_items(), (std::vector<int>{SCOPE_ITEM_FULL, SCOPE_ITEM_TOGGLE, SCOPE_ITEM_X1}));
    EXPECT_EQ(graph_right, 378);
    EXPECT_EQ(scope_bottom, 346);
    EXPECT_EQ(graph_get_pixel(379, 300), 12);
    EXPECT_EQ(graph_get_pixel(600, 219), 15);
    EXPECT_EQ(graph_get_pixel(600, 218), 0);
}

TEST_F(DisplayCommands, BackgroundOffStopsAPassAndRepeat)
{
    ASSERT_EQ(lpt1_dac_open(), 0);
    set_output_device(DEV_LPT1_DAC);
    set_base_rate(16000);
    load(std::vector<uint8_t>(200000, 100));
    repeat_on = 1;
    play_background(sample_length, 8000, sample_buffer);
    ASSERT_EQ(playback_state(), PLAY_RUNNING);

    EXPECT_EQ(toggle_background(), 1);
    EXPECT_EQ(playback_state(), PLAY_IDLE);
    EXPECT_EQ(repeat_on, 0);
    EXPECT_EQ(background_mode, 0);
    EXPECT_EQ(options_menu[OPTIONS_ITEM_BACKGROUND].mark, 0);

    toggle_background();
    EXPECT_EQ(background_mode, 1);
    EXPECT_EQ(options_menu[OPTIONS_ITEM_BACKGROUND].mark, 1);
    EXPECT_EQ(repeat_on, 0);
}

// The scope plots from the timer interrupt while the graph is drawn and
// marks move; the bracket keeps both apart, so the graph comes out as it
// does with nothing playing, and the scope runs on afterwards.
TEST_F(DisplayCommands, DrawingDuringAPassLeavesGraphAndTraceIntact)
{
    std::vector<uint8_t> s(100000);
    for (size_t i = 0; i < s.size(); i++)
        s[i] = uint8_t(i * 7);
    load(s);
    draw_waveform(0, sample_length);
    set_block_mark(40000, MARK_START);
    std::vector<uint8_t> idle = screen();

    set_block_mark(0, MARK_START);
    ASSERT_EQ(lpt1_dac_open(), 0);
    set_output_device(DEV_LPT1_DAC);
    set_base_rate(16000);
    scope_resume();
    play_background(sample_length, 16000, sample_buffer);
    cpu_halt();  // the first tick: the timer runs down its old count first
    int32_t before = play_position();
    draw_waveform(0, sample_length);
    EXPECT_GT(play_position() - before, 50);  // the scope ran meanwhile
    set_block_mark(40000, MARK_START);
    EXPECT_EQ(playback_state(), PLAY_RUNNING);
    EXPECT_EQ(scope.enabled, 1);
    std::vector<uint8_t> playing = screen();
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < 380; x++)
            ASSERT_EQ(playing[y * SCREEN_W + x], idle[y * SCREEN_W + x]) << x << "," << y;
    // One trace pixel in every scope column.
    for (int x = 380; x <= 636; x++) {
        int lit = 0;
        for (int y = 91; y <= 218; y++)
            lit += graph_get_pixel(x, y) != 0;
        EXPECT_EQ(lit, 1) << x;
    }
}

}  // namespace
