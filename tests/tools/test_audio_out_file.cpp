// SONIVEX_AUDIO_OUT end to end: a run in which nothing sounds leaves the
// file named there as it was, and no temporary beside it; one that sounds
// replaces it keeping its mode; play-only fails when the file cannot be
// written.
#include "tests/tools/run_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class AudioOutFile : public ToolDir {};

TEST_F(AudioOutFile, ARunWithoutSoundKeepsTheFile)
{
    write_file("keep.wav", "precious");
    struct Case {
        const char *program;
        std::vector<std::string> args;
    } cases[] = {
        {"sonivex", {"/?"}}, {"sonivex", {"/X"}},          {"sonivex", {"missing.voc", "/P"}},
        {"emsplay", {}},     {"emsplay", {"missing.raw"}}, {"sbfind", {}},
    };
    for (const Case &c : cases) {
        RunResult r = run_program(std::string(SONIVEX_BIN_DIR) + "/" + c.program, c.args,
                                  {"SONIVEX_CLOCK=fast", "SONIVEX_AUDIO_OUT=keep.wav"}, dir, 60);
        EXPECT_FALSE(r.timed_out) << c.program;
        EXPECT_EQ(read_file("keep.wav"), "precious") << c.program << " " << r.out;
        EXPECT_EQ(listing(), std::vector<std::string>{"keep.wav"}) << c.program;
    }
}

TEST_F(AudioOutFile, ARunThatSoundsReplacesIt)
{
    write_file("keep.wav", "precious");
    write_file("x.raw", std::string(2000, '\xF0'));
    RunResult r = run_program(std::string(SONIVEX_BIN_DIR) + "/emsplay", {"x.raw", "/D3"},
                              {"SONIVEX_CLOCK=fast", "SONIVEX_AUDIO_OUT=keep.wav"}, dir, 60);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::string wav = read_file("keep.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(listing(), (std::vector<std::string>{"keep.wav", "x.raw"}));
}

TEST_F(AudioOutFile, PlayOnlyReplacesTheFileKeepingItsMode)
{
    write_file("keep.wav", "precious");
    chmod(path("keep.wav").c_str(), 0600);
    write_file("x.raw", std::string(2000, '\xF0'));
    RunResult r = run_program(sonivex_path(), {"x.raw", "/P"},
                              {"SONIVEX_CLOCK=fast", "SONIVEX_AUDIO_OUT=keep.wav"}, dir, 60);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(read_file("keep.wav").substr(0, 4), "RIFF");
    struct stat st {};
    ASSERT_EQ(stat(path("keep.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(listing(), (std::vector<std::string>{"keep.wav", "x.raw"}));
}

// A script playing a file must be able to tell that its render is missing.
TEST_F(AudioOutFile, PlayOnlyFailsWhenItsRenderCannotBeWritten)
{
    write_file("x.raw", std::string(2000, '\xF0'));
    std::filesystem::create_directory(path("ro"));
    chmod(path("ro").c_str(), 0555);
    struct Case {
        const char *why;
        const char *out;
        const char *limit;  // shell commands before the program starts
    } cases[] = {
        {"missing folder", "none/out.wav", ""},
        {"read-only folder", "ro/out.wav", ""},
        // A disk that fills up: a file may not grow past 4 KB.
        {"full disk", "out.wav", "trap '' XFSZ; ulimit -f 8; "},
    };
    // Root writes into any folder: the read-only one shows for an ordinary user.
    bool root = geteuid() == 0;
    if (root) {
        chmod(dir.c_str(), 0755);
        chmod(path("x.raw").c_str(), 0644);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::string drop = root && std::string(c.why) == "read-only folder"
                               ? "setpriv --reuid=65534 --regid=65534 --clear-groups "
                               : "";
        RunResult r = run_program(
            "/bin/sh", {"-c", std::string(c.limit) + "exec " + drop + "\"$0\" x.raw /P", sonivex_path()},
            {"SONIVEX_CLOCK=fast", std::string("SONIVEX_AUDIO_OUT=") + c.out}, dir, 60);
        EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(std::string("cannot write ") + c.out), std::string::npos) << r.err;
        EXPECT_EQ(listing(), (std::vector<std::string>{"ro", "x.raw"}));
        EXPECT_TRUE(std::filesystem::is_empty(path("ro")));
    }
    chmod(path("ro").c_str(), 0755);
}

}  // namespace
