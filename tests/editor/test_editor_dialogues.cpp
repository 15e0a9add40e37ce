// The work area's dialogues driven by keys and clicks: the input field's
// editing, File > Exit, the sample-rate menu and its Other prompt, the
// About box, the Sound menu's device choice, and the mouse module.
#include "tests/editor/editor_scenario.h"

#include <cstring>
#include <string>

#include "editor/playback/device_select.h"
#include "editor/screen/prompts.h"
#include "platform/chips/pit.h"

namespace {

using Dialogue = EditorScenario;

constexpr vclock BEEP_TIME = 500 * MS;  // a refused rate beeps first

TEST_F(Dialogue, InputFieldEditsInTheMiddleAndKeepsItsLimit)
{
    char buffer[6];
    uint16_t ended = 9;
    type("123456");  // the sixth digit is refused
    key_extended(KEY_HOME);
    key_extended(KEY_DEL);  // 2345
    key_extended(KEY_RIGHT);
    type("x9");  // letters are not digits: 29345
    key_extended(KEY_END);
    key(KEY_BACKSPACE);  // 2934
    key_extended(KEY_LEFT);
    key_extended(KEY_LEFT);
    key(KEY_BACKSPACE);  // 234
    check([] {
        // the field shows the text on its black fill, the prompt in cyan
        int f = 80 + 8 * 6;
        EXPECT_TRUE(text_in_colour(80, PROMPT_Y, " Rate:", 3));
        EXPECT_TRUE(text_in_colour(f, PROMPT_Y, "234", 3));
        EXPECT_EQ(count_colour(f + 24, PROMPT_Y, f + 47, PROMPT_Y + 6, 3), 0);
        EXPECT_EQ(pixel(f - 1, PROMPT_Y - 1), 12);
    });
    key(KEY_ESC);
    run([&] { ended = input_field(80, PROMPT_Y, 5, 3, 0, " Rate:", buffer, DIGIT_CHARS, CHARS_ALLOWED); });
    EXPECT_EQ(ended, 0);
    EXPECT_STREQ(buffer, "234");
}

// A name takes any character a Linux file name may hold: the blank, the
// wildcards and the rest, and letters beyond ASCII, which arrive as UTF-8
// bytes (as the window passes text on) or as a code-page code typed with
// Alt and the keypad. The field shows them through the font's code page, a
// placeholder for what the font lacks, and edits a character at a time.
TEST_F(Dialogue, NameFieldTakesAnyCharacterAFileNameMayHold)
{
    char buffer[41];
    type("a b*c?<>,|+&@\"d:.\\e\r");
    run([&] {
        input_field(32, PROMPT_Y, 40, 3, 0, " Filename: ", buffer, FILENAME_EXCLUDED, CHARS_EXCLUDED);
    });
    EXPECT_STREQ(buffer, "a b*c?<>,|+&@\"d:.\\e");

    constexpr int f = 32 + 8 * 11;              // the field, after " Filename: "
    type("\xC3\xA9 \xC3\xBC\xE5\x90\x8D.voc");  // "é ü名.voc"
    check([] {
        EXPECT_TRUE(text_in_colour(f, PROMPT_Y, "\x82 \x81\xFE.voc", 3));  // é, ü and the placeholder
        // The cursor's underline in the ninth cell: after 8 characters, not 12 bytes.
        EXPECT_EQ(pixel(f + 8 * 8 + 3, PROMPT_Y + 8), 3);
        EXPECT_EQ(pixel(f + 8 * 7 + 3, PROMPT_Y + 8), 0);
    });
    for (int i = 0; i < 4; ++i)
        key_extended(KEY_LEFT);
    key(KEY_BACKSPACE);                    // the whole of 名
    at_next([] { kbc_type_code(0x82); });  // Alt 130: é in code page 437
    check([] { EXPECT_TRUE(text_in_colour(f, PROMPT_Y, "\x82 \x81\x82.voc", 3)); });
    key_extended(KEY_DEL);
    type("\r");
    run([&] {
        input_field(32, PROMPT_Y, 40, 3, 0, " Filename: ", buffer, FILENAME_EXCLUDED, CHARS_EXCLUDED);
    });
    EXPECT_STREQ(buffer, "\xC3\xA9 \xC3\xBC\xC3\xA9voc");

    // The limit counts bytes: a character goes in whole or not at all.
    char five[6];
    type("abcd\xC3\xA9"
         "e\r");
    run([&] { input_field(32, PROMPT_Y, 5, 3, 0, " Filename: ", five, FILENAME_EXCLUDED, CHARS_EXCLUDED); });
    EXPECT_STREQ(five, "abcde");
}

TEST_F(Dialogue, BusyLampGoesWithTheNextClearing)
{
    show_busy();
    EXPECT_GT(count_colour(12, 32, 56, 48, 9), 100);
    EXPECT_TRUE(text_in_colour(19, 37, "Busy", 15));
    clear_work_area();
    EXPECT_EQ(count_colour(WORK_LEFT, WORK_TOP, WORK_RIGHT, WORK_BOTTOM, 8),
              (WORK_RIGHT - WORK_LEFT + 1) * (WORK_BOTTOM - WORK_TOP + 1));
    EXPECT_EQ(pixel(0, 40), 9);  // the border's stretch back
}

TEST_F(Dialogue, ExitQuestionDismissedByEscKeepsTheEditor)
{
    type("fx");
    check([] {
        EXPECT_EQ(current_menu, yes_no_menu);
        EXPECT_TRUE(text_in_colour(16, 36, " Exit Sonivex ? ", 3));
        // Yes and No under the middle of the question, Yes highlighted
        EXPECT_EQ(yes_no_menu[0].column, 6);
        EXPECT_EQ(yes_no_menu[1].column, 11);
        EXPECT_TRUE(text_in_colour(48, 45, "Y", 15));
        EXPECT_TRUE(text_in_colour(56, 45, "es", 2));
        EXPECT_TRUE(text_in_colour(88, 45, "N", 15));
        EXPECT_EQ(pixel(48 - 5, 44), 8 ^ 4);
    });
    key(KEY_ESC);
    check([] {
        EXPECT_EQ(current_menu, top_menu);
        EXPECT_EQ(menu_selection, TOP_FILE);
        EXPECT_EQ(quit_requested, 0);
        EXPECT_EQ(count_colour(WORK_LEFT, 27, WORK_RIGHT, 70, 3), 0);
    });
    EXPECT_FALSE(run_editor());
    EXPECT_EQ(yes_no_answer(), 'N');
}

TEST_F(Dialogue, ExitAnsweredYesEndsTheMainLoop)
{
    type("fxy");
    EXPECT_TRUE(run_editor());
    EXPECT_EQ(yes_no_answer(), 'Y');
}

TEST_F(Dialogue, ExitByMouseOnYes)
{
    click(20, 21);  // File
    click(20, 54);  // Exit
    click(52, 48);  // Yes
    EXPECT_TRUE(run_editor());
}

TEST_F(Dialogue, SampleRateMenuPicksByHotLetterAndOtherChecksTheRange)
{
    struct Case {
        const char *keys;
        uint16_t want;
    } cases[] = {
        {"fr1", 11000},   {"fr0", 12000},        {"fr6", 16000},        {"fr2", 22000},
        {"fr7", 7333},    {"fro65535\r", 65535}, {"fro65536\r", 65535}, {"fro999\r", 65535},
        {"fro\r", 65535}, {"fro1000\r", 1000},   {"fr\x1b", 1000},
    };
    open_editor();
    for (const Case &c : cases) {
        type(c.keys);
        wait(BEEP_TIME);
        check([c] {
            EXPECT_EQ(sample_rate, c.want) << c.keys;
            EXPECT_EQ(current_menu, top_menu) << c.keys;
            EXPECT_EQ(menu_selection, TOP_FILE) << c.keys;
            char shown[8];
            std::snprintf(shown, sizeof shown, "%05u", unsigned(c.want));
            EXPECT_TRUE(text_in_colour(168, STATUS_Y, shown, 7)) << c.keys;
        });
    }
    run_input();
}

TEST_F(Dialogue, OtherPromptShowsTheRange)
{
    open_editor();
    type("fro");
    check([] { EXPECT_TRUE(text_in_colour(80, PROMPT_Y, " Rate (1000 - 65535Hz): ", 3)); });
    key(KEY_ESC);
    run_input();
}

TEST_F(Dialogue, AboutBoxStaysUntilOkEscOrRightClick)
{
    open_editor();
    type("a");
    check([] {
        EXPECT_EQ(current_menu, about_menu);
        EXPECT_GT(count_colour(16, 27, 320, 62, 15), 100);  // the first line
        EXPECT_TRUE(text_in_colour(328, 54, "O", 15));
    });
    click(200, 40);  // elsewhere in the work area
    check([] { EXPECT_EQ(current_menu, about_menu); });
    key(KEY_ENTER);  // Ok
    check([] {
        EXPECT_EQ(current_menu, top_menu);
        EXPECT_EQ(menu_selection, TOP_ABOUT);
        EXPECT_EQ(count_colour(WORK_LEFT, 27, WORK_RIGHT, 70, 15), 0);
    });
    type("a");
    click(200, 40, BUTTON_RIGHT);
    check([] { EXPECT_EQ(current_menu, top_menu); });
    run_input();
}

TEST_F(Dialogue, SoundMenuMovesTheMarkAndFallsBackWithABeep)
{
    MachineConfig no_printer;
    no_printer.printer_ports = 0;
    power_on(no_printer);
    open_editor();
    type("n2");  // DAC at LPT2: no printer port, so speaker A again
    wait(BEEP_TIME);
    check([] {
        EXPECT_EQ(current_device, DEV_SPEAKER_A);
        EXPECT_EQ(sound_menu[DEV_SPEAKER_A].mark, 1);
        EXPECT_EQ(sound_menu[DEV_LPT2_DAC].mark, 0);
        EXPECT_EQ(current_menu, top_menu);
        EXPECT_EQ(menu_selection, TOP_SOUND);
    });
    type("ns");
    check([] {
        EXPECT_EQ(current_device, DEV_SB_DIRECT);
        EXPECT_EQ(sound_menu[DEV_SB_DIRECT].mark, 1);
        EXPECT_EQ(sound_menu[DEV_SPEAKER_A].mark, 0);
    });
    type("n");
    check([] {
        EXPECT_TRUE(text_in_colour(8 * 7, 9 * 5, "\x07", 15));
        EXPECT_EQ(count_colour(8 * 7, 9 * 4, 8 * 7 + 7, 9 * 4 + 7, 15), 0);
    });
    run_input();
}

TEST_F(Dialogue, WithoutAMouseEverythingWorksFromTheKeyboard)
{
    MachineConfig no_mouse;
    no_mouse.mouse = false;
    power_on(no_mouse);
    EXPECT_EQ(mouse_buttons(), -1);
    int x = 7, y = 8, b = 9;
    mouse_get_state(&x, &y, &b);
    EXPECT_EQ(x * 100 + y * 10 + b, 789);
    type("fx");
    click(52, 48);  // nobody hears it
    check([] { EXPECT_EQ(current_menu, yes_no_menu); });
    type("y");
    EXPECT_TRUE(run_editor());
}

TEST_F(Dialogue, PointerIsTheRingWithItsHotSpotWhileWaiting)
{
    check([] {
        MousePointer p;
        ASSERT_TRUE(mouse_pointer(&p));
        EXPECT_EQ(p.hot_x, 8);
        EXPECT_EQ(p.hot_y, 8);
        EXPECT_EQ(0, std::memcmp(p.screen_mask, pointer_shape, 32));
        EXPECT_EQ(0, std::memcmp(p.cursor_mask, pointer_shape + 16, 32));
    });
    run_editor();
    MousePointer p;
    EXPECT_FALSE(mouse_pointer(&p));
}

}  // namespace
