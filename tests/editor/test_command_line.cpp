// The command line end to end: every option's message and exit code, as the
// program prints them before anything else happens.
#include <gtest/gtest.h>

#include "tests/editor/sonivex_run.h"

namespace {

// The option list printed between the usage line and the message. Every case's expected output is
// built from it, so any change to the program's help text must be made here too, or every case in
// the table fails.
const char USAGE_BODY[] = "Options:\n"
                          "\t/R<samplerate> Sets sample rate, <samplerate> = 1000 to 65535\n"
                          "\t/B<baserate>   Sets base rate, <baserate> = 5000 to 24000\n"
                          "\t/P             Play only, no graphics interface (requires <filename>)\n"
                          "\t/?             Shows this help message\n"
                          "\t/D<device>     Sets device, <device> = 0 to 5\n"
                          "\t\t0 = PC Speaker mode A\n"
                          "\t\t1 = PC Speaker mode B\n"
                          "\t\t2 = Sound Blaster, direct\n"
                          "\t\t3 = LPT1, printer port 1\n"
                          "\t\t4 = LPT2, printer port 2\n"
                          "\t\t5 = Sound Blaster, DMA\n"
                          "\t/M<kbytes>     Sets sample memory in KB, <kbytes> = 64 to 97656\n";

// Builds the exact expected output: a blank line, the title, another blank line, the usage line,
// the options, a blank line, then the message and two newlines. For "Device error." the output
// ends "97656\n\nDevice error.\n\n".
std::string usage_with(const std::string &message)
{
    return std::string("\nSonivex Version 1.0\n\nUsage: sonivex [<filename>] [<options>]\n") + USAGE_BODY +
           "\n" + message + "\n\n";
}

struct Case {
    std::vector<std::string> args;
    const char *message;
    int exit_code = 1;  // the usage asked for is no error
};

// Accepted options are shown by /P without a file name: the run gets as far
// as asking for one.
const Case cases[] = {
    {{"/R999"}, "Sample rate error."},
    {{"/R65536"}, "Sample rate error."},
    {{"/R"}, "Sample rate error."},
    {{"/Rabc"}, "Sample rate error."},
    {{"-r999"}, "Sample rate error."},
    {{"/R1000", "/P"}, "Missing Filename."},
    {{"/R65535", "/P"}, "Missing Filename."},
    {{"-r8000", "/P"}, "Missing Filename."},
    {{"/R 8000", "/P"}, "Missing Filename."},
    {{"/B4999"}, "Base rate error."},
    {{"/B24001"}, "Base rate error."},
    {{"/B5000", "/P"}, "Missing Filename."},
    {{"/b24000", "/P"}, "Missing Filename."},
    {{"/D6"}, "Device error."},
    {{"/D-1"}, "Device error."},
    {{"/D", "/P"}, "Missing Filename."},
    {{"-d5", "/P"}, "Missing Filename."},
    {{"/M63"}, "Memory size error."},
    {{"/M97657"}, "Memory size error."},
    {{"/M"}, "Memory size error."},
    {{"/M64", "/P"}, "Missing Filename."},
    {{"-m97656", "/P"}, "Missing Filename."},
    {{"/x"}, "Unknown option \"x\""},
    {{"/X"}, "Unknown option \"X\""},
    {{"-?"}, "Refer to documentation for more help.", 0},
    {{"/?", "/x"}, "Refer to documentation for more help.", 0},
    {{"--help"}, "Refer to documentation for more help.", 0},
    {{"-h", "/x"}, "Refer to documentation for more help.", 0},
    {{"--helpx"}, "Unknown option \"-\""},
    {{"/x", "/?"}, "Unknown option \"x\""},
    {{"/R999", "/D9"}, "Sample rate error."},
    {{"/P"}, "Missing Filename."},
    {{"/Pxyz"}, "Missing Filename."},
    {{"/p"}, "Missing Filename."},
    {{"a.voc", "b.voc"}, "Filename: a.voc\nUnknown parameter \"b.voc\""},
    {{"/R8000", "a.voc", "/B9000", "b.voc"}, "Filename: a.voc\nUnknown parameter \"b.voc\""},
    {{"/", "-"}, "Filename: /\nUnknown parameter \"-\""},
    {{"-dir/x.voc", "-d\\x.voc"}, "Filename: -dir/x.voc\nUnknown parameter \"-d\\x.voc\""},
};

// All cases share one temporary working directory. Each run must finish without timing out, give
// its exit code, print exactly the usage text with its message, and write nothing on the error
// stream.
TEST(CommandLine, EachMessageWithTheUsageTextAndItsExitCode)
{
    std::string dir = make_temp_dir();
    for (const Case &c : cases) {
        std::string shown;
        // Joins the arguments with a trailing blank for the failure trace, so {"/R999", "/D9"}
        // shows as "/R999 /D9 ".
        for (const std::string &a : c.args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        RunResult r = run_sonivex(c.args, dir);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.out, usage_with(c.message));
        EXPECT_EQ(r.err, "") << "nothing opened a sound device";
    }
    // Removed only after the loop, which holds only EXPECT checks, so a failing case still lets
    // cleanup run.
    std::filesystem::remove_all(dir);
}

// The title alone, with no leading blank line and no usage text, and exit code 0. Nothing is read,
// so the current directory serves as the working directory.
TEST(CommandLine, VersionIsTheTitleLine)
{
    RunResult r = run_sonivex({"--version"}, ".");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Sonivex Version 1.0\n");
    EXPECT_EQ(r.err, "");
}

// Even with /P following it, a lone "/" reaches the file open. The result is the open error and
// exit code 1 in place of the usage text.
TEST(CommandLine, LoneSlashIsAFileName)
{
    std::string dir = make_temp_dir();
    // "/" names the root directory, which is no sound file.
    RunResult r = run_sonivex({"/", "/P"}, dir);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, " File open error.\n");
    std::filesystem::remove_all(dir);
}

TEST(CommandLine, AbsoluteLinuxPathIsAFileNameNotASwitch)
{
    std::string dir = make_temp_dir();
    // A small file of 100 bytes, each 128, for the run to play.
    write_file(dir + "/a.raw", std::vector<uint8_t>(100, 128));
    // The full path begins with "/" yet follows /P as the file name, and /D3 is accepted. The
    // whole output is one newline.
    RunResult r = run_sonivex({"/P", dir + "/a.raw", "/D3"}, dir);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "\n") << "played quietly, no usage text";
    // Only the output is checked here: a missing file gives the open error, not the usage text.
    r = run_sonivex({"/P", dir + "/missing.raw"}, dir);
    EXPECT_EQ(r.out, " File open error.\n");
    std::filesystem::remove_all(dir);
}

TEST(CommandLine, ValuesOutsideTheRangesNeverReachThePlayer)
{
    std::string dir = make_temp_dir();
    write_file(dir + "/a.raw", std::vector<uint8_t>(100, 128));
    // An accepted /R and /D on a real file: the run plays and ends quietly.
    RunResult ok = run_sonivex({"a.raw", "/P", "/R22000", "/D0"}, dir);
    EXPECT_EQ(ok.exit_code, 0);
    EXPECT_EQ(ok.out, "\n");
    // A real file does not stop the range check: /D6 still yields the usage text with the device
    // message.
    RunResult bad = run_sonivex({"a.raw", "/P", "/D6"}, dir);
    EXPECT_EQ(bad.out, usage_with("Device error."));
    std::filesystem::remove_all(dir);
}

}  // namespace
