// ulaw2snd: the curve's values, and the program end to end (output names,
// the unconverted first byte, progress, messages and exit codes).
#include "run_program.h"
#include "tools/ulaw2snd/ulaw_convert.h"
#include "tools/ulaw2snd/ulaw_curve.h"

#include <gtest/gtest.h>

namespace {

// Code and expected sample pairs, including both ends of each half and silence at 0x7F and 0xFF.
TEST(UlawCurve, GivesTheProgramsOwnValues)
{
    const std::pair<int, int> cases[] = {
        {0xFF, 127}, {0x7F, 127}, {0x00, 4},   {0x80, 251}, {0xEF, 128}, {0xDF, 129},
        {0xCF, 131}, {0xBF, 135}, {0xAF, 143}, {0x9F, 159}, {0x8F, 191}, {0x6F, 127},
        {0x40, 120}, {0x10, 66},  {0x0F, 64},  {0xC0, 134},
    };
    for (auto [code, sample] : cases)
        EXPECT_EQ(ulaw_to_sample(static_cast<uint8_t>(code)), sample) << std::hex << code;
}

TEST(UlawCurve, NeverFallsAsTheLevelRises)
{
    // From 0x00 at 4 the samples rise to 127 at 0x7F.
    for (int code = 0; code < 0x7F; ++code)
        EXPECT_LE(ulaw_to_sample(code), ulaw_to_sample(code + 1)) << code;  // below silence
    // From 0x80 at 251 the samples fall back to 127 at 0xFF.
    for (int code = 0x80; code < 0xFF; ++code)
        EXPECT_GE(ulaw_to_sample(code), ulaw_to_sample(code + 1)) << code;  // above silence
}

TEST(UlawOutputName, AddsSndAndTakesTheSourceNameForADirectory)
{
    // A name without an extension gets .snd, and one with an extension is kept. The dot in "dir.d"
    // does not count as an extension. A directory, given with or without a trailing slash or as
    // ".", takes the source's base name SOUND with .snd.
    const std::pair<const char *, const char *> cases[] = {
        {"OUT", "OUT.snd"},          {"OUT.RAW", "OUT.RAW"},     {"dir.d/out", "dir.d/out.snd"},
        {"/tmp/", "/tmp/SOUND.snd"}, {"/tmp", "/tmp/SOUND.snd"}, {".", "./SOUND.snd"},
    };
    for (auto [arg, name] : cases)
        EXPECT_EQ(ulaw_output_name(arg, "in/SOUND.UL"), name) << arg;
}

TEST(UlawConvert, StreamsAcrossBlocksWithAProgressLineEvery2048Bytes)
{
    std::string source(200000, '\0');
    // Adding i / 256 shifts the pattern at every 256 bytes, so all code values occur in changing
    // order.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<char>(i * 13 + i / 256);
    FILE *in = tmpfile();
    FILE *out = tmpfile();
    FILE *progress = tmpfile();
    fwrite(source.data(), 1, source.size(), in);
    rewind(in);
    std::vector<uint8_t> codes(ULAW_BLOCK), samples(ULAW_BLOCK);
    // 400000 is the total the percentage is taken from, twice the real size, so the line stops at
    // 49%. The last line comes at 198656 bytes, and 198656 × 100 / 400000 is 49.66, cut to 49.
    // There are 200000 / 2048 = 97 lines.
    ASSERT_EQ(ulaw_convert(fileno(in), fileno(out), 400000, codes.data(), samples.data(), progress),
              CONVERT_DONE);
    std::string converted(source.size(), '\0');
    rewind(out);
    // Asking for one byte more shows the output holds nothing past the converted bytes.
    ASSERT_EQ(fread(converted.data(), 1, converted.size() + 1, out), source.size());
    for (size_t i = 0; i < source.size(); ++i)
        ASSERT_EQ(static_cast<uint8_t>(converted[i]), ulaw_to_sample(static_cast<uint8_t>(source[i]))) << i;
    std::string lines(4000, '\0');
    rewind(progress);
    lines.resize(fread(lines.data(), 1, lines.size(), progress));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\r'), 200000 / 2048);
    EXPECT_TRUE(lines.starts_with("Working:   0%\rWorking:   1%\r"));  // 2048 and 4096 of 400000
    EXPECT_TRUE(lines.ends_with("Working:  49%\r"));
    fclose(in);
    fclose(out);
    fclose(progress);
}

const char BANNER[] = "\nULAW2SND  u-law to 8-bit sound converter  Version 1.00\n(c) Sonivex developers\n";

class Ulaw2snd : public ToolDir {};

TEST_F(Ulaw2snd, NeedsExactlyTwoArguments)
{
    ProgramRun r = run_tool(dir, "ulaw2snd", {"one"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, std::string(BANNER) + "Usage: ulaw2snd <ULAW filename> <output filename[.snd]>\n\n");
}

TEST_F(Ulaw2snd, ConvertsEveryByteButTheFirst)
{
    // The leading 0x01 is not converted, so the output has 10000 bytes, each from source[i + 1].
    std::string source = "\x01";
    for (int i = 0; i < 10000; ++i)
        source += static_cast<char>(i * 7);
    write_file("SOUND.UL", source);
    std::filesystem::create_directories(dir + "/sub");
    // With "sub/" as the output, the name comes from the source: sub/SOUND.snd.
    ProgramRun r = run_tool(dir, "ulaw2snd", {"SOUND.UL", "sub/"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.output.starts_with(std::string(BANNER) + "Creating sub/SOUND.snd\nWorking:"));
    // The spaces after "Finished." cover the progress text the carriage return went back over.
    EXPECT_TRUE(r.output.ends_with("\rFinished.      \n"));
    std::string out = read_file("sub/SOUND.snd");
    ASSERT_EQ(out.size(), 10000u);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(static_cast<uint8_t>(out[i]), ulaw_to_sample(static_cast<uint8_t>(source[i + 1]))) << i;
}

TEST_F(Ulaw2snd, TakesDosFormsOfPaths)
{
    std::filesystem::create_directories(dir + "/sub");
    write_file("sub/SOUND.UL", "\x01\xFF\x10");
    // The same conversion is given once by absolute paths in DOS form and once by relative paths
    // with backslashes. The second case finds sub/X.snd made by the first, and "y" answers the
    // overwrite question.
    const std::vector<std::string> cases[] = {
        {dos_form(path("sub/SOUND.UL")), dos_form(path("sub/X"))},
        {"sub\\SOUND.UL", "sub\\X"},
    };
    for (const auto &args : cases) {
        ProgramRun r = run_tool(dir, "ulaw2snd", args, "y\n");
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(read_file("sub/X.snd"),
                  (std::string{char(ulaw_to_sample(0xFF)), char(ulaw_to_sample(0x10))}));
        // Only "sub" may appear at the top level, so no file named with a backslash is created.
        EXPECT_EQ(listing(), std::vector<std::string>{"sub"});
    }
}

TEST_F(Ulaw2snd, ThroughASymbolicLinkReplacesTheFileItNames)
{
    std::filesystem::create_directories(dir + "/real");
    write_file("real/target.snd", "old");
    // The link is relative to the directory it sits in.
    std::filesystem::create_symlink("real/target.snd", path("link.snd"));
    write_file("in", "\x01\xFF");
    ProgramRun r = run_tool(dir, "ulaw2snd", {"in", "link.snd"}, "y\n");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(std::filesystem::is_symlink(path("link.snd")));
    EXPECT_EQ(read_file("real/target.snd"), std::string(1, char(ulaw_to_sample(0xFF))));
    // The link stays a link, its target gets the new bytes, and no temporary is left.
    EXPECT_EQ(listing(), (std::vector<std::string>{"in", "link.snd", "real"}));
}

TEST_F(Ulaw2snd, AOneByteSourceGivesAnEmptyOutput)
{
    // With only the unconverted byte there is no progress line, but the empty output is still
    // created.
    write_file("in", "\x42");
    ProgramRun r = run_tool(dir, "ulaw2snd", {"in", "out"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, std::string(BANNER) + "Creating out.snd\nFinished.      \n");
    EXPECT_TRUE(exists("out.snd"));
    EXPECT_EQ(read_file("out.snd"), "");
}

TEST_F(Ulaw2snd, PrintsProgressEvery2048Bytes)
{
    // 4097 bytes give 4096 samples. The percentage uses the whole size: 2048 × 100 / 4097 is
    // 49.98, shown as 49, and 4096 × 100 / 4097 shows as 99. Code 0xFF gives 0x7F.
    write_file("in", std::string(4097, '\xFF'));
    ProgramRun r = run_tool(dir, "ulaw2snd", {"in", "out.raw"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output,
              std::string(BANNER) + "Creating out.raw\nWorking:  49%\rWorking:  99%\rFinished.      \n");
    EXPECT_EQ(read_file("out.raw"), std::string(4096, '\x7F'));
}

TEST_F(Ulaw2snd, FailuresGiveTheirMessageAndCodeAndLeaveNoOutput)
{
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    // A source that cannot be opened exits with 3, an empty source (no first byte) with 6, and an
    // output in a directory that does not exist with 4.
    const Case cases[] = {
        {{"nosuch", "out"}, 3, "Cannot open source file nosuch.\n"},
        {{"empty", "out"}, 6, "Creating out.snd\nSource file read error.\n"},
        {{"full", "nodir/out"}, 4, "Creating nodir/out.snd\nCannot create output file nodir/out.snd.\n"},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh directory, so the listing shows that the failed run left
        // nothing.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        write_file("empty", "");
        write_file("full", "ab");
        ProgramRun r = run_tool(dir, "ulaw2snd", c.args);
        EXPECT_EQ(r.exit_code, c.code);
        EXPECT_EQ(r.output, BANNER + c.message);
        EXPECT_EQ(listing(), (std::vector<std::string>{"empty", "full"}));
    }
}

TEST_F(Ulaw2snd, AsksBeforeOverwritingAndKeepsTheOldFileOnError)
{
    write_file("in", "ab");
    write_file("empty", "");
    write_file("out.snd", "old");
    ProgramRun r = run_tool(dir, "ulaw2snd", {"in", "out"}, "N\n");
    // Declining exits with 7, and the answer is echoed after the question.
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_TRUE(r.output.ends_with("\nFile out.snd already exists, overwrite ? [y/n]: N\n")) << r.output;
    // The read error comes after the overwrite question, yet the old file keeps its bytes.
    r = run_tool(dir, "ulaw2snd", {"empty", "out"}, "y\n");
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(read_file("out.snd"), "old");
    r = run_tool(dir, "ulaw2snd", {"in", "out"}, "y\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file("out.snd"), std::string(1, static_cast<char>(ulaw_to_sample('b'))));
    EXPECT_EQ(listing(), (std::vector<std::string>{"empty", "in", "out.snd"}));
}

TEST_F(Ulaw2snd, ReportsAFullDisk)
{
    write_file("in", std::string(20000, '\x10'));
    // out.snd links to /dev/full, where every write fails with no space left. The 20000-byte
    // source makes the run write.
    std::filesystem::create_symlink("/dev/full", path("out.snd"));
    ProgramRun r = run_tool(dir, "ulaw2snd", {"in", "out"}, "y\n");
    // A failed write exits with code 8.
    EXPECT_EQ(r.exit_code, 8);
    EXPECT_TRUE(r.output.ends_with("\nWrite error or disk full\n")) << r.output;
}

}  // namespace
