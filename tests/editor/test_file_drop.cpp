// A file dropped on the window: loaded at the menu bar as Open Path/File
// loads it (rate, errors, the rate menu for a raw file), ignored during
// playback, a dialogue or a prompt.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/files/file_drop.h"
#include "platform/audio/wav.h"
#include "platform/core/host.h"
#include "tests/editor/editor_scenario.h"
#include "tests/editor/sonivex_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int MESSAGE_COLOUR = 12;
constexpr vclock WORK_TIME = 300 * MS;

// An 8-bit mono WAV file.
Bytes wav_file(const Bytes &samples, int rate)
{
    Bytes f(WAV_HEADER_SIZE);
    wav_header(f.data(), rate, 1, 8, uint32_t(samples.size()));
    f.insert(f.end(), samples.begin(), samples.end());
    return f;
}

class FileDrop : public EditorScenario {
protected:
    std::string dir, old_cwd;
    Bytes dropped = Bytes(3000, 200);

    void SetUp() override
    {
        EditorScenario::SetUp();
        old_cwd = std::filesystem::current_path();
        dir = make_temp_dir();
        ASSERT_EQ(chdir(dir.c_str()), 0);
        write_file(dir + "/drop.wav", wav_file(dropped, 22050));
        ignore_dropped_file();  // none left from an earlier test
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(old_cwd.c_str()), 0);
        std::filesystem::remove_all(dir);
        EditorScenario::TearDown();
    }
    void drop(const std::string &name)
    {
        std::string path = dir + "/" + name;
        at_next([path] { host_drop_path(path.c_str()); });
    }
};

TEST_F(FileDrop, AtTheBarLoadsLikeOpenPathFile)
{
    write_file(dir + "/drop.raw", Bytes(4000, 90));
    drop("drop.wav");
    wait(WORK_TIME);
    check([this] {
        EXPECT_EQ(sample_length, 3000);
        EXPECT_EQ(block_end, 3000);
        EXPECT_EQ(sample_rate, 22050);
        EXPECT_EQ(Bytes(sample_buffer, sample_buffer + 3000), dropped);
        EXPECT_EQ(current_menu, top_menu);
    });
    drop("missing.voc");
    wait(WORK_TIME);  // the beep
    check([] {
        EXPECT_TRUE(text_in_colour(32, PROMPT_Y, " File open error.", MESSAGE_COLOUR));
        EXPECT_EQ(sample_length, 3000);
    });
    type(" ");
    wait(WORK_TIME);
    drop("drop.raw");  // no rate in the file: the rate menu
    wait(WORK_TIME);
    check([] {
        EXPECT_EQ(current_menu, rate_menu);
        EXPECT_EQ(sample_length, 4000);
    });
    key(KEY_ESC);
    run_editor();
}

TEST_F(FileDrop, IgnoredInAPromptADialogueAndDuringPlayback)
{
    type("F");
    type("O");  // the " Pathname: " prompt
    drop("drop.wav");
    key(KEY_ESC);
    wait(WORK_TIME);
    type("F");
    type("R");  // the rate menu
    drop("drop.wav");
    wait(WORK_TIME);
    key(KEY_ESC);
    wait(WORK_TIME);
    check([] {
        EXPECT_EQ(sample_length, 2000);
        EXPECT_EQ(sample_rate, 11000);
    });
    type("F");  // a pull-down menu is no longer the bar
    drop("drop.wav");
    wait(WORK_TIME);
    key(KEY_ESC);
    wait(WORK_TIME);
    check([] { EXPECT_EQ(sample_length, 2000); });
    // Playback of the whole 2000 samples lasts about 180 ms.
    type(" ");
    drop("drop.wav");
    wait(WORK_TIME * 2);
    check([] {
        EXPECT_EQ(sample_length, 2000);
        EXPECT_EQ(sample_rate, 11000);
    });
    run_editor();
}

}  // namespace
