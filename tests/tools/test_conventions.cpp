// What every program of the suite answers as a Linux tool: --help and -h
// give its usage under the name it was started by, --version its title,
// both with exit code 0 and before any sound device is opened.
#include "tests/editor/sonivex_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

struct Program {
    const char *name;
    const char *usage;  // the usage line's start, after "Usage: <name>"
    const char *title;  // the title line --version prints
};

const Program programs[] = {
    {"sonivex", " [<filename>] [<options>]", "Sonivex Version 1.0"},
    {"emsplay", " <filename> [<options>]", "EMSPLAY  Expanded memory sound player  Version 1.0"},
    {"sonicfg", " [<sonivex executable>]", "SONIVEX Configuration Utility  Version 1.0"},
    {"unkombu", " <packed filename> [<output filename>]", "UNKOMBU  KOMBU packed sound unpacker"},
    {"ulaw2snd", " <ULAW filename> <output filename[.snd]>", "ULAW2SND  u-law to 8-bit sound converter"},
    {"sbfind", "\n", "SBFIND  Sound Blaster finder  Version 1.0"},
};

TEST(Conventions, HelpAndVersionForEveryProgram)
{
    std::string dir = make_temp_dir();
    // A link of another name: the usage speaks of the name typed.
    for (const Program &p : programs) {
        std::string link = dir + "/my" + p.name;
        std::filesystem::create_symlink(std::string(SONIVEX_BIN_DIR) + "/" + p.name, link);
        for (const char *option : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(p.name) + " " + option);
            // The real clock: a sound device would be opened (and, in a
            // container, missed on standard error) if the machine started.
            RunResult r = run_program(link, {option}, {}, dir, 60);
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_NE(r.out.find(std::string("Usage: my") + p.name + p.usage), std::string::npos) << r.out;
            EXPECT_EQ(r.err, "");
        }
        SCOPED_TRACE(std::string(p.name) + " --version");
        RunResult v = run_program(link, {"--version"}, {}, dir, 60);
        EXPECT_EQ(v.exit_code, 0);
        EXPECT_NE(v.out.find(p.title), std::string::npos) << v.out;
        EXPECT_EQ(v.out.find("Usage"), std::string::npos) << v.out;
        EXPECT_EQ(v.err, "");
    }
    std::filesystem::remove_all(dir);
}

// A command-line error of the editor is no successful run.
TEST(Conventions, EditorCommandLineErrorsBeforeAnyDevice)
{
    std::string dir = make_temp_dir();
    for (const char *arg : {"/x", "/D9", "/P"}) {
        SCOPED_TRACE(arg);
        RunResult r = run_program(std::string(SONIVEX_BIN_DIR) + "/sonivex", {arg}, {}, dir, 60);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "");
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
