// The graph and scope commands driven as a user does, by keys on the menus:
// Zoom, Unzoom and Backspace; the Scope and Options menus with their check
// marks; Background switched off while a pass plays.
#include <gtest/gtest.h>

#include "editor_scenario.h"
#include "waveform_fixture.h"

namespace {

constexpr const char BULLET[] = "\x07";

using GraphScenario = EditorScenario;

// Known sound: a triangle of 64-sample periods over 2000 samples.
TEST_F(GraphScenario, ZoomUnzoomAndBackspace)
{
    open_editor();
    type("S");       // Start Index takes Left/Right
    key(KEY_RIGHT);  // block start + 1000
    type("Z");
    check([] {
        EXPECT_EQ(view_start, 1000);
        EXPECT_EQ(view_length, 1000);
        // Column 3 shows sample 1002 (191 - 16 = 175, row 171).
        EXPECT_EQ(pixel(3, 171), GREEN);
        EXPECT_EQ(current_menu, top_menu);
    });
    type("U");
    check([] {
        EXPECT_EQ(view_start, 0);
        EXPECT_EQ(view_length, 2000);
        EXPECT_EQ(block_start, 1000);
        EXPECT_EQ(block_end, 2000);
    });
    type("Z");
    key(KEY_BACKSPACE);
    check([] {
        EXPECT_EQ(view_start, 0);
        EXPECT_EQ(view_length, 2000);
        EXPECT_EQ(block_start, 0);
        EXPECT_EQ(block_end, 2000);
        EXPECT_TRUE(text_in_colour(24, STATUS_Y, "00000000", 7));
    });
    run_input();
}

// A click in the graph moves the mark of the highlighted index field to
// the column's index; with another item highlighted it changes nothing.
TEST_F(GraphScenario, ClicksInTheGraphMoveTheHighlightedMark)
{
    open_editor();
    type("S");
    click(190, 200);  // 188 * 2000 / 376 = 1000
    check([] {
        EXPECT_EQ(block_start, 1000);
        EXPECT_EQ(pixel(190, 92) ^ pixel(190, 93), 11);  // the dotted mark
        EXPECT_EQ(pixel(2, 92) ^ pixel(2, 93), 0);       // gone from the left edge
        EXPECT_TRUE(text_in_colour(24, STATUS_Y, "00001000", 7));
    });
    type("E");
    click(284, 200);  // 282 * 2000 / 376 = 1500
    click(100, 200);  // before the start mark: the end mark stays
    type("P");        // Sample Rate
    click(300, 200);
    check([] {
        EXPECT_EQ(block_start, 1000);
        EXPECT_EQ(block_end, 1500);
        EXPECT_TRUE(text_in_colour(288, STATUS_Y, "00001500", 7));
    });
    run_input();
}

TEST_F(GraphScenario, ScopeMenuReshapesTheScopeAndKeepsItsMarks)
{
    open_editor();
    type("CT");  // Scope > Toggle On/Off: off, the graph to 636
    check([] {
        EXPECT_EQ(scope_on, 0);
        EXPECT_EQ(graph_right, 636);
        EXPECT_EQ(pixel(637, 200), 12);
        EXPECT_EQ(current_menu, top_menu);
    });
    type("OS");  // Scope Size with the scope off: nothing but closing
    check([] {
        EXPECT_EQ(scope_left, 380);
        EXPECT_EQ(graph_right, 636);
        EXPECT_EQ(current_menu, top_menu);
    });
    type("CF");  // Full Mode switches the scope on
    check([] {
        EXPECT_EQ(scope_on, 1);
        EXPECT_EQ(scope_bottom, 346);
        EXPECT_EQ(graph_right, 378);
        EXPECT_EQ(pixel(379, 300), 12);
        EXPECT_EQ(pixel(500, 219), 15);  // the rest line of the full height
    });
    type("C3");  // 3:1 X scale
    type("C");
    check([] {
        EXPECT_EQ(scope.x_scale, 3);
        EXPECT_EQ(scope_menu[SCOPE_ITEM_FULL].mark, 1);           // under the box
        EXPECT_FALSE(text_in_colour(8 * 14, 9 * 4, BULLET, 15));  // Half Mode
        EXPECT_TRUE(text_in_colour(8 * 14, 9 * 6, BULLET, 15));   // Toggle On/Off
        EXPECT_FALSE(text_in_colour(8 * 29, 9 * 3, BULLET, 15));  // 1:1
        EXPECT_TRUE(text_in_colour(8 * 29, 9 * 5, BULLET, 15));   // 3:1
    });
    key(KEY_ESC);
    type("OS");  // Scope Size with the scope on
    check([] {
        EXPECT_EQ(scope_left, 508);
        EXPECT_EQ(graph_right, 506);
        EXPECT_EQ(pixel(507, 300), 12);
        EXPECT_EQ(pixel(508, 219), 15);
    });
    type("OG");  // Graph Size: half height
    check([] {
        EXPECT_EQ(graph_bottom, 218);
        EXPECT_EQ(pixel(200, 219), 12);
        EXPECT_EQ(pixel(200, 300), 8);
    });
    run_input();
}

// A long pass in the background with Repeat on; Options > Background
// ends it at once and Repeat with it.
TEST_F(GraphScenario, BackgroundOffWhileAPassPlays)
{
    config.background_mode = 1;
    load_sound(known_sound(200000));
    type("R");  // Repeat on
    key(KEY_SPACE);
    check([] {
        EXPECT_EQ(playback_state(), PLAY_RUNNING);
        EXPECT_EQ(repeat_on, 1);
    });
    type("OB");
    check([] {
        EXPECT_EQ(playback_state(), PLAY_IDLE);
        EXPECT_EQ(repeat_on, 0);
        EXPECT_EQ(background_mode, 0);
        EXPECT_EQ(options_menu[OPTIONS_ITEM_BACKGROUND].mark, 0);
    });
    run_editor();
}

}  // namespace
