// sbfind end to end on machines with different cards: the port scan, the
// interrupt search and the report of what the card can do.
#include "tests/editor/sonivex_run.h"

#include <gtest/gtest.h>

namespace {

const char BANNER[] = "\nSBFIND  Sound Blaster finder  Version 1.0\n\n";

RunResult run_sbfind(const std::string &blaster, const std::vector<std::string> &args = {})
{
    return run_program(std::string(SONIVEX_BIN_DIR) + "/sbfind", args,
                       {"SONIVEX_CLOCK=fast", "SONIVEX_BLASTER=" + blaster}, "", 60);
}

TEST(Sbfind, ReportsTheCardOfTheMachine)
{
    struct Case {
        const char *blaster;
        const char *report;
    } cases[] = {
        {"A220 I7", "Sound Blaster found at I/O address 220 (hex).\nUsing interrupt number 7.\n"
                    "Voice I/O possible.\nFM music possible.\n"},
        {"A240 I5", "Sound Blaster found at I/O address 240 (hex).\nUsing interrupt number 5.\n"
                    "Voice I/O possible.\nFM music possible.\n"},
        // Found only after the five other ports.
        {"A210 I3", "Sound Blaster found at I/O address 210 (hex).\nUsing interrupt number 3.\n"
                    "Voice I/O possible.\nFM music possible.\n"},
        {"A260 I2", "Sound Blaster found at I/O address 260 (hex).\nUsing interrupt number 2.\n"
                    "Voice I/O possible.\nFM music possible.\n"},
        {"A220 I7 NOFM", "Sound Blaster found at I/O address 220 (hex).\nUsing interrupt number 7.\n"
                         "Voice I/O possible.\nNo FM music possible.\n"},
        // A DSP whose interrupt reaches nothing.
        {"A220 I0", "Sound Blaster found at I/O address 220 (hex).\nNo interrupt set on card.\n"
                    "No Voice I/O possible.\nFM music possible.\n"},
        // The FM chip alone: the search for an interrupt gives up by itself.
        {"A250 NODSP", "Sound Blaster found at I/O address 250 (hex).\nNo interrupt set on card.\n"
                       "No Voice I/O possible.\nFM music possible.\n"},
        {"none", "Sound Blaster not present or I/O address not set on card.\n"},
    };
    for (const Case &c : cases) {
        RunResult r = run_sbfind(c.blaster);
        EXPECT_FALSE(r.timed_out) << c.blaster;
        EXPECT_EQ(r.exit_code, 0) << c.blaster;
        EXPECT_EQ(r.out, std::string(BANNER) + c.report) << c.blaster;
        EXPECT_EQ(r.err, "") << c.blaster;
    }
}

TEST(Sbfind, IgnoresArguments)
{
    RunResult r = run_sbfind("A230 I5", {"/?", "anything"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, std::string(BANNER) +
                         "Sound Blaster found at I/O address 230 (hex).\nUsing interrupt number 5.\n"
                         "Voice I/O possible.\nFM music possible.\n");
}

}  // namespace
