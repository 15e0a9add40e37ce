// Playback from the main loop: space and the title bar start the marked
// block in the background with the play bar following it and the trace
// running, Repeat in both modes and on the DMA device, live rate changes,
// the still trace, and clicks in the graph.
#include "tests/editor/editor_scenario.h"

#include "sound/ct_voice.h"
#include "sound/scope.h"

namespace {

constexpr uint16_t RATE = 11000;

class Playback : public EditorScenario {
protected:
    // A sound of the given length in seconds at RATE, in background mode;
    // half the full swing, so the graph's top rows stay black.
    void sound_of(double seconds, bool background = true)
    {
        std::vector<uint8_t> s = known_sound(int32_t(seconds * RATE));
        for (uint8_t &v : s)
            v = uint8_t(64 + v / 2);
        load_sound(s, RATE);
        config.background_mode = background;
    }
};

// Trace pixels off the rest line: the scope shows sound.
int trace_pixels_off_rest()
{
    int rest = scope_bottom - (255 >> (scope_mode + 1));
    return count_colour(scope_left, SCOPE_TOP, SCOPE_RIGHT, scope_bottom, 15) -
           count_colour(scope_left, rest, SCOPE_RIGHT, rest, 15);
}

// The white XOR bar over the graph's black top and bottom rows.
bool bar_shown_at(int column)
{
    return pixel(column, GRAPH_TOP + 2) == 15 && pixel(column, graph_bottom - 2) == 15;
}

// Columns of the graph that show the bar now.
int bar_columns()
{
    int n = 0;
    for (int x = GRAPH_LEFT; x <= graph_right; x++)
        n += bar_shown_at(x);
    return n;
}

TEST_F(Playback, BackgroundPassMovesTheBarAndRunsTheTrace)
{
    sound_of(2.0);
    static int16_t first;
    static int seen;
    first = 0;
    seen = 0;
    key(KEY_SPACE);
    wait(250 * MS);
    check([] {
        EXPECT_EQ(playback_state(), PLAY_RUNNING);
        EXPECT_GT(trace_pixels_off_rest(), 100);
        first = bar_column;
        EXPECT_GT(first, GRAPH_LEFT + 20);
    });
    // Between an erase and the next draw the bar waits a retrace; it shows
    // in one column at most, the one it was drawn at.
    for (int i = 0; i < 10; i++)
        at_next(
            [] {
                int n = bar_columns();
                EXPECT_LE(n, 1);
                seen += n == 1 && bar_shown_at(bar_column) && !bar_hidden;
            },
            7 * MS);
    wait(500 * MS);
    check([] {
        EXPECT_GT(seen, 0);
        EXPECT_GT(bar_column, first + 50);
    });
    wait(1500 * MS);
    check([] {
        EXPECT_EQ(playback_state(), PLAY_IDLE);
        EXPECT_EQ(bar_hidden, 1);
        EXPECT_EQ(bar_columns(), 0);
        EXPECT_EQ(trace_pixels_off_rest(), 0);  // back to its rest line while waiting
    });
    run_editor();
}

TEST_F(Playback, TitleBarClickStartsAndStopsLikeSpace)
{
    sound_of(2.0);
    click(300, 5);
    check([] { EXPECT_EQ(playback_state(), PLAY_RUNNING); });
    key(KEY_SPACE);
    check([] { EXPECT_EQ(playback_state(), PLAY_IDLE); });
    click(560, 20);  // the Start/Stop button
    check([] { EXPECT_EQ(playback_state(), PLAY_RUNNING); });
    run_editor();
}

TEST_F(Playback, KeysActWhileABackgroundPassPlays)
{
    sound_of(2.0);
    key(KEY_SPACE);
    key(KEY_F1);
    check([] {
        EXPECT_EQ(playback_state(), PLAY_RUNNING);
        EXPECT_EQ(sample_rate, 5500);
        EXPECT_EQ(snd.step_whole, 0);
        EXPECT_EQ(snd.step_frac, 5500);  // the pitch changed at once
        EXPECT_TRUE(text_in_colour(168, STATUS_Y, "05500", 7));
    });
    type("f");  // menus open while it plays
    check([] {
        EXPECT_EQ(current_menu, file_menu);
        EXPECT_EQ(playback_state(), PLAY_RUNNING);
    });
    key(KEY_ESC);
    check([] {
        EXPECT_EQ(current_menu, top_menu);
        EXPECT_EQ(playback_state(), PLAY_IDLE);
    });
    run_editor();
}

TEST_F(Playback, ForegroundRateChangeWaitsForTheNextPass)
{
    sound_of(1.0, false);
    key(KEY_SPACE);
    check([] { EXPECT_EQ(playback_state(), PLAY_RUNNING); });
    key(KEY_F4);  // stops the pass; the next wait reads it
    check([] {
        EXPECT_EQ(playback_state(), PLAY_IDLE);
        EXPECT_EQ(sample_rate, 22000);
    });
    key(KEY_SPACE);
    check([] { EXPECT_EQ(snd.step_whole * 16000 + snd.step_frac, 22000); });
    run_editor();
}

TEST_F(Playback, BackgroundRepeatPlaysPassAfterPassUntilEsc)
{
    sound_of(0.2);
    type("r");
    check([] { EXPECT_TRUE(text_in_colour(400, STATUS_Y, "[ON ]", 7)); });
    key(KEY_SPACE);
    wait(500 * MS);
    check([] { EXPECT_EQ(playback_state(), PLAY_RUNNING); });
    key(KEY_ESC);
    wait(300 * MS);
    check([] {
        EXPECT_EQ(playback_state(), PLAY_IDLE);
        EXPECT_EQ(repeat_on, 0);
        EXPECT_TRUE(text_in_colour(400, STATUS_Y, "[OFF]", 7));
    });
    run_editor();
}

TEST_F(Playback, RightButtonHeldAtAPassEndStopsBackgroundRepeat)
{
    sound_of(0.2);
    type("r");
    key(KEY_SPACE);
    at_next([] {
        mouse_host_move(300, 300);
        mouse_host_buttons(BUTTON_RIGHT);
    });
    wait(400 * MS);
    check([] {
        EXPECT_EQ(playback_state(), PLAY_IDLE);
        EXPECT_EQ(repeat_on, 1);
        mouse_host_buttons(0);
    });
    wait(400 * MS);
    check([] { EXPECT_EQ(playback_state(), PLAY_IDLE); });
    run_editor();
}

TEST_F(Playback, ForegroundRepeatRunsUntilAKey)
{
    sound_of(0.2, false);
    type("r");
    key(KEY_SPACE);
    wait(500 * MS);
    check([] { EXPECT_EQ(playback_state(), PLAY_RUNNING); });
    key(KEY_ESC);  // cuts the pass short, then ends Repeat
    wait(300 * MS);
    check([] {
        EXPECT_EQ(playback_state(), PLAY_IDLE);
        EXPECT_EQ(repeat_on, 0);
    });
    run_editor();
}

TEST_F(Playback, DmaRepeatsOnlyInBackgroundMode)
{
    config.output_device = DEV_SB_DMA;
    sound_of(0.2, false);
    type("r");
    key(KEY_SPACE);
    check([] { EXPECT_NE(ctv_status, 0); });
    wait(400 * MS);
    check([] {
        EXPECT_EQ(ctv_status, 0);  // one pass in foreground mode
        EXPECT_EQ(repeat_on, 1);
    });
    run_editor();

    power_on(MachineConfig{});
    config.output_device = DEV_SB_DMA;
    sound_of(0.2, true);
    type("r");
    key(KEY_SPACE);
    wait(400 * MS);
    check([] { EXPECT_NE(ctv_status, 0); });  // restarted at the top of the cycle
    key(KEY_ESC);
    wait(300 * MS);
    check([] { EXPECT_EQ(ctv_status, 0); });
    run_editor();
}

TEST_F(Playback, StillTraceStepsTheStartOnlyWhenIdleWithTheScopeOn)
{
    sound_of(2.0);
    type("*");
    check([] {
        EXPECT_EQ(block_start, 1000);
        EXPECT_GT(trace_pixels_off_rest(), 100);
    });
    type("/");
    check([] { EXPECT_EQ(block_start, 0); });
    key(KEY_SPACE);
    type("*");
    check([] { EXPECT_EQ(block_start, 0); });  // not while it plays
    key(KEY_SPACE);
    type("ct");  // Scope > Toggle On/Off
    type("*");
    check([] {
        EXPECT_EQ(scope_on, 0);
        EXPECT_EQ(block_start, 0);
    });
    run_editor();
}

TEST_F(Playback, GraphClicksMoveTheHighlightedMark)
{
    sound_of(1.0);
    type("s");
    click(100, 200);
    check([] { EXPECT_EQ(block_start, column_to_index(100)); });
    type("e");
    click(300, 200);
    check([] { EXPECT_EQ(block_end, column_to_index(300)); });
    type("p");
    click(200, 200);
    check([] {
        EXPECT_EQ(block_start, column_to_index(100));
        EXPECT_EQ(block_end, column_to_index(300));
    });
    key(KEY_BACKSPACE);  // the whole sound again
    check([] {
        EXPECT_EQ(block_start, 0);
        EXPECT_EQ(block_end, sample_length);
    });
    run_editor();
}

TEST_F(Playback, EmptySoundNeitherPlaysNorHangs)
{
    load_sound({});
    config.background_mode = 1;
    type("r");
    key(KEY_SPACE);
    check([] { EXPECT_EQ(playback_state(), PLAY_IDLE); });
    key(KEY_BACKSPACE);
    type("*");
    click(100, 200);
    run_editor();
    EXPECT_EQ(block_start, 0);
    EXPECT_EQ(block_end, 0);
}

}  // namespace
