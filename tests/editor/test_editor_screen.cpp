// The editor screen driven as a user drives it: the start screen, menus
// opened and closed by keys and clicks, the highlight box, the status
// fields and their limits, the dialogues, and playback from the main loop
// with the play bar and Repeat.
#include "tests/editor/editor_scenario.h"

#include <cstring>
#include <string>

#include "editor/playback/device_select.h"
#include "editor/screen/prompts.h"
#include "sound/scope.h"

namespace {

constexpr int BACKGROUND = 8;
constexpr int BOX_ON_BACKGROUND = BACKGROUND ^ 4;

// The box of an item: its rectangle's edges, one row above and below the
// label and seven pixels right of it (tested away from the corners and from
// the left edge, which may cross a check mark).
bool box_at(const menu_item &item)
{
    int left = 8 * item.column - 7, right = 8 * (item.column + int(std::strlen(item.label))) + 7;
    int top = 9 * item.row - 1, bottom = 9 * item.row + 8;
    return pixel(left + 2, top) == BOX_ON_BACKGROUND && pixel(right - 2, bottom) == BOX_ON_BACKGROUND &&
           pixel(right, top + 4) == BOX_ON_BACKGROUND;
}

bool label_drawn(const menu_item &item, int colour, int hot_colour)
{
    std::string label = item.label;
    int x = 8 * item.column, y = 9 * item.row;
    for (int i = 0; i < int(label.size()); i++) {
        char c[2] = {label[size_t(i)], 0};
        if (!text_in_colour(x + 8 * i, y, c, i == item.hot ? hot_colour : colour))
            return false;
    }
    return true;
}

bool field_reads(int x, const char *text) { return text_in_colour(x, STATUS_Y, text, 7); }

using Screen = EditorScenario;

TEST_F(Screen, StartScreenShowsBarStatusLineAndButtons)
{
    open_editor();
    for (int i = 0; top_menu[i].label; i++)
        EXPECT_TRUE(label_drawn(top_menu[i], 3, 15)) << top_menu[i].label;
    EXPECT_TRUE(box_at(top_menu[TOP_FILE]));
    EXPECT_TRUE(text_in_colour(496, 18, "SPACE", 15));
    EXPECT_TRUE(text_in_colour(552, 18, "Start/Stop", 7));
    EXPECT_TRUE(text_in_colour(480, 72, "Increment", 3));
    EXPECT_TRUE(text_in_colour(584, 72, "Base", 3));
    EXPECT_TRUE(field_reads(24, "00000000"));
    EXPECT_TRUE(field_reads(168, "11000"));
    EXPECT_TRUE(field_reads(288, "00002000"));
    EXPECT_TRUE(field_reads(400, "[OFF]"));
    EXPECT_TRUE(field_reads(496, "01000"));
    EXPECT_TRUE(field_reads(584, "16000"));
    EXPECT_TRUE(field_reads(0, "[\x1b]"));
    EXPECT_TRUE(field_reads(88, "[\x1a]"));
    char mem[24], free_text[24];
    std::snprintf(mem, sizeof mem, "Mem: %08ld", long(buffer_capacity));
    std::snprintf(free_text, sizeof free_text, "Free: %08ld", long(buffer_capacity - 2000));
    EXPECT_TRUE(text_in_colour(524, 36, mem, 7));
    EXPECT_TRUE(text_in_colour(516, 45, free_text, 7));
    MousePointer p;
    EXPECT_FALSE(mouse_pointer(&p));  // shown only while waiting
}

// A scope that is off at start keeps its frame and flat trace beside the
// graph; the first Toggle On/Off switches it on in that place.
TEST_F(Screen, ScopeOffAtStartKeepsItsFrameBesideTheGraph)
{
    config.scope_at_start = 0;
    open_editor();
    EXPECT_EQ(scope_on, 0);
    EXPECT_EQ(scope_menu[SCOPE_ITEM_TOGGLE].mark, 0);
    EXPECT_EQ(graph_right, 378);
    EXPECT_EQ(pixel(379, 150), 12);  // the frame between graph and scope
    EXPECT_EQ(pixel(637, 150), 12);  // the scope's right edge
}

struct MenuCase {
    char hot;
    int bar_item;
    menu_item *menu;
};

TEST_F(Screen, EachPullDownOpensByHotLetterAndClosesByEscHomeOrRightClick)
{
    const MenuCase cases[] = {
        {'f', TOP_FILE, file_menu},   {'N', TOP_SOUND, sound_menu},     {'c', TOP_SCOPE, scope_menu},
        {'B', TOP_BLOCK, block_menu}, {'o', TOP_OPTIONS, options_menu},
    };
    open_editor();
    int closer = 0;
    for (const MenuCase &c : cases) {
        char hot[2] = {c.hot, 0};
        type(hot);
        check([&c] {
            EXPECT_EQ(current_menu, c.menu);
            for (int i = 0; c.menu[i].label; i++)
                EXPECT_TRUE(label_drawn(c.menu[i], 2, 15)) << c.menu[i].label;
            EXPECT_TRUE(box_at(c.menu[0])) << c.menu[0].label;
            EXPECT_FALSE(box_at(top_menu[c.bar_item]));
            // the bar's hot letters are dimmed while a pull-down is open
            EXPECT_TRUE(label_drawn(top_menu[TOP_FILE], 3, 3));
        });
        switch (closer++ % 3) {
        case 0: key(KEY_ESC); break;
        case 1: key(KEY_HOME, false, false, true); break;
        default: click(200, 40, BUTTON_RIGHT); break;
        }
        check([&c] {
            EXPECT_EQ(current_menu, top_menu);
            EXPECT_EQ(menu_selection, c.bar_item);
            EXPECT_TRUE(box_at(top_menu[c.bar_item]));
            EXPECT_TRUE(label_drawn(top_menu[TOP_FILE], 3, 15));
            EXPECT_EQ(count_colour(WORK_LEFT, 27, WORK_RIGHT, 70, 2), 0);
        });
    }
    run_input();
}

TEST_F(Screen, MarksShowOnlyWhereSet)
{
    open_editor();
    type("c");
    check([] {
        EXPECT_TRUE(text_in_colour(8 * 14, 9 * 4, "\x07", 15));                // Half Mode
        EXPECT_TRUE(text_in_colour(8 * 14, 9 * 6, "\x07", 15));                // Toggle On/Off
        EXPECT_TRUE(text_in_colour(8 * 29, 9 * 3, "\x07", 15));                // 1:1 X scale
        EXPECT_EQ(count_colour(8 * 14, 9 * 3, 8 * 14 + 7, 9 * 3 + 7, 15), 0);  // Full Mode
    });
    key(KEY_ESC);
    type("n");  // the device in use carries the Sound menu's mark
    check([] {
        // the box's left edge crosses the mark's cell
        EXPECT_GE(count_colour(8 * 7, 9 * 3, 8 * 7 + 7, 9 * 3 + 7, 15), 6);
        EXPECT_EQ(count_colour(8 * 7, 9 * 4, 8 * 7 + 7, 9 * 4 + 7, 15), 0);
    });
    run_input();
}

TEST_F(Screen, HotLettersActOnTheCurrentMenuOnly)
{
    open_editor();
    type("bs");  // the Block menu's Sample Rate (its prompt), not File's
    check([] {
        EXPECT_EQ(current_menu, block_menu);
        EXPECT_EQ(menu_selection, 6);
        EXPECT_TRUE(text_in_colour(160, 36, " New Rate (1000 - 65535Hz): ", 3));
    });
    key(KEY_ESC);
    check([] {
        EXPECT_EQ(current_menu, top_menu);
        EXPECT_EQ(menu_selection, TOP_BLOCK);
    });
    type("p");  // a status label: highlighted, nothing runs
    key(KEY_ENTER);
    check([] {
        EXPECT_EQ(menu_selection, TOP_SAMPLE_RATE);
        EXPECT_TRUE(box_at(top_menu[TOP_SAMPLE_RATE]));
    });
    run_input();
}

TEST_F(Screen, BoxWrapsAtBothEnds)
{
    open_editor();
    type("f");
    key(KEY_UP, false, false, true);
    check([] {
        EXPECT_EQ(menu_selection, 7);  // Save As 8SVX, the last
        EXPECT_TRUE(box_at(file_menu[7]));
        EXPECT_FALSE(box_at(file_menu[0]));
    });
    key(KEY_DOWN, false, false, true);
    key(KEY_TAB);
    check([] {
        EXPECT_EQ(menu_selection, 1);
        EXPECT_TRUE(box_at(file_menu[1]));
    });
    key(KEY_TAB, true);  // Shift-Tab
    check([] { EXPECT_EQ(menu_selection, 0); });
    run_input();
}

// F1 to F4 each set their preset rate; Ctrl-Left and Ctrl-Right move the
// box as Up and Down do; a grey key the editor has no use for (End) changes
// nothing.
TEST_F(Screen, FunctionKeysSetPresetRatesAndCtrlArrowsMoveTheBox)
{
    struct Case {
        uint8_t scan;
        uint16_t rate;
        const char *shown;
    } presets[] = {
        {KEY_F1, 5500, "05500"},
        {KEY_F2, 7333, "07333"},
        {KEY_F3, 11000, "11000"},
        {KEY_F4, 22000, "22000"},
    };
    open_editor();
    for (const Case &c : presets) {
        key(c.scan);
        check([c] {
            EXPECT_EQ(sample_rate, c.rate) << int(c.scan);
            EXPECT_TRUE(field_reads(168, c.shown)) << int(c.scan);
        });
    }
    type("f");
    key(KEY_RIGHT, false, true, true);
    check([] { EXPECT_EQ(menu_selection, 1); });
    key(KEY_LEFT, false, true, true);
    key(KEY_LEFT, false, true, true);  // from the first item: the last
    key_extended(KEY_END);
    check([] {
        EXPECT_EQ(current_menu, file_menu);
        EXPECT_EQ(menu_selection, 7);
        EXPECT_TRUE(box_at(file_menu[7]));
        EXPECT_EQ(sample_rate, 22000);
    });
    run_input();
}

TEST_F(Screen, SampleRateStepsWrapAtBothEnds)
{
    open_editor();
    sample_rate = 1500;
    type("p");
    key(KEY_LEFT, false, false, true);
    check([] {
        EXPECT_EQ(sample_rate, 65000);
        EXPECT_TRUE(field_reads(168, "65000"));
    });
    key(KEY_RIGHT, false, false, true);  // 66000 passes 65535
    check([] { EXPECT_EQ(sample_rate, 1000); });
    check([] { sample_rate = 64600; });
    type("--");      // increment 10
    click(480, 85);  // [+]: 100
    click(220, 85);  // right arrow of Sample Rate
    check([] {
        EXPECT_EQ(increment, 100);
        EXPECT_EQ(sample_rate, 64700);
        EXPECT_TRUE(field_reads(168, "64700"));
    });
    run_input();
}

TEST_F(Screen, BaseRateClampsAtItsLimits)
{
    struct Case {
        uint16_t base, inc;
        char key;
        uint16_t want;
        const char *shown;
    } cases[] = {
        {5500, 1000, '[', 5000, "05000"},
        {9000, 10000, '[', 24000, "24000"},  // below zero wraps high
        {24000, 1000, ']', 24000, "24000"},
        {16000, 100, ']', 16100, "16100"},
    };
    open_editor();
    for (const Case &c : cases) {
        check([c] {
            config.base_rate = c.base;
            increment = c.inc;
        });
        char k[2] = {c.key, 0};
        type(k);
        check([c] {
            EXPECT_EQ(config.base_rate, c.want) << c.base << " by " << c.inc;
            EXPECT_EQ(snd.base_rate, c.want);
            EXPECT_TRUE(field_reads(584, c.shown));
        });
    }
    run_input();
}

TEST_F(Screen, LeftAndRightStepTheHighlightedFieldOnly)
{
    open_editor();
    type("r");  // Repeat: on, and now highlighted
    key_extended(KEY_RIGHT);
    key_extended(KEY_LEFT);
    check([] {
        EXPECT_EQ(repeat_on, 1);
        EXPECT_EQ(sample_rate, 11000);
        EXPECT_EQ(config.base_rate, 16000);
        EXPECT_TRUE(field_reads(400, "[ON ]"));
    });
    type("r");
    check([] { EXPECT_TRUE(field_reads(400, "[OFF]")); });
    type("b");  // Block > Volume highlighted: Base steps
    key_extended(KEY_RIGHT);
    check([] {
        EXPECT_EQ(config.base_rate, 17000);
        EXPECT_TRUE(field_reads(584, "17000"));
    });
    key(KEY_ESC);
    type("e");
    key_extended(KEY_LEFT);
    check([] { EXPECT_EQ(block_end, 1000); });
    run_input();
}

TEST_F(Screen, IncrementCyclesBothWays)
{
    open_editor();
    const char *up[] = {"10000", "00001", "00010", "00100", "01000"};
    for (const char *want : up) {
        click(480, 85);  // [+]
        check([want] { EXPECT_TRUE(field_reads(496, want)) << want; });
    }
    const char *down[] = {"00100", "00010", "00001", "10000", "01000"};
    for (const char *want : down) {
        click(540, 85);  // [-]
        check([want] { EXPECT_TRUE(field_reads(496, want)) << want; });
    }
    run_input();
}

TEST_F(Screen, HeldButtonRepeatsAfterSixTicksThenEveryTick)
{
    open_editor();
    check([] {
        config.base_rate = 5000;
        increment = 1;
    });
    // "]" of Base held: one step at once, the next after six ticks (over
    // 275 ms), then one a tick (55 ms).
    at_next([] {
        mouse_host_move(628, 85);
        mouse_host_buttons(BUTTON_LEFT);
    });
    check([] { EXPECT_EQ(config.base_rate, 5001); });
    wait(150 * MS);
    check([] { EXPECT_EQ(config.base_rate, 5001); });
    wait(300 * MS);
    check([] {
        EXPECT_GE(config.base_rate, 5005);
        EXPECT_LE(config.base_rate, 5008);
        mouse_host_buttons(0);
    });
    run_input();
}

}  // namespace
