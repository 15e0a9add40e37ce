// The file selector's listing: what the filter leaves out, the byte order
// of names, rescans, and how a long name is shortened for its slot.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "editor/files/dir_listing.h"
#include "platform/core/machine.h"
#include "tests/editor/sonivex_run.h"
#include "tests/ordinary_user.h"

namespace {

class DirListing : public ::testing::Test {
protected:
    std::string dir, old_cwd;

    void SetUp() override
    {
        machine_power_on_for_test(MachineConfig{});
        old_cwd = std::filesystem::current_path();
        dir = make_temp_dir();
        std::filesystem::create_directory(dir + "/sub");
        ASSERT_EQ(chdir((dir + "/sub").c_str()), 0);
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(old_cwd.c_str()), 0);
        std::filesystem::permissions(dir + "/sub", std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir);
    }
    static void touch(const char *name, mode_t mode = 0644)
    {
        write_file(name, {1, 2, 3});
        chmod(name, mode);
    }
    // Every listed entry, as the selector asks for them one after the other.
    static std::vector<std::pair<std::string, bool>> listed()
    {
        std::vector<std::pair<std::string, bool>> out;
        ffblk f;
        for (int n = 0; find_dir_entry(n, &f); ++n)
            out.emplace_back(f.ff_name, (f.ff_attrib & FA_DIREC) != 0);
        return out;
    }
};

TEST_F(DirListing, LeavesOutWhatCannotBeLoadedAndSortsByBytes)
{
    touch("b.voc");
    touch("a.raw");
    touch("C.voc");
    touch(".hidden.voc");
    touch("readonly.voc", 0444);
    touch("unreadable.voc", 0);
    std::filesystem::create_directory("dir");
    std::filesystem::create_directory(".hiddendir");
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    std::filesystem::create_symlink("a.raw", "link.voc");
    std::filesystem::create_symlink("missing", "dangling.voc");

    // Read-only files are listed (they are read, never written); what the
    // user may not read is not, which only a user sees: root reads all.
    std::vector<std::pair<std::string, bool>> expected = {
        {"..", true},  {"C.voc", false},    {"a.raw", false},       {"b.voc", false},
        {"dir", true}, {"link.voc", false}, {"readonly.voc", false}};
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    std::filesystem::permissions(dir + "/sub", std::filesystem::perms::all);
    int same = as_ordinary_user([&] { return listed() == expected ? 0 : 1; });
    EXPECT_EQ(same, 0) << "the listing as an ordinary user";
    if (geteuid() == 0) {
        expected.emplace_back("unreadable.voc", false);
        EXPECT_EQ(listed(), expected);
    }
}

TEST_F(DirListing, EndsAfterTheLastEntryAndRescansFromTheFirst)
{
    touch("a");
    ffblk f;
    ASSERT_EQ(find_dir_entry(0, &f), 1);
    ASSERT_EQ(find_dir_entry(1, &f), 1);
    EXPECT_STREQ(f.ff_name, "a");
    EXPECT_EQ(find_dir_entry(2, &f), 0);
    EXPECT_EQ(find_dir_entry(40, &f), 0);

    touch("0");  // a new name, seen by the next scan from the start
    ASSERT_EQ(find_dir_entry(0, &f), 1);
    ASSERT_EQ(find_dir_entry(1, &f), 1);
    EXPECT_STREQ(f.ff_name, "0");
    EXPECT_EQ(dir_scan_index, 1);
}

TEST_F(DirListing, RootHasNoDotEntries)
{
    ASSERT_EQ(chdir("/"), 0);
    ffblk f;
    for (int n = 0; find_dir_entry(n, &f); ++n)
        EXPECT_NE(f.ff_name[0], '.') << f.ff_name;
}

TEST(SlotLabel, LongNamesKeepTheirStartAndShortExtension)
{
    struct Case {
        const char *name, *label;
    } cases[] = {
        {"a.voc", "a.voc"},
        {"thirteen_char", "thirteen_char"},
        {"recording_of_tuesday.voc", "recordin~.voc"},
        {"recording_of_tuesday.flac", "recordi~.flac"},
        {"recording_of_tuesday.mpeg4", "recording_of~"},
        {"fourteen_chars", "fourteen_cha~"},
        {"sound.extension", "sound.extens~"},
        {".profile_settings", ".profile_set~"},
    };
    for (const Case &c : cases) {
        char label[SLOT_CHARS + 1];
        slot_label(c.name, label);
        EXPECT_STREQ(label, c.label) << c.name;
    }
}

}  // namespace
