// File > Save As WAV: the menu item, the whole sound written as 8-bit mono
// WAV at the sample rate through the save dialogue, read back by sox.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/editor/editor_scenario.h"
#include "tests/editor/sonivex_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Palette colours checked on screen: the menu item's label, its hot-key letter, and the overwrite
// prompt.
constexpr int LABEL_COLOUR = 2, HOT_COLOUR = 15, PROMPT_COLOUR = 3;
// Time allowed for a save to finish before the next keys are typed.
constexpr vclock WORK_TIME = 300 * MS;

class WavSave : public EditorInFolder {
protected:
    void SetUp() override
    {
        EditorInFolder::SetUp();
        // Reading the file back needs sox and soxi, so without them there is nothing to check.
        if (!have_sox())
            GTEST_SKIP() << "sox is not installed";
    }
    std::string soxi(const char *option, const std::string &file)
    {
        // soxi prints its answer followed by a newline, so the expected strings end in one.
        return shell_output("soxi " + std::string(option) + " '" + dir + "/" + file + "'");
    }
};

TEST_F(WavSave, WholeSoundReadsBackInSoxAndReplacesAnOldFile)
{
    // An odd length, so that the data chunk needs its pad byte.
    Bytes sound(11001);
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = uint8_t(i * 7 + i / 300);
    load_sound(sound, 16000);
    // The block is narrower than the sound, so a save that wrote only the block would fail the
    // length checks.
    block_start = 100;
    block_end = 200;
    // A short existing file, so that the second save must ask before overwriting it.
    write_file(dir + "/old.wav", {1, 2, 3});

    type("F");
    check([] {
        EXPECT_TRUE(text_in_colour(18 * 8, 5 * 9, "Save ", LABEL_COLOUR));
        EXPECT_TRUE(text_in_colour(23 * 8, 5 * 9, "A", HOT_COLOUR));
        EXPECT_TRUE(text_in_colour(24 * 8, 5 * 9, "s WAV", LABEL_COLOUR));
    });
    type("A");
    type("new.wav\r");
    wait(WORK_TIME);
    type("F");
    type("A");
    type("old.wav\r");
    check([] { EXPECT_TRUE(text_in_colour(80, 36, " File already exists. Overwrite ?", PROMPT_COLOUR)); });
    type("Y");
    wait(WORK_TIME);
    run_editor();

    EXPECT_EQ(Bytes(sample_buffer, sample_buffer + sound.size()), sound);
    for (const char *name : {"new.wav", "old.wav"}) {
        SCOPED_TRACE(name);
        // 44 header bytes, 11001 data bytes and one pad byte make 11046, for the new file and the
        // overwritten one alike.
        EXPECT_EQ(read_file(dir + "/" + name).size(), 44u + 11001u + 1u);
        EXPECT_EQ(soxi("-r", name), "16000\n");
        EXPECT_EQ(soxi("-c", name), "1\n");
        EXPECT_EQ(soxi("-b", name), "8\n");
        EXPECT_EQ(soxi("-s", name), "11001\n");
        // Decoded to raw unsigned 8-bit, so every sample can be compared with the source.
        ASSERT_TRUE(shell("cd '" + dir + "' && sox " + name + " -t u8 back.u8"));
        EXPECT_EQ(read_file(dir + "/back.u8"), sound);
    }
}

}  // namespace
