// Replacing a file: the new version takes the old one's mode and owner, a
// failure or a signal leaves the old file and nothing beside it, and what a
// killed writer left is cleared by the next write into the folder. Every
// case runs with an unnamed new version and with a named temporary (the
// way on file systems without unnamed files).
#include <gtest/gtest.h>

#include "platform/file_replace/file_replace.h"
#include "tests/editor/small_disk.h"
#include "tests/editor/sonivex_run.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class Replace : public ::testing::TestWithParam<bool> {
protected:
    std::string dir;

    void SetUp() override
    {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        replace_try_unnamed = GetParam();
    }
    void TearDown() override
    {
        replace_try_unnamed = true;
        std::filesystem::remove_all(dir);
    }

    std::string path(const std::string &name) const { return dir + "/" + name; }
    void write(const std::string &name, const std::string &bytes, mode_t mode = 0644) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
        chmod(path(name).c_str(), mode);
    }
    std::string read(const std::string &name) const
    {
        std::ifstream f(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    mode_t mode_of(const std::string &name) const
    {
        struct stat st {};
        stat(path(name).c_str(), &st);
        return st.st_mode & 07777;
    }
    std::vector<std::string> listing() const { return folder_listing(dir); }
    // Writes a new version of `name` and puts it in place.
    bool replace_with(const std::string &name, const std::string &bytes) const
    {
        FileReplace r;
        if (!replace_open(&r, path(name).c_str()))
            return false;
        if (::write(r.fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
            replace_discard(&r);
            return false;
        }
        return replace_commit(&r);
    }
    // A child that began a new version of `name`, wrote to it and waits.
    pid_t writer_waiting_mid_write(const std::string &name) const
    {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        if (pid == 0) {
            FileReplace r;
            if (!replace_open(&r, path(name).c_str()) || ::write(r.fd, "new", 3) != 3)
                _exit(1);
            char go = 1;
            if (::write(ready[1], &go, 1) != 1)
                _exit(1);
            for (;;)
                pause();
        }
        close(ready[1]);
        char go = 0;
        EXPECT_EQ(::read(ready[0], &go, 1), 1);
        close(ready[0]);
        return pid;
    }
    std::vector<std::string> temporaries() const
    {
        std::vector<std::string> found;
        for (const std::string &name : listing())
            if (name.rfind(REPLACE_TEMP_PREFIX, 0) == 0)
                found.push_back(name);
        return found;
    }
};

INSTANTIATE_TEST_SUITE_P(, Replace, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Unnamed" : "Named"; });

TEST_P(Replace, TheNewVersionKeepsTheModeOfTheFileItReplaces)
{
    for (mode_t mode : {0600, 0640, 0755, 0604}) {
        SCOPED_TRACE(mode);
        write("f", "old", mode);
        ASSERT_TRUE(replace_with("f", "new"));
        EXPECT_EQ(read("f"), "new");
        EXPECT_EQ(mode_of("f"), mode);
        EXPECT_EQ(listing(), std::vector<std::string>{"f"});
    }
}

TEST_P(Replace, ANewFileGetsTheModeTheUmaskAllows)
{
    for (auto [mask, mode] : {std::pair<mode_t, mode_t>{027, 0640}, {002, 0664}, {077, 0600}}) {
        SCOPED_TRACE(mask);
        mode_t old_mask = umask(mask);
        bool written = replace_with("new", "x");
        umask(old_mask);
        ASSERT_TRUE(written);
        EXPECT_EQ(mode_of("new"), mode);
        std::filesystem::remove(path("new"));
    }
}

TEST_P(Replace, KeepsOwnerAndGroupWhereTheProcessMayGiveThem)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    write("f", "old", 0640);
    ASSERT_EQ(chown(path("f").c_str(), 4321, 4322), 0);
    ASSERT_TRUE(replace_with("f", "new"));
    struct stat st {};
    ASSERT_EQ(stat(path("f").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_P(Replace, OtherHardLinksKeepTheOldContents)
{
    write("f", "old");
    ASSERT_EQ(link(path("f").c_str(), path("other").c_str()), 0);
    ASSERT_TRUE(replace_with("f", "new"));
    EXPECT_EQ(read("f"), "new");
    EXPECT_EQ(read("other"), "old");
}

TEST_P(Replace, AFailureLeavesTheOldFileAndNothingBesideIt)
{
    write("f", "old", 0600);
    {
        SmallDisk small(4096);  // the disk fills up during the write
        EXPECT_FALSE(replace_with("f", std::string(8192, 'n')));
    }
    EXPECT_EQ(read("f"), "old");
    EXPECT_EQ(listing(), std::vector<std::string>{"f"});

    // Put in place over something that cannot be replaced by a file.
    FileReplace r;
    ASSERT_TRUE(replace_open(&r, path("d").c_str()));
    ASSERT_EQ(::write(r.fd, "new", 3), 3);
    ASSERT_EQ(mkdir(path("d").c_str(), 0755), 0);
    EXPECT_FALSE(replace_commit(&r));
    EXPECT_TRUE(std::filesystem::is_directory(path("d")));
    EXPECT_EQ(listing(), (std::vector<std::string>{"d", "f"}));

    // Refused before anything is made: a directory, a missing folder.
    EXPECT_FALSE(replace_open(&r, path("d").c_str()));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(replace_open(&r, path("none/f").c_str()));
    EXPECT_EQ(listing(), (std::vector<std::string>{"d", "f"}));
}

TEST_P(Replace, ASignalDuringTheWriteLeavesNothing)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        write("f", "old");
        pid_t writer = writer_waiting_mid_write("f");
        kill(writer, sig);
        int status = 0;
        waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(read("f"), "old");
        EXPECT_EQ(listing(), std::vector<std::string>{"f"});
    }
}

// SIGKILL leaves a named temporary where there is one; the next write into
// the folder takes it away once it has been left alone for a few seconds.
TEST_P(Replace, WhatAKilledWriterLeftGoesWithTheNextWrite)
{
    write("f", "old");
    pid_t writer = writer_waiting_mid_write("f");
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(read("f"), "old");
    std::vector<std::string> left = temporaries();
    EXPECT_EQ(left.size(), GetParam() ? 0u : 1u);
    for (const std::string &name : left)
        make_old(path(name));
    ASSERT_TRUE(replace_with("g", "new"));
    EXPECT_EQ(listing(), (std::vector<std::string>{"f", "g"}));
}

TEST_P(Replace, OnlyAbandonedTemporariesOfOursAreRemoved)
{
    std::string dead = std::to_string(ended_process()), live = std::to_string(getppid()),
                own = std::to_string(getpid());
    struct Case {
        std::string name;
        bool old;
        bool removed;
    } cases[] = {
        {REPLACE_TEMP_PREFIX + dead + "-0", true, true},
        {REPLACE_TEMP_PREFIX + dead + "-1", false, false},  // may be a writer we cannot see
        {REPLACE_TEMP_PREFIX + live + "-0", true, false},   // its writer still runs
        {REPLACE_TEMP_PREFIX + own + "-7", true, false},    // this process's own
        {".sonivex-tmpx" + dead + "-0", true, false},       // not our name
        {"song" + std::string(REPLACE_TEMP_PREFIX) + dead + "-0", true, false},
    };
    std::vector<std::string> kept;
    for (const Case &c : cases) {
        write(c.name, "left");
        if (c.old)
            make_old(path(c.name));
        if (!c.removed)
            kept.push_back(c.name);
    }
    ASSERT_TRUE(replace_with("g", "new"));
    kept.push_back("g");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(listing(), kept);
}

}  // namespace
