// The machine's own messages about its settings: each program names itself,
// and a setting that is almost right says what was expected.
#include "tests/editor/sonivex_run.h"

#include <gtest/gtest.h>

namespace {

// Three programs get the same two bad settings, a SONIVEX_BLASTER without its blank and an
// out-of-range SONIVEX_LPT; sonivex is given "/?" while the other two run without arguments.
TEST(MachineMessages, NameTheProgramRunningAndWhatWasExpected)
{
    struct Case {
        const char *program;
        std::vector<std::string> args;
    } cases[] = {{"sbfind", {}}, {"emsplay", {}}, {"sonivex", {"/?"}}};
    for (const Case &c : cases) {
        RunResult r = run_program(std::string(SONIVEX_BIN_DIR) + "/" + c.program, c.args,
                                  {"SONIVEX_CLOCK=fast", "SONIVEX_BLASTER=A220I5", "SONIVEX_LPT=9"}, "", 60);
        std::string name = c.program;
        EXPECT_FALSE(r.timed_out) << name;
        // "A220I5" has a valid port and IRQ, so the message must point at "I5" as the place a
        // blank was missing, prefixed by the name of the program that ran.
        EXPECT_NE(r.err.find(name + ": SONIVEX_BLASTER=\"A220I5\" is not blank-separated: a blank was "
                                    "expected before \"I5\"; using the default\n"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(name + ": SONIVEX_LPT=\"9\" is not a number from 0 to 2; using the default\n"),
                  std::string::npos)
            << r.err;
    }
}

TEST(MachineMessages, AWrongPortOrLineIsStillNamedAsSuch)
{
    // Each value spoils one field only: the port is not a number, the IRQ is not in the accepted
    // list, or the second field is not an IRQ field.
    const std::pair<const char *, const char *> cases[] = {
        {"A2G0 I5", "is not a card at 210 to 260"},
        {"A220 I4", "is not a card on IRQ 2, 3, 5, 7 (or 0 for none)"},
        {"A220 X", "is not of the form \"A220 I7\""},
    };
    for (const auto &[blaster, message] : cases) {
        RunResult r = run_program(std::string(SONIVEX_BIN_DIR) + "/sbfind", {},
                                  {"SONIVEX_CLOCK=fast", std::string("SONIVEX_BLASTER=") + blaster}, "", 60);
        // Only the reason is searched for, so the program-name prefix and the ending text are not
        // checked here.
        EXPECT_NE(r.err.find(message), std::string::npos) << blaster << ": " << r.err;
    }
}

}  // namespace
