// SONIVEX_AUDIO_OUT end to end: a run in which nothing sounds leaves the
// file named there as it was, and no temporary beside it.
#include "tests/tools/run_program.h"

#include <gtest/gtest.h>

namespace {

class AudioOutFile : public ToolDir {};

TEST_F(AudioOutFile, ARunWithoutSoundKeepsTheFile)
{
    write_file("keep.wav", "precious");
    struct Case {
        const char *program;
        std::vector<std::string> args;
    } cases[] = {
        {"sonivex", {"/?"}},
        {"sonivex", {"/X"}},
        {"sonivex", {"missing.voc", "/P"}},
        {"emsplay", {}},
        {"emsplay", {"missing.raw"}},
        {"sbfind", {}},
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

} // namespace
