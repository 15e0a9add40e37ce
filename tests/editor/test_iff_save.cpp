// File > Save As 8SVX: the bytes of the IFF file, which our loader and sox
// read back as the same samples, and the menu item that leads there.
#include <algorithm>
#include <string>
#include <vector>

#include "editor/editing_state.h"
#include "editor/files/sound_file_load.h"
#include "editor/files/sound_file_save.h"
#include "tests/editor/editor_scenario.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int LABEL_COLOUR = 2, HOT_COLOUR = 15, PROMPT_COLOUR = 3;
constexpr vclock WORK_TIME = 300 * MS;

class IffSave : public EditorInFolder {
protected:
    // Saves sound at rate through the writer the menu command calls.
    Bytes save(const Bytes &sound, uint16_t rate, const char *name = "out.8svx")
    {
        load_sound(sound, rate);
        EXPECT_EQ(write_sound_file(name, int32_t(sound.size()), 0, SAVE_8SVX), 0);
        return read_file(dir + "/" + name);
    }
};

TEST_F(IffSave, BytesOfSmallSoundsExactly)
{
    struct Case {
        Bytes sound;
        uint16_t rate;
        Bytes file;
    } cases[] = {
        // Odd: the BODY is followed by a pad byte the FORM size counts.
        {{0, 127, 128, 255, 1},
         8363,
         {'F', 'O', 'R', 'M', 0,   0,   0,   46,  '8', 'S', 'V', 'X', 'V',  'H',  'D',  'R',  0,    0,
          0,   20,  0,   0,   0,   5,   0,   0,   0,   0,   0,   0,   0,    0,    0x20, 0xAB, 1,    0,
          0,   1,   0,   0,   'B', 'O', 'D', 'Y', 0,   0,   0,   5,   0x80, 0xFF, 0x00, 0x7F, 0x81, 0}},
        {{128, 200}, 44100, {'F', 'O', 'R', 'M', 0,   0, 0,    42,   '8', 'S',  'V', 'X', 'V',
                             'H', 'D', 'R', 0,   0,   0, 20,   0,    0,   0,    2,   0,   0,
                             0,   0,   0,   0,   0,   0, 0xAC, 0x44, 1,   0,    0,   1,   0,
                             0,   'B', 'O', 'D', 'Y', 0, 0,    0,    2,   0x00, 0x48}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(save(c.sound, c.rate), c.file);
    }
}

TEST_F(IffSave, LoadsBackWholeAndSoxReadsTheSameSamples)
{
    // Longer than a piece of the signed copy, and odd.
    Bytes sound(130001);
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = uint8_t(i * 7 + i / 300);
    Bytes file = save(sound, 22050);
    EXPECT_EQ(file.size(), 48u + sound.size() + 1u);

    // The loader takes the whole file's size, headers included, as room.
    Bytes back(file.size() + SAMPLE_RESERVE);
    file_rate = 0;
    ASSERT_EQ(load_sound_file("out.8svx", int32_t(file.size()), back.data()), 0);
    EXPECT_EQ(file_rate, 22050);
    ASSERT_EQ(loaded_length, int32_t(sound.size()));
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), back.begin()));

    if (!have_sox())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(shell("cd '" + dir + "' && sox out.8svx -t raw -e unsigned -b 8 back.u8"));
    EXPECT_EQ(read_file(dir + "/back.u8"), sound);
    EXPECT_EQ(shell_output("soxi -r '" + dir + "/out.8svx'"), "22050\n");
}

TEST_F(IffSave, FileMenuItemAsksForTheNameAndWrites)
{
    Bytes sound{10, 20, 30, 250};
    load_sound(sound, 11025);
    write_file(dir + "/old.8svx", {1, 2, 3});

    type("F");
    check([] {
        EXPECT_TRUE(text_in_colour(18 * 8, 6 * 9, "Save As ", LABEL_COLOUR));
        EXPECT_TRUE(text_in_colour(26 * 8, 6 * 9, "8", HOT_COLOUR));
        EXPECT_TRUE(text_in_colour(27 * 8, 6 * 9, "SVX", LABEL_COLOUR));
    });
    type("8");
    check([] { EXPECT_TRUE(text_in_colour(32, 36, " Filename: ", PROMPT_COLOUR)); });
    type("new.8svx\r");
    wait(WORK_TIME);
    type("F");
    type("8");
    type("old.8svx\r");
    check([] { EXPECT_TRUE(text_in_colour(80, 36, " File already exists. Overwrite ?", PROMPT_COLOUR)); });
    type("Y");
    wait(WORK_TIME);
    run_editor();

    Bytes expected = save(sound, 11025, "expected.8svx");
    EXPECT_EQ(read_file(dir + "/new.8svx"), expected);
    EXPECT_EQ(read_file(dir + "/old.8svx"), expected);
}

}  // namespace
