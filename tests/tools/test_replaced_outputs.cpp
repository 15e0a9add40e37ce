// The converting tools replace an existing output keeping its permissions,
// and clear what a killed run left beside it.
#include "kombu_fixture.h"
#include "run_program.h"
#include "platform/file_replace/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Fixture for the replace tests. It uses path, write_file, listing and dir from ToolDir, and adds
// a mode reader and a leftover planter.
class ReplacedOutputs : public ToolDir {
protected:
    mode_t mode_of(const std::string &name) const
    {
        struct stat st {};
        stat(path(name).c_str(), &st);
        // Masking with 07777 keeps the permission bits and drops the file-type bits, so the result
        // compares directly with a mode such as 0600. The result of stat is not checked, so a file
        // that is absent reads as mode 0 from the zeroed struct.
        return st.st_mode & 07777;
    }
    // A temporary a run killed a minute ago left: its process is gone.
    void plant_leftover() const
    {
        // The name joins REPLACE_TEMP_PREFIX, the number ended_process() gives and "-0", which is
        // the form of a temporary a run leaves beside its output.
        std::string name = std::string(REPLACE_TEMP_PREFIX) + std::to_string(ended_process()) + "-0";
        write_file(name, "half");
        make_old(path(name));
    }
};

TEST_F(ReplacedOutputs, EachToolKeepsTheReplacedFilesModeAndLeavesNothingElse)
{
    struct Case {
        const char *program;
        const char *input_name;
        std::string input;
        std::vector<std::string> args;
        const char *output;
        mode_t mode;
        std::string answers;
    } cases[] = {
        {"ulaw2snd", "in.ul", std::string(100, '\xEF'), {"in.ul", "out.snd"}, "out.snd", 0600, "y\n"},
        {"unkombu", "in.sip", kombu_header(1, 3) + "\x80\x04", {"in.sip", "out.raw"}, "out.raw", 0640, "y\n"},
    };
    // Each case starts from an emptied directory, so nothing from the previous tool counts in the
    // listing.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        write_file(c.input_name, c.input);
        // The output starts out holding the input's bytes, so the EXPECT_NE below shows that the
        // run replaced it.
        write_file(c.output, c.input);
        // This is set after write_file so that the file carries the case's own mode.
        chmod(path(c.output).c_str(), c.mode);
        plant_leftover();
        ProgramRun r = run_tool(dir, c.program, c.args, c.answers);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_NE(read_file(c.output), c.input);
        EXPECT_EQ(mode_of(c.output), c.mode);
        std::vector<std::string> expected{c.input_name, c.output};
        // Only the input and the output may remain: both the planted leftover and any temporary of
        // the run itself must be gone.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listing(), expected);
    }
}

}  // namespace
