// unkombu: the code tables, the decoder on in-memory files, and the program
// end to end (names, messages, exit codes, overwrite question).
#include "kombu_fixture.h"
#include "run_program.h"
#include "tools/unkombu/kombu_format.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Builds a byte string from small integers, casting each value to char so that 128 to 255 become
// high bytes; for example, bytes({128, 0b100}) is the two bytes 0x80 0x04.
std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// Checks decode_delta against a table: mode 1 maps code 0 to +8 and code 1 to -8, and mode 4 maps
// both 0 and 8 to no change.
TEST(KombuDecodeDelta, EveryModeMapsCodesToItsDifferences)
{
    struct Case {
        int mode;
        unsigned code;
        int delta;
    };
    const Case cases[] =
        {
            {1, 0, 8},    {1, 1, -8},     {2, 0, 2},      {2, 1, 16},   {2, 2, -2},  {2, 3, -16},
            {3, 1, 3},    {3, 3, 27},     {3, 6, -9},     {3, 7, -27},  {4, 0, 0},   {4, 8, 0},
            {4, 3, 4},    {4, 7, 48},     {4, 11, -4},    {4, 15, -48}, {5, 15, 30}, {5, 16, -32},
            {5, 31, -2},  {6, 31, 62},    {6, 32, -64},   {6, 63, -2},  {7, 63, 63}, {7, 64, -64},
            {7, 127, -1}, {1, 0xFFFE, 8}, {3, 0xFFF9, 3},  // only the low mode bits count
        };
    for (const Case &c : cases)
        EXPECT_EQ(decode_delta(c.code, c.mode), c.delta) << "mode " << c.mode << " code " << c.code;
}

TEST(KombuHeader, ReadsCountModeAndNameBehindTheMagic)
{
    // The negative mode and a count made of four different bytes catch a wrong sign or a wrong
    // byte order, and the name fills all 14 bytes yet must still come out as a terminated string.
    std::string raw = kombu_header(-3, 0x12345678, "ABCDEFGHIJKLMN");  // a name filling all 14 bytes
    KombuHeader h;
    ASSERT_TRUE(kombu_read_header(reinterpret_cast<const uint8_t *>(raw.data()), &h));
    EXPECT_EQ(h.count, 0x12345678u);
    EXPECT_EQ(h.mode, -3);
    EXPECT_STREQ(h.name, "ABCDEFGHIJKLMN");
    // Overwriting byte 6 of the header must make kombu_read_header reject it.
    raw[6] = 'X';
    EXPECT_FALSE(kombu_read_header(reinterpret_cast<const uint8_t *>(raw.data()), &h));
}

TEST(KombuUnpack, DecodesClampsAndStopsAtTheCount)
{
    struct Case {
        const char *what;
        int mode;
        uint32_t count;
        std::string data;
        std::string expected;
    };
    // Each data string begins with the first sample, and the codes follow least significant bit
    // first. For example, mode 1 with 0b100 gives codes 0, 0 and 1, which are +8, +8 and -8, so
    // 128 becomes 136, 144, 136. In mode 5, bytes 0xF0 0x01 give a low five bits of 16 (-32, so
    // 100 becomes 68), then five bits of 15 (+30, so 68 becomes 98).
    const Case cases[] = {
        {"mode 1 steps of 8", 1, 3, bytes({128, 0b100}), bytes({128, 136, 144, 136})},
        {"mode 3 -9 limited to 0", 3, 1, bytes({0, 6}), bytes({0, 0})},
        {"mode 4 both zero codes", 4, 2, bytes({100, 0x08}), bytes({100, 100, 100})},
        {"mode 5 -32 then +30", 5, 2, bytes({100, (16 | 15 << 5) & 0xFF, 15 >> 3}), bytes({100, 68, 98})},
        {"mode 7 -64 then +63", 7, 2, bytes({100, (64 | 63 << 7) & 0xFF, 63 >> 1}), bytes({100, 36, 99})},
        {"mode 2 +16 limited to 255", 2, 1, bytes({250, 1}), bytes({250, 255})},
        {"least significant bit first", 3, 3, bytes({100, 0xD1, 0x01}), bytes({100, 103, 112, 85})},
        {"count 0 keeps the first sample only", 1, 0, bytes({7, 0xFF}), bytes({7})},
        {"codes past the count are ignored", 1, 2, bytes({50, 0x00}), bytes({50, 58, 66})},
        // One byte of mode 3 starts three codes; the third reads a zero bit past the data.
        {"short data gives fewer samples", 3, 10, bytes({100, 0xFF}), bytes({100, 73, 46, 73})},
        {"mode 0 reads no code data", 0, 5, bytes({9, 1, 2, 3}), bytes({9})},
        {"mode 8 without code data finishes", 8, 5, bytes({9}), bytes({9})},
    };
    // In the least-significant-bit-first case, 0xD1 0x01 splits into codes 1, 2 and 7, the last
    // taking bit 8 from the second byte; these are +3, +9 and -27, so 100 becomes 103, 112, 85.
    for (const Case &c : cases) {
        Unpacked u = unpack_in_memory(kombu_header(c.mode, c.count) + c.data);
        EXPECT_EQ(u.status, UNPACK_DONE) << c.what;
        EXPECT_EQ(u.output, c.expected) << c.what;
        // produced counts decoded samples only, one fewer than the output bytes, since the first
        // sample is copied as it is.
        EXPECT_EQ(u.produced, c.expected.size() - 1) << c.what;
    }
}

// When code data is present, mode 8 gives UNPACK_MODE_UNKNOWN and no output at all, not even the
// first sample, while the last table case above shows the same mode finishing when there is no
// code to decode.
TEST(KombuUnpack, RefusesToDecodeModeEightAndWritesNothing)
{
    Unpacked u = unpack_in_memory(kombu_header(8, 5) + bytes({9, 1, 2}));
    EXPECT_EQ(u.status, UNPACK_MODE_UNKNOWN);
    EXPECT_EQ(u.output, "");
}

TEST(KombuUnpack, ReportsAMissingFirstSample)
{
    // A header with nothing after it lacks even the first sample, which has its own status rather
    // than counting as an empty success.
    EXPECT_EQ(unpack_in_memory(kombu_header(3, 5)).status, UNPACK_NO_FIRST_SAMPLE);
}

TEST(KombuUnpack, TheSecondChunkStartsAtItsOwnFirstBit)
{
    // Mode 3: 16000 codes fill 6000 bytes; code 16001 is bits 0-2 of byte 6001.
    std::string data = bytes({0}) + std::string(6000, '\0') + bytes({0x05});
    // 6000 zero bytes hold exactly 16000 three-bit codes, so no bits are left over there, and code
    // 16001 lies wholly in the last byte, 0x05.
    Unpacked u = unpack_in_memory(kombu_header(3, 16001) + data);
    ASSERT_EQ(u.output.size(), 16002u);
    // Mode 3 code 0 adds 1, so starting from 0 the samples reach 255 long before index 16000 and
    // stay clamped there.
    EXPECT_EQ(static_cast<uint8_t>(u.output[16000]), 255);  // +1 per code, limited
    EXPECT_EQ(static_cast<uint8_t>(u.output[16001]), 252);  // code 5: -3
}

// Codes of every mode decoded across chunk ends must give what the code
// table gives sample by sample: random codes, which keep hitting the limits,
// and a swing of small steps up and down that mostly stays inside them, with
// runs of full-scale steps into the limits now and then.
TEST(KombuUnpack, EveryModeAcrossChunksMatchesItsCodes)
{
    // A fixed seed and a linear congruential step give the same codes on every run, and the shift
    // by 16 keeps the higher bits of each step.
    uint32_t seed = 12345;
    auto random = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
    for (int mode = 1; mode <= 7; ++mode) {
        // Codes of this mode lie in 0..mask, for example 0..7 in mode 3.
        const unsigned mask = (1u << mode) - 1;
        // The codes of the smallest and the largest rise and fall.
        unsigned up = 0, down = 0, big_up = 0, big_down = 0;
        // Scans every code for the smallest positive delta (up), the negative delta nearest zero
        // (down) and the two extreme deltas; up and down start at code 0 and are replaced by the
        // first code of the right sign.
        for (unsigned c = 0; c <= mask; ++c) {
            int d = decode_delta(c, mode);
            if (d > 0 && (decode_delta(up, mode) <= 0 || d < decode_delta(up, mode)))
                up = c;
            if (d < 0 && (decode_delta(down, mode) >= 0 || d > decode_delta(down, mode)))
                down = c;
            if (d > decode_delta(big_up, mode))
                big_up = c;
            if (d < decode_delta(big_down, mode))
                big_down = c;
        }
        std::vector<unsigned> noise(40000), swing(40000);
        for (unsigned &c : noise)
            c = random() & mask;
        for (size_t k = 0; k < swing.size(); ++k) {
            // In each run of 997 codes the first 12 form a burst, and bursts go up in the first
            // half of each 1994 and down in the second. All other codes go three up then three
            // down (k = 0..2 up, 3..5 down), with about one in 50 swapped for a random code.
            bool burst = k % 997 < 12;  // full-scale codes into a limit
            swing[k] = burst ? (k % 1994 < 997 ? big_up : big_down) : (k / 3 % 2 ? down : up);
            if (!burst && random() % 50 == 0)
                swing[k] = random() & mask;
        }
        for (const std::vector<unsigned> *codes : {&noise, &swing}) {
            // The expected output is the first sample, 128, followed by the running sum of the
            // table's deltas, clamped to 0..255 after each code.
            std::string expected(1, '\x80');
            int running = 128;
            for (unsigned c : *codes) {
                running = std::clamp(running + decode_delta(c, mode), 0, 255);
                expected += static_cast<char>(running);
            }
            Unpacked u = unpack_in_memory(kombu_header(mode, 40000) + "\x80" + pack_codes(mode, *codes));
            EXPECT_EQ(u.status, UNPACK_DONE);
            // Compared as a bool so that a failure reports the mode and the pattern instead of
            // printing two strings of 40001 bytes.
            EXPECT_TRUE(u.output == expected) << "mode " << mode << (codes == &noise ? " noise" : " swing");
        }
    }
}

TEST(KombuUnpack, ProgressLinesReadAsPrintfWritesThemPastSevenDigits)
{
    // The 8-digit count makes the last Bytes fields overflow the seven-digit width of %7ld, so the
    // lines must match snprintf's output there as well.
    const uint32_t count = 2048 * 4884;  // 10002432 samples
    char *text = nullptr;
    size_t size = 0;
    // open_memstream gathers the progress text in memory, and text and size only become valid
    // after the fclose below.
    FILE *progress = open_memstream(&text, &size);
    // count/8 zero bytes hold count one-bit codes of mode 1.
    Unpacked u = unpack_in_memory(kombu_header(1, count) + "\x80" + std::string(count / 8, '\0'), progress);
    fclose(progress);
    std::string printed(text, size);
    free(text);
    EXPECT_EQ(u.produced, count);
    std::string expected;
    for (uint32_t n = 2048; n <= count; n += 2048) {
        char line[64];
        // The percentage is truncated: the first line, n = 2048, gives 204800 / 10002432 = 0, and
        // the last gives 100 with 10002432 printed in eight characters.
        snprintf(line, sizeof line, "Working: %3d%%  Bytes: %7ld\r",
                 static_cast<int>(uint64_t{n} * 100 / count), long{n});
        expected += line;
    }
    EXPECT_TRUE(printed == expected) << printed.substr(printed.size() - 100);
}

// Printed first by every run, before any usage line, message or result.
const char BANNER[] = "\nUNKOMBU  KOMBU packed sound unpacker  Version 1.00  (c) Sonivex developers\n";

class Unkombu : public ToolDir {
protected:
    void write_packed(const std::string &name, int mode = 1, const std::string &stored = "SOUND.RAW")
    {
        // With the default mode 1, these three codes after first sample 128 unpack to 128, 136,
        // 144, 136, the content that most tests below expect.
        write_file(name, kombu_header(mode, 3, stored) + bytes({128, 0b100}));
    }
};

TEST_F(Unkombu, NeedsOneOrTwoArguments)
{
    // Both no arguments and three arguments give exit code 1 and the usage line.
    for (const std::vector<std::string> &args : {std::vector<std::string>{}, {"a", "b", "c"}}) {
        ProgramRun r = run_tool(dir, "unkombu", args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.output, std::string(BANNER) + "Usage: unkombu <packed filename> [<output filename>]\n");
    }
}

TEST_F(Unkombu, UnpacksToTheStoredNameAndReportsTheCount)
{
    write_packed("sound.sip");
    // Given without an extension, the name is looked for as sound.sip, and the output takes the
    // name stored in the header.
    ProgramRun r = run_tool(dir, "unkombu", {"sound"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, std::string(BANNER) + "\nUnpacking SOUND.RAW\nFinished.      Bytes:       3\n");
    EXPECT_EQ(read_file("SOUND.RAW"), bytes({128, 136, 144, 136}));
    EXPECT_EQ(listing(), (std::vector<std::string>{"SOUND.RAW", "sound.sip"}));
}

TEST_F(Unkombu, ChoosesPackedAndOutputNames)
{
    struct Case {
        std::string packed;
        std::vector<std::string> args;
        std::string written;
    };
    // A name with an extension is opened as given, and an output that names a directory, with or
    // without a trailing slash, receives the stored name inside it; any other output is taken as
    // the file name itself.
    const Case cases[] = {
        {"sound.xyz", {"sound.xyz", "out"}, "out"},
        {"SOUND.SIP", {"SOUND"}, "SOUND.RAW"},  // a DOS name in capitals
        {"sound.sip", {"./sound", "sub/"}, "sub/SOUND.RAW"},
        {"sound.sip", {"sound", "sub"}, "sub/SOUND.RAW"},  // an existing directory
        {"sound.sip", {"sound", "sub/x.raw"}, "sub/x.raw"},
    };
    for (const Case &c : cases) {
        // Each case starts from an empty directory holding only sub, so output left by an earlier
        // case cannot bring up the overwrite question.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir + "/sub");
        write_packed(c.packed);
        ProgramRun r = run_tool(dir, "unkombu", c.args);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(read_file(c.written), bytes({128, 136, 144, 136})) << c.written;
    }
}

TEST_F(Unkombu, TakesDosFormsOfPaths)
{
    std::filesystem::create_directories(dir + "/sub");
    write_packed("sub/SOUND.SIP");
    // The second run finds the sub/X.RAW written by the first, so the input answers its overwrite
    // question with y.
    const std::vector<std::string> cases[] = {
        {dos_form(path("sub/SOUND")), dos_form(path("sub/X.RAW"))},
        {"sub\\SOUND.SIP", "sub\\X.RAW"},
    };
    for (const auto &args : cases) {
        ProgramRun r = run_tool(dir, "unkombu", args, "y\n");
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(read_file("sub/X.RAW"), bytes({128, 136, 144, 136}));
        // Only sub remains at the top level, so no backslash was kept as a literal character of a
        // file name.
        EXPECT_EQ(listing(), std::vector<std::string>{"sub"});
    }
}

TEST_F(Unkombu, ThroughASymbolicLinkReplacesTheFileItNames)
{
    std::filesystem::create_directories(dir + "/real");
    write_file("real/target.raw", "old");
    std::filesystem::create_symlink("real/target.raw", path("link.raw"));
    write_packed("p.sip");
    // link.raw already exists as a link to a file, so the overwrite question is answered y.
    ProgramRun r = run_tool(dir, "unkombu", {"p.sip", "link.raw"}, "y\n");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(std::filesystem::is_symlink(path("link.raw")));
    EXPECT_EQ(read_file("real/target.raw"), bytes({128, 136, 144, 136}));
    // The link stays a link, and no temporary file is left beside it.
    EXPECT_EQ(listing(), (std::vector<std::string>{"link.raw", "p.sip", "real"}));
}

TEST_F(Unkombu, KeepsAStoredPathInTheCurrentDirectory)
{
    std::filesystem::create_directories(dir + "/work");
    write_packed("work/evil.sip", 1, "../escaped");
    ProgramRun r = run_tool(dir + "/work", "unkombu", {"evil"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // The stored ../escaped lands in work, the directory the tool runs in, and not one level above
    // it.
    EXPECT_TRUE(exists("work/escaped"));
    EXPECT_FALSE(exists("escaped"));
}

// A stored name is only text from the file: its control characters reach
// neither the terminal nor the file name.
TEST_F(Unkombu, ControlCharactersOfAStoredNameAreEscapedAndNotWritten)
{
    // The bytes 0x1b, 0x07 and 0x9b count as control characters: the message shows each as a \x
    // escape, and the written name has _ in place of each.
    write_packed("evil.sip", 1, "A\x1b]2;X\x07\x9b.RAW");
    ProgramRun r = run_tool(dir, "unkombu", {"evil"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output,
              std::string(BANNER) +
                  "\nStored name A\\x1b]2;X\\x07\\x9b.RAW holds control characters: each is written as _.\n"
                  "\nUnpacking A_]2;X__.RAW\nFinished.      Bytes:       3\n");
    EXPECT_EQ(read_file("A_]2;X__.RAW"), bytes({128, 136, 144, 136}));
    EXPECT_EQ(listing(), (std::vector<std::string>{"A_]2;X__.RAW", "evil.sip"}));
}

TEST_F(Unkombu, FailuresGiveTheirMessageAndCodeAndLeaveNoOutput)
{
    struct Case {
        std::string file;
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    // The exit codes are: 3 for a missing packed file (looked for with .sip added); 6 for a header
    // cut one byte short (before Unpacking is printed) and for a full header with no first sample
    // (after it); 11 for a wrong magic; 12 for modes 9 and -1; 4 for an output in a missing
    // directory, an empty stored name, or a stored name ending in / with a directory as the
    // output.
    const Case cases[] = {
        {"", {"nosuch"}, 3, "Cannot open packed file nosuch.sip.\n"},
        {kombu_header(1, 3).substr(0, 31), {"p.sip"}, 6, "Read error on packed file\n"},
        {kombu_header(1, 3), {"p.sip"}, 6, "\nUnpacking SOUND.RAW\nRead error on packed file\n"},
        {"KOMBU  x" + kombu_header(1, 3).substr(8) + "\x80",
         {"p.sip"},
         11,
         "File p.sip is not in KOMBU file format.\n"},
        {kombu_header(9, 3) + bytes({128, 0}), {"p.sip"}, 12, "Compression mode unknown.\n"},
        {kombu_header(-1, 3) + bytes({128, 0}), {"p.sip"}, 12, "Compression mode unknown.\n"},
        {kombu_header(1, 3) + bytes({128, 0}),
         {"p.sip", "nodir/out"},
         4,
         "\nUnpacking nodir/out\nCannot open output file nodir/out.\n"},
        {kombu_header(1, 3, "") + bytes({128, 0}),
         {"p.sip"},
         4,
         "File p.sip names no output file; give one after it: unkombu p.sip <output filename>\n"},
        {kombu_header(1, 3, "dir/") + bytes({128, 0}),
         {"p.sip", "."},
         4,
         "File p.sip names no output file; give one after it: unkombu p.sip <output filename>\n"},
    };
    for (const Case &c : cases) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // The first case needs no packed file at all.
        if (!c.file.empty())
            write_file("p.sip", c.file);
        ProgramRun r = run_tool(dir, "unkombu", c.args);
        EXPECT_EQ(r.exit_code, c.code) << c.message;
        EXPECT_EQ(r.output, BANNER + c.message);
        EXPECT_FALSE(exists("SOUND.RAW")) << c.message;
        // Only the packed file, or nothing, may remain: no output and no temporary file.
        EXPECT_EQ(listing().size(), c.file.empty() ? 0u : 1u) << c.message;
    }
}

TEST_F(Unkombu, AFailureKeepsTheFileItWasToReplace)
{
    // The existing SOUND.RAW gets its overwrite question answered y, yet the read failure must
    // leave the old content in place.
    write_file("p.sip", kombu_header(1, 3));  // no first sample
    write_file("SOUND.RAW", "old");
    ProgramRun r = run_tool(dir, "unkombu", {"p.sip"}, "y\n");
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(read_file("SOUND.RAW"), "old");
    EXPECT_EQ(listing().size(), 2u);
}

TEST_F(Unkombu, ModeEightLeavesAnEmptyOutputWhenACodeIsDecoded)
{
    // Mode 8 with a code to decode fails with 12 after the output has been opened, and the test
    // expects an empty SOUND.RAW to be left behind.
    write_file("p.sip", kombu_header(8, 3) + bytes({128, 0}));
    ProgramRun r = run_tool(dir, "unkombu", {"p.sip"});
    EXPECT_EQ(r.exit_code, 12);
    EXPECT_EQ(r.output, std::string(BANNER) + "\nUnpacking SOUND.RAW\nCompression mode unknown.\n");
    EXPECT_TRUE(exists("SOUND.RAW"));
    EXPECT_EQ(read_file("SOUND.RAW"), "");
}

TEST_F(Unkombu, AsksBeforeOverwriting)
{
    struct Case {
        std::string input;
        int code;
        std::string question;
        std::string content;
    };
    // The answers come through a pipe, so each one is the first character of a line. For x then
    // yes, x is echoed but is neither Y nor N, so the prompt repeats; yes then gives y, echoed as
    // typed, and the rest of its line is dropped. Empty input ends as no, with exit 7.
    const std::string q = "\nFile SOUND.RAW already exists, overwrite ? ";
    const Case cases[] = {
        {"n\n", 7, q + "[y/n]: n\n", "old"},
        {"", 7, q + "[y/n]: \n", "old"},  // end of input declines
        {"x\nyes\n", 0, q + "[y/n]: x\n[y/n]: y\n", bytes({128, 136, 144, 136})},
    };
    for (const Case &c : cases) {
        write_packed("sound.sip");
        write_file("SOUND.RAW", "old");
        ProgramRun r = run_tool(dir, "unkombu", {"sound"}, c.input);
        EXPECT_EQ(r.exit_code, c.code) << c.input;
        EXPECT_NE(r.output.find("\nUnpacking SOUND.RAW\n" + c.question), std::string::npos) << r.output;
        EXPECT_EQ(read_file("SOUND.RAW"), c.content);
    }
}

TEST_F(Unkombu, ReportsAFullDisk)
{
    write_packed("sound.sip");
    // Writes to /dev/full fail with ENOSPC, which the tool reports with exit code 8, and out
    // already exists as a link, hence the y.
    std::filesystem::create_symlink("/dev/full", path("out"));
    ProgramRun r = run_tool(dir, "unkombu", {"sound", "out"}, "y\n");
    EXPECT_EQ(r.exit_code, 8);
    EXPECT_NE(r.output.find("\nWrite error on output file or disk full\n"), std::string::npos) << r.output;
}

TEST_F(Unkombu, AKilledRunLeavesNoPartialOutput)
{
    // Fed through a pipe that stays open, the program waits for code data
    // with its output file begun.
    ASSERT_EQ(mkfifo(path("p.sip").c_str(), 0600), 0);
    // Opening the fifo read-write does not block and keeps a writer open, so the tool's reads
    // never see end of input; the header promises 100000 codes, but only the first sample follows
    // it.
    int feed = open(path("p.sip").c_str(), O_RDWR);
    std::string start = kombu_header(1, 100000) + "\x80";
    ASSERT_TRUE(write_all(feed, start.data(), start.size()));
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        // The child's standard input and output go to /dev/null, and since out does not exist yet,
        // no question is asked.
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        execl(SONIVEX_BIN_DIR "/unkombu", "unkombu", "p.sip", "out", static_cast<char *>(nullptr));
        _exit(127);
    }
    // The unfinished output is open but has no name in the directory.
    auto output_begun = [&] {
        std::error_code ignored;
        for (const auto &fd :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
            std::string target = std::filesystem::read_symlink(fd.path(), ignored).string();
            if (target.rfind(dir + "/", 0) == 0 && target != path("p.sip"))
                return true;
        }
        return false;
    };
    // Polls up to 500 times at 10 ms each, about five seconds in all.
    for (int wait = 0; wait < 500 && !output_begun(); ++wait)
        usleep(10000);
    EXPECT_TRUE(output_begun());
    EXPECT_EQ(listing(), std::vector<std::string>{"p.sip"});
    // SIGTERM ends the tool while it is blocked, and the checks below require that it died by the
    // signal and left no named output.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(feed);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(listing(), std::vector<std::string>{"p.sip"});
}

TEST_F(Unkombu, PrintsProgressEvery2048Samples)
{
    write_file("p.sip", kombu_header(1, 4096) + "\x80" + std::string(512, '\0'));
    ProgramRun r = run_tool(dir, "unkombu", {"p.sip", "out"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, std::string(BANNER) + "\nUnpacking out\n"
                                              "Working:  50%  Bytes:    2048\rWorking: 100%  Bytes:    4096\r"
                                              "Finished.      Bytes:    4096\n");
    // 4096 decoded samples plus the first sample.
    EXPECT_EQ(read_file("out").size(), 4097u);
}

}  // namespace
