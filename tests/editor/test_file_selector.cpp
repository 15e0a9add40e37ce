// Files from the editor, driven by keys and clicks: the Select File pages,
// directories and drives, Open Path/File, what a load leaves, and the three
// save commands with their question and error boxes.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/files/file_selector.h"
#include "editor/screen/prompts.h"
#include "platform/dos/dos.h"
#include "tests/editor/editor_scenario.h"
#include "tests/editor/small_disk.h"
#include "tests/editor/sonivex_run.h"
#include "tests/editor/voice_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int LABEL_COLOUR = 2, HOT_COLOUR = 15, PROMPT_COLOUR = 3, MESSAGE_COLOUR = 12;

class FileScenario : public EditorInFolder {
protected:
    std::string disk;  // drive A:, for the tests that have one

    void TearDown() override
    {
        if (!disk.empty()) {
            unsetenv("SONIVEX_DRIVE_A");
            std::filesystem::remove_all(disk);
        }
        EditorInFolder::TearDown();
    }
    // A machine of two floppy drives, A: an empty temporary directory.
    void power_on_with_drive_a()
    {
        disk = make_temp_dir();
        setenv("SONIVEX_DRIVE_A", disk.c_str(), 1);
        MachineConfig two_drives;
        two_drives.floppies = 2;
        power_on(two_drives);
    }

    static int slot_x(int i) { return 8 * (i / 5 * 14 + 2); }
    static int slot_y(int i) { return 9 * (i % 5 + 3); }
    static bool slot_shows(int i, const char *label)
    {
        return text_in_colour(slot_x(i), slot_y(i), label, LABEL_COLOUR);
    }
    // The bullet's cell left of the label, past the highlight box's edge.
    static bool slot_has_bullet(int i)
    {
        return count_colour(slot_x(i) - 6, slot_y(i), slot_x(i) - 1, slot_y(i) + 7, HOT_COLOUR) > 0;
    }
    static bool slot_empty(int i)
    {
        return count_colour(slot_x(i), slot_y(i), slot_x(i) + 8 * 13, slot_y(i) + 7, LABEL_COLOUR) == 0;
    }
    void click_slot(int i) { click(slot_x(i) + 4, slot_y(i) + 3); }
    // Loading, drawing the new sound and writing take more than one gap
    // of virtual time (the waveform waits for retraces).
    static constexpr vclock WORK_TIME = 300 * MS;

    static Bytes buffer_bytes(int32_t start, int32_t count)
    {
        return Bytes(sample_buffer + start, sample_buffer + start + count);
    }
};

TEST_F(FileScenario, EighteenEntriesMakeTwoPagesWithReadOnlyButNoHiddenFiles)
{
    std::filesystem::create_directory("sub");
    ASSERT_EQ(chdir("sub"), 0);
    for (int i = 0; i < 16; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.raw", i);
        write_file(name, Bytes(100, uint8_t(i)));
    }
    write_file(".hidden.raw", Bytes(100, 1));
    write_file("readonly.raw", Bytes(100, 1));
    chmod("readonly.raw", 0444);
    Bytes before = buffer_bytes(0, sample_length);

    type("F");
    type("S");
    check([] {
        EXPECT_TRUE(slot_shows(0, ".."));
        EXPECT_TRUE(slot_has_bullet(0));
        EXPECT_TRUE(slot_shows(1, "f00.raw"));
        EXPECT_FALSE(slot_has_bullet(1));
        EXPECT_TRUE(slot_shows(16, "f15.raw"));
        EXPECT_TRUE(slot_shows(17, "readonly.raw"));
        // A full page offers the next one, its hot letter lit.
        EXPECT_TRUE(slot_shows(18, "<"));
        EXPECT_TRUE(text_in_colour(slot_x(18) + 8, slot_y(18), "N", HOT_COLOUR));
        EXPECT_TRUE(slot_empty(19));
    });
    type("f");  // letters never pick names
    check([] {
        EXPECT_EQ(sample_length, 2000);
        EXPECT_TRUE(slot_shows(1, "f00.raw"));
    });
    type("N");
    check([] {
        EXPECT_TRUE(slot_shows(0, "<"));
        EXPECT_TRUE(text_in_colour(slot_x(0) + 8, slot_y(0), "L", HOT_COLOUR));
        EXPECT_TRUE(slot_empty(1));
    });
    type("L");
    check([] { EXPECT_TRUE(slot_shows(1, "f00.raw")); });
    key(KEY_ESC);
    check([] {
        EXPECT_EQ(current_menu, top_menu);
        EXPECT_EQ(menu_selection, TOP_FILE);
        EXPECT_TRUE(slot_empty(1));
    });
    run_editor();
    EXPECT_EQ(sample_length, 2000);
    EXPECT_EQ(buffer_bytes(0, sample_length), before);
}

TEST_F(FileScenario, NamesLoadAndDirectoriesOpen)
{
    std::filesystem::create_directory("sub");
    write_file("sub/a_very_long_recording_name.voc", voice_file(Bytes(3000, 200), 131));  // 8000 Hz
    write_file("sub/plain.raw", Bytes(5000, 77));
    block_start = 10;
    block_end = 20;

    type("F");
    type("S");
    check([] {
        EXPECT_TRUE(slot_shows(0, ".."));
        EXPECT_TRUE(slot_shows(1, "sub"));
        EXPECT_TRUE(slot_has_bullet(1));
    });
    click_slot(1);
    check([] {
        EXPECT_TRUE(slot_shows(1, "a_very_l~.voc"));
        EXPECT_TRUE(slot_shows(2, "plain.raw"));
    });
    click_slot(1);  // the shortened name opens the whole one, at the file's rate
    wait(WORK_TIME);
    check([] {
        EXPECT_EQ(current_menu, top_menu);
        EXPECT_EQ(sample_length, 3000);
        EXPECT_EQ(sample_buffer[2999], 200);
        EXPECT_EQ(sample_rate, 8000);
        EXPECT_TRUE(text_in_colour(168, STATUS_Y, "08000", 7));
        EXPECT_EQ(block_start, 0);
        EXPECT_EQ(block_end, 3000);
        EXPECT_EQ(view_start, 0);
        EXPECT_EQ(view_length, 3000);
    });
    type("F");
    type("S");  // the list stays in the directory last chosen
    click_slot(2);
    wait(WORK_TIME);
    check([] {  // a raw file has no rate: the rate menu asks
        EXPECT_EQ(current_menu, rate_menu);
        EXPECT_EQ(sample_length, 5000);
    });
    click(8 * 2 + 4, 9 * 6 + 3);  // 22000Hz
    check([] {
        EXPECT_EQ(current_menu, top_menu);
        EXPECT_EQ(sample_rate, 22000);
    });
    type("F");
    type("S");
    click_slot(0);  // ".." goes back up, to the first page there
    check([] {
        EXPECT_TRUE(slot_shows(1, "sub"));
        EXPECT_TRUE(slot_has_bullet(1));
    });
    key(KEY_ESC);
    run_editor();
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir));
}

// Names as Linux has them: a UTF-8 name shows through the font's code page
// (a placeholder where the font has no glyph), a name in another encoding
// shows its stray bytes as placeholders, and each opens by its real bytes;
// a name typed with blanks and letters beyond ASCII is saved as exactly
// those bytes.
TEST_F(FileScenario, NamesBeyondAsciiAreListedOpenedAndSaved)
{
    std::filesystem::create_directory("sub");
    ASSERT_EQ(chdir("sub"), 0);
    write_file("\xC3\xA9 \xC3\xBC\xE5\x90\x8D.raw", Bytes(1111, 3));  // "é ü名.raw"
    write_file("\xE9t\xE9.raw", Bytes(2222, 4));                      // "été.raw" in Latin-1

    type("F");
    type("S");
    check([] {
        EXPECT_TRUE(slot_shows(1, "\x82 \x81\xFE.raw"));
        EXPECT_TRUE(slot_shows(2, "\xFEt\xFE.raw"));
    });
    click_slot(2);
    wait(WORK_TIME);
    check([] {
        EXPECT_EQ(sample_length, 2222);
        EXPECT_STREQ(file_title_path(), "\xE9t\xE9.raw");
    });
    key(KEY_ESC);  // the rate menu a raw file opens
    type("F");
    type("S");
    click_slot(1);
    wait(WORK_TIME);
    check([] { EXPECT_EQ(sample_length, 1111); });
    key(KEY_ESC);
    type("F");
    type("V");
    type("\xC3\xB1o\xC3\xB1o 2.voc\r");  // "ñoño 2.voc"
    wait(WORK_TIME);
    run_editor();
    EXPECT_EQ(read_file(dir + "/sub/\xC3\xB1o\xC3\xB1o 2.voc").size(), 1111u + 33u);
}

TEST_F(FileScenario, OpenPathTakesFilesDirectoriesAndDrives)
{
    std::filesystem::create_directory("sub");
    write_file("sub/x.raw", Bytes(4000, 66));
    chmod("sub/x.raw", 0444);  // read-only: read as any other
    power_on_with_drive_a();
    write_file(disk + "/disk.raw", Bytes(10, 1));

    type("F");
    type("O");
    type("sub/\r");  // a trailing separator is ignored
    check([] {
        EXPECT_TRUE(slot_shows(0, ".."));
        EXPECT_TRUE(slot_shows(1, "x.raw"));
    });
    key(KEY_ESC);
    type("F");
    type("O");
    type("missing.voc\r");
    wait(WORK_TIME);  // the beep
    check([] {
        EXPECT_TRUE(text_in_colour(32, PROMPT_Y, " File open error.", MESSAGE_COLOUR));
        EXPECT_EQ(sample_length, 2000);
    });
    type(" ");
    wait(WORK_TIME);
    type("F");
    type("O");
    type("x.raw\r");
    wait(WORK_TIME);
    check([] {
        EXPECT_EQ(current_menu, rate_menu);
        EXPECT_EQ(sample_length, 4000);
    });
    key(KEY_ESC);
    type("F");
    type("O");
    type("a:\r");
    check([] {
        EXPECT_EQ(dos_getdisk(), 0);
        EXPECT_TRUE(slot_shows(0, "disk.raw"));  // a root lists no ".."
    });
    key(KEY_ESC);
    run_editor();
}

TEST_F(FileScenario, AnEmptyDiskSaysNoFiles)
{
    power_on_with_drive_a();

    type("F");
    type("O");
    type("A:\\\r");  // the root itself, not A:'s current directory
    check([] { EXPECT_TRUE(text_in_colour(32, PROMPT_Y, " No Files.", MESSAGE_COLOUR)); });
    type(" ");
    check([] { EXPECT_EQ(current_menu, top_menu); });
    run_editor();
    EXPECT_EQ(dos_getdisk(), 0);
    EXPECT_EQ(sample_length, 2000);
}

TEST_F(FileScenario, PathsLongerThanTheBoxScrollInIt)
{
    const char *path = "a_rather_long_directory_name/second_level/sound.raw";  // 51 characters
    std::filesystem::create_directories("a_rather_long_directory_name/second_level");
    write_file(path, Bytes(3333, 5));
    constexpr int box = 32 + 8 * 11;  // after " Pathname: "

    type("F");
    type("O");
    type(path);
    check([] {
        // The end of the text in the box's last 40 cells; the frame where it was.
        EXPECT_TRUE(text_in_colour(box + 8 * (40 - 9), PROMPT_Y, "sound.raw", PROMPT_COLOUR));
        EXPECT_FALSE(text_in_colour(box, PROMPT_Y, "a", PROMPT_COLOUR));
        EXPECT_EQ(pixel(box + 8 * 40 + 9, PROMPT_Y + 4), MESSAGE_COLOUR);
    });
    key(KEY_HOME);  // back to the start: the box shows it again (past the cursor's cell)
    check([] { EXPECT_TRUE(text_in_colour(box + 16, PROMPT_Y, "rather", PROMPT_COLOUR)); });
    type("\r");
    wait(WORK_TIME);
    check([] { EXPECT_EQ(current_menu, rate_menu); });
    key(KEY_ESC);
    run_editor();
    EXPECT_EQ(sample_length, 3333);
}

TEST_F(FileScenario, SaveAsVocWritesTheWholeSound)
{
    Bytes sound(11000);
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = uint8_t(i * 7);
    load_sound(sound, 11000);

    type("F");
    type("V");
    type("out.voc\r");
    run_editor();
    Bytes f = read_file(dir + "/out.voc");
    ASSERT_EQ(f.size(), 11033u);
    EXPECT_EQ(Bytes(f.begin() + 26, f.begin() + 32), (Bytes{0x01, 0xFA, 0x2A, 0x00, 0xA6, 0x00}));
    EXPECT_EQ(Bytes(f.begin() + 32, f.end() - 1), sound);
    EXPECT_EQ(buffer_bytes(0, 11000), sound);
}

TEST_F(FileScenario, BlockWriteAndTheOverwriteQuestion)
{
    block_start = 100;
    block_end = 300;
    write_file("old.raw", {9, 9, 9});
    write_file(".dotted", {8});

    type("B");
    type("W");
    type("block.raw\r");
    type("F");
    type("W");
    type("old.raw\r");
    check([] { EXPECT_TRUE(text_in_colour(80, 36, " File already exists. Overwrite ?", PROMPT_COLOUR)); });
    type("N");
    check([this] { EXPECT_EQ(read_file(dir + "/old.raw"), (Bytes{9, 9, 9})); });
    type("F");
    type("W");
    type(".dotted\r");  // a hidden name is asked about as well
    check([] { EXPECT_TRUE(text_in_colour(80, 36, " File already exists. Overwrite ?", PROMPT_COLOUR)); });
    type("N");
    type("F");
    type("W");
    type("old.raw\r");
    type("Y");
    type("F");
    type("V");
    key(KEY_ESC);  // Esc at the name writes nothing
    run_editor();
    EXPECT_EQ(read_file(dir + "/block.raw"), buffer_bytes(100, 200));
    EXPECT_EQ(read_file(dir + "/old.raw"), buffer_bytes(0, 2000));
    EXPECT_EQ(read_file(dir + "/.dotted"), Bytes{8});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 3);
}

TEST_F(FileScenario, FailedWritesSayWhyAndLoseNothing)
{
    write_file("keep.raw", Bytes(500, 0x33));
    Bytes before = buffer_bytes(0, sample_length);

    type("F");
    type("W");
    type("nodir/x.raw\r");
    check(
        [] { EXPECT_TRUE(text_in_colour(80, 45, " File cannot be opened. Press a key.", MESSAGE_COLOUR)); });
    type(" ");
    wait(WORK_TIME);
    check([] { EXPECT_EQ(count_colour(80, 45, 380, 52, MESSAGE_COLOUR), 0); });
    type("F");
    type("W");
    type("keep.raw\r");
    type("Y");
    wait(WORK_TIME);
    check([] {
        EXPECT_TRUE(text_in_colour(80, 45, " Write error or disk full. Press a key.", MESSAGE_COLOUR));
    });
    type(" ");

    {
        SmallDisk small(1000);
        run_editor();
    }

    EXPECT_EQ(read_file(dir + "/keep.raw"), Bytes(500, 0x33));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    EXPECT_EQ(buffer_bytes(0, sample_length), before);
}

}  // namespace
