// Saving over an existing file through the menus: File > Save As VOC and
// Block > Write keep the replaced file's permissions and leave nothing
// beside it (a save a killed run left unfinished included); a full disk
// keeps the old file and says so.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/file_replace/file_replace.h"
#include "tests/editor/editor_scenario.h"
#include "tests/editor/small_disk.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int PROMPT_COLOUR = 3, ERROR_COLOUR = 12;
constexpr vclock WORK_TIME = 300 * MS;

class SaveReplace : public EditorInFolder {
protected:
    void write_with_mode(const char *name, const Bytes &bytes, mode_t mode) const
    {
        write_file(dir + "/" + name, bytes);
        chmod((dir + "/" + name).c_str(), mode);
    }
    mode_t mode_of(const char *name) const
    {
        struct stat st {};
        stat((dir + "/" + name).c_str(), &st);
        return st.st_mode & 07777;
    }
    std::vector<std::string> listing() const { return folder_listing(dir); }
    // Saves over `name` after its overwrite question.
    void save_over(const char *menu_keys, const char *name)
    {
        type(menu_keys);
        type(name);
        type("\r");
        check(
            [] { EXPECT_TRUE(text_in_colour(80, 36, " File already exists. Overwrite ?", PROMPT_COLOUR)); });
        type("Y");
        wait(WORK_TIME);
    }
};

TEST_F(SaveReplace, SaveAsVocAndBlockWriteKeepTheReplacedFilesMode)
{
    write_with_mode("song.voc", {1, 2, 3}, 0600);
    write_with_mode("part.raw", {1}, 0640);
    // What a save killed a while ago left behind: its process is gone.
    std::string leftover = dir + "/" + REPLACE_TEMP_PREFIX + std::to_string(ended_process()) + "-0";
    write_file(leftover, Bytes(1000, 7));
    make_old(leftover);
    block_start = 100;
    block_end = 300;

    save_over("FV", "song.voc");
    save_over("BW", "part.raw");
    run_editor();

    Bytes sound = known_sound(2000);
    Bytes voice = read_file(dir + "/song.voc");
    ASSERT_EQ(voice.size(), 32u + 2000u + 1u);
    EXPECT_EQ(Bytes(voice.begin() + 32, voice.end() - 1), sound);
    EXPECT_EQ(read_file(dir + "/part.raw"), Bytes(sound.begin() + 100, sound.begin() + 300));
    EXPECT_EQ(mode_of("song.voc"), 0600u);
    EXPECT_EQ(mode_of("part.raw"), 0640u);
    EXPECT_EQ(listing(), (std::vector<std::string>{"part.raw", "song.voc"}));
}

TEST_F(SaveReplace, AFullDiskKeepsTheOldFileAndSaysSo)
{
    write_with_mode("song.voc", {1, 2, 3}, 0640);
    save_over("FV", "song.voc");
    check(
        [] { EXPECT_TRUE(text_in_colour(80, 45, " Write error or disk full. Press a key.", ERROR_COLOUR)); });
    type(" ");
    {
        SmallDisk small(1000);
        run_editor();
    }
    EXPECT_EQ(read_file(dir + "/song.voc"), (Bytes{1, 2, 3}));
    EXPECT_EQ(mode_of("song.voc"), 0640u);
    EXPECT_EQ(listing(), std::vector<std::string>{"song.voc"});
}

}  // namespace
