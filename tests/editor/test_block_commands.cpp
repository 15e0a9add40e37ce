// The Block menu's editing commands driven as a user drives them: a block
// marked with the mouse, commands by their hot letters, typed values, the
// refusals that beep, the questions, the Free field and the error boxes; the
// result saved raw and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "editor/block/block_ops.h"
#include "editor/screen/prompts.h"
#include "editor/files/sound_file_save.h"
#include "platform/chips/speaker.h"
#include "tests/editor/editor_scenario.h"
#include "tests/editor/sonivex_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

class BlockCommands : public EditorScenario {
protected:
    std::string dir = make_temp_dir();

    void TearDown() override
    {
        EditorScenario::TearDown();
        std::filesystem::remove_all(dir);
    }
    Bytes sound() const { return Bytes(sample_buffer, sample_buffer + sample_length); }
    // Checks, once a beep would be over, whether the speaker sounded since
    // the last such check.
    void check_beep(bool expected)
    {
        wait(BEEP_TIME);
        check([this, expected] {
            SpeakerEdge e[1];
            vclock last = speaker_recent_edges(e, 1) ? e[0].when : 0;
            EXPECT_EQ(last > last_edge, expected);
            last_edge = last;
        });
    }
    vclock last_edge = 0;
    static constexpr vclock BEEP_TIME = 300 * MS;
};

TEST_F(BlockCommands, MarkedBlockReversedAndHalvedThenSavedRaw)
{
    Bytes expected = known_sound(2000);
    open_editor();
    type("s");
    click(96, 200);  // column 96 of a 2000-sample view: index 500
    type("e");
    click(190, 200);  // index 1000
    check([] {
        EXPECT_EQ(block_start, 500);
        EXPECT_EQ(block_end, 1000);
    });
    type("br");
    type("bv");
    check([] { EXPECT_TRUE(text_in_colour(216, PROMPT_Y, " Volume (%): ", 3)); });
    type("50\r");
    run_input();

    std::reverse(expected.begin() + 500, expected.begin() + 1000);
    for (int i = 500; i < 1000; ++i)
        expected[size_t(i)] = uint8_t((expected[size_t(i)] - 128) * 50 / 100 + 128);
    std::string path = dir + "/out.raw";
    ASSERT_EQ(write_sound_file(path.c_str(), sample_length, 0, SAVE_RAW), 0);
    EXPECT_EQ(read_file(path), expected);
    EXPECT_EQ(sample_length, 2000);
    EXPECT_EQ(block_start, 500);
    EXPECT_EQ(block_end, 1000);
}

TEST_F(BlockCommands, MaxVolumeLeavesTheLastGainInItsField)
{
    load_sound({128, 130, 120, 200});
    open_editor();
    run([] { EXPECT_EQ(block_max_volume(), 1); });
    EXPECT_TRUE(text_in_colour(16, 54, "[177] ", 15));
    EXPECT_EQ(sound(), (Bytes{128, 131, 114, 255}));
}

TEST_F(BlockCommands, RefusedValuesBeepAndChangeNothing)
{
    open_editor();
    check_beep(false);
    type("bf0\r");  // Fade Out 0
    check_beep(true);
    type("bs");  // Sample Rate: the current one
    check([] { EXPECT_TRUE(text_in_colour(160, PROMPT_Y, " New Rate (1000 - 65535Hz): ", 3)); });
    type("11000\r");
    check_beep(true);
    type("bi");  // Insert
    check([] { EXPECT_TRUE(text_in_colour(120, PROMPT_Y, " Block Size (1 - 1046556 bytes): ", 3)); });
    type("0\r");  // a size of 0
    check_beep(true);
    type("bv0\r");  // Volume 0: quietly nothing
    type("be");     // Echo left with Esc at its second prompt
    type("100\r");
    key(KEY_ESC);
    check_beep(false);
    run_input();
    EXPECT_EQ(sound(), known_sound(2000));
    EXPECT_EQ(block_end, 2000);
}

TEST_F(BlockCommands, EchoPastTheCapacityShowsTheMemoryMessage)
{
    Bytes big = known_sound(buffer_capacity - 1000);
    load_sound(big);
    open_editor();
    type("be1001\r50\r");
    wait(BEEP_TIME);
    check([] { EXPECT_TRUE(text_in_colour(80, PROMPT_Y, " Not enough memory. Press a key.", 12)); });
    key(KEY_SPACE);
    type("be1000\r50\r");  // exactly to the capacity
    run_input();
    EXPECT_EQ(sample_length, buffer_capacity);
    EXPECT_EQ(block_end, buffer_capacity);
    EXPECT_TRUE(std::equal(big.begin(), big.begin() + 1000, sample_buffer));
}

TEST_F(BlockCommands, DeleteAsksFirstAndShowsTheFreeRoom)
{
    open_editor();
    type("e");
    click(190, 200);
    type("bd");
    check([] { EXPECT_TRUE(text_in_colour(8 * 30, 9 * 4, " Delete Block ? ", 3)); });
    type("n");
    check([] { EXPECT_EQ(sample_length, 2000); });
    type("bd");
    type("y");
    check([] {
        EXPECT_EQ(sample_length, 1000);
        EXPECT_EQ(block_start, 0);
        EXPECT_EQ(block_end, 1);
        EXPECT_TRUE(text_in_colour(516, 45, "Free: 01047556", 7));
        EXPECT_EQ(count_colour(8 * 30, 9 * 4, 8 * 46, 9 * 4 + 7, 3), 0);  // the question went
    });
    run_input();
    Bytes expected = known_sound(2000);
    EXPECT_EQ(sound(), Bytes(expected.begin() + 1000, expected.end()));
}

TEST_F(BlockCommands, InsFileOfAMissingFileKeepsTheSound)
{
    std::string missing = dir + "/none.raw";
    std::string present = dir + "/ins.raw";
    write_file(present, Bytes(100, 7));
    open_editor();
    type("bn");
    type((missing + "\r").c_str());
    wait(BEEP_TIME);
    check([] { EXPECT_TRUE(text_in_colour(32, PROMPT_Y, " File open error.", 12)); });
    key(KEY_SPACE);
    check([] { EXPECT_EQ(sample_length, 2000); });
    type("s");
    click(190, 200);
    type("bn");
    type((present + "\r").c_str());
    run_input();
    Bytes expected = known_sound(2000);
    expected.insert(expected.begin() + 1000, 100, 7);
    EXPECT_EQ(sound(), expected);
    EXPECT_EQ(block_start, 1000);
    EXPECT_EQ(block_end, 2100);
}

TEST_F(BlockCommands, NothingDeletedComesBackIntoTheSound)
{
    // The whole sound deleted, then grown again by an echo and by a rate
    // conversion of the block at its end: what is saved is silence, never
    // samples of the deleted sound from the free space.
    std::string path = dir + "/out.raw";
    open_editor();
    type("bdy");
    type("be10\r50\r");
    type("bs22000\r");
    type(("fw" + path + "\r").c_str());
    run_input();
    EXPECT_EQ(read_file(path), Bytes(24, 128));
    // The places the deleted sound held are silence too.
    EXPECT_EQ(Bytes(sample_buffer + sample_length, sample_buffer + 2000), Bytes(2000 - 24, 128));
}

}  // namespace
