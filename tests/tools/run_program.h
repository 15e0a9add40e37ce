#pragma once
// Runs one of the command-line tools end to end in a scratch directory with
// given standard input, on top of the shared program runner.
#include "tests/editor/sonivex_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct ProgramRun {
    int exit_code;
    std::string output;  // standard output, then anything written to standard error
};

// `program` from the build's bin directory, run in `dir` with `input` on its
// standard input (through a file, as a redirected console would give it).
inline ProgramRun run_tool(const std::string &dir, const std::string &program,
                           const std::vector<std::string> &args, const std::string &input = "")
{
    std::string input_file = dir + "/.stdin";
    std::ofstream(input_file, std::ios::binary) << input;
    std::vector<std::string> shell_args{"-c", "exec \"$0\" \"$@\" < .stdin",
                                        std::string(SONIVEX_BIN_DIR) + "/" + program};
    shell_args.insert(shell_args.end(), args.begin(), args.end());
    RunResult r = run_program("/bin/sh", shell_args, {}, dir, 120);
    std::filesystem::remove(input_file);
    return {r.exit_code, r.out + r.err};
}

// An absolute Linux path as a DOS user types it: "C:\\TMP\\X".
inline std::string dos_form(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return "C:" + path;
}

// A fresh directory for one test, removed afterwards.
class ToolDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string &name) const { return dir + "/" + name; }
    void write_file(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read_file(const std::string &name) const
    {
        std::ifstream f(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    bool exists(const std::string &name) const { return std::filesystem::exists(path(name)); }
    // Names in the directory, so that a test can see nothing else was left behind.
    std::vector<std::string> listing() const { return folder_listing(dir); }

    std::string dir;
};
