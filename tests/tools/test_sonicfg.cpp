// sonicfg: answer parsing, the backward record search, and the dialogue end
// to end on a stand-in executable holding the record.
#include "run_program.h"
#include "tools/sonicfg/config_dialogue.h"
#include "record_search.h"
#include "tools/sonicfg/config_record.h"

#include <csignal>
#include <sys/stat.h>
#include <cstring>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

// parse_number_entry reports one of four results, and a value is expected only on ENTRY_VALUE.
// Every other case expects 0, which is the value it started with.
TEST(SonicfgEntries, NumbersAreDigitsWithinBounds)
{
    struct Case {
        const char *line;
        Entry entry;
        long value;
    };
    // "0008000" giving 8000 shows that leading zeros are accepted. " 5" and "5 " show that no
    // spaces are trimmed. 4999 and 24001 sit one past each end, so both bounds are inclusive. The
    // 18-digit line is out of bounds rather than invalid, so a number too large to hold still
    // counts as a range failure.
    const Case cases[] = {
        {"", ENTRY_KEEP, 0},
        {"8000", ENTRY_VALUE, 8000},
        {"0008000", ENTRY_VALUE, 8000},
        {"5000", ENTRY_VALUE, 5000},
        {"24000", ENTRY_VALUE, 24000},
        {"-5", ENTRY_INVALID, 0},
        {"5.0", ENTRY_INVALID, 0},
        {" 5", ENTRY_INVALID, 0},
        {"5 ", ENTRY_INVALID, 0},
        {"4999", ENTRY_OUT_OF_BOUNDS, 0},
        {"24001", ENTRY_OUT_OF_BOUNDS, 0},
        {"999999999999999999", ENTRY_OUT_OF_BOUNDS, 0},
    };
    for (const Case &c : cases) {
        long value = 0;
        EXPECT_EQ(parse_number_entry(c.line, 5000, 24000, &value), c.entry) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}

// ON and OFF are matched in any mix of case. Other words, digits and a trailing space are all
// invalid.
TEST(SonicfgEntries, OnOffInAnyCase)
{
    struct Case {
        const char *line;
        Entry entry;
        int value;
    };
    const Case cases[] = {
        {"", ENTRY_KEEP, 7},     {"ON", ENTRY_VALUE, 1},    {"On", ENTRY_VALUE, 1},
        {"on", ENTRY_VALUE, 1},  {"oFF", ENTRY_VALUE, 0},   {"yes", ENTRY_INVALID, 7},
        {"1", ENTRY_INVALID, 7}, {"on ", ENTRY_INVALID, 7},
    };
    for (const Case &c : cases) {
        // 7 is a value neither answer can give, so an expected 7 shows that the entry left it
        // untouched.
        int value = 7;
        EXPECT_EQ(parse_on_off_entry(c.line, &value), c.entry) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}

// This record holds the values DEFAULT_DIALOGUE shows: memory_limit 1048576 bytes appears as
// 1024K, port digit 2 as 220H, background 0 as Off, and scope and play bar 1 as On.
ConfigBlock default_record()
{
    // Zero-initialised, so the reserved fields and any padding have fixed bytes when the record is
    // compared byte by byte.
    ConfigBlock c{};
    memcpy(c.marker, CONFIG_MARKER, 16);
    c.base_rate = 16000;
    c.background_mode = 0;
    c.scope_at_start = 1;
    c.play_bar_on = 1;
    c.memory_limit = 1048576;
    c.reserved_32 = 2048;
    c.graph_colour = 2;
    c.sb_port_digit = 2;
    c.reserved_38 = 7;
    c.output_device = 0;
    c.max_record_rate = 12500;
    return c;
}

// These are the struct's bytes as laid out in memory, which is the form the tests put into and
// read back from the files.
std::string record_bytes(const ConfigBlock &c)
{
    return std::string(reinterpret_cast<const char *>(&c), sizeof c);
}

std::string with_markers(size_t size, std::initializer_list<size_t> offsets)
{
    std::string file(size, 'D');  // every byte a first-byte match, so each position is compared in full
    for (size_t at : offsets)
        file.replace(at, CONFIG_MARKER_LENGTH, CONFIG_MARKER);
    return file;
}

// The comment's starts step back by 1008 from 3976, which lies 1024 bytes before the end, and the
// last start is clamped to 0. Each start is tested together with its neighbours. 4984 is the last
// position at which the marker still fits before the end of the 5000 bytes.
TEST(SonicfgSearch, FindsTheMarkerAtEveryPositionOfTheWindows)
{
    // 5000 bytes: windows start at 3976, 2968, 1960, 952 and 0.
    for (size_t at : {0, 1, 951, 952, 953, 1960, 2967, 2968, 2969, 3975, 3976, 3977, 4984})
        EXPECT_EQ(search_bytes(with_markers(5000, {at})), static_cast<long>(at)) << at;
    // 284 is also the last position where the marker fits, here in a 300-byte file.
    EXPECT_EQ(search_bytes(with_markers(300, {284})), 284);  // a file smaller than one window
    EXPECT_EQ(search_bytes(CONFIG_MARKER), 0);
}

TEST(SonicfgSearch, TakesTheLastWindowHoldingAMarkerAndItsFirstMarker)
{
    // The markers lie in different windows, and the window nearer the end is searched first, so
    // 4000 wins over 100.
    EXPECT_EQ(search_bytes(with_markers(5000, {100, 4000})), 4000);
    // Both markers lie in the same window, and the first of them in it is returned.
    EXPECT_EQ(search_bytes(with_markers(5000, {4000, 4100})), 4000);
    // 3970 lies only in the second window; 3980 in the first, which is searched first.
    EXPECT_EQ(search_bytes(with_markers(5000, {3970, 3980})), 3980);
}

TEST(SonicfgSearch, FailsWithoutAWholeMarker)
{
    // The search returns -1 when no whole marker is present: on an empty file, on a near miss
    // alone or at the end, and on a file of bytes that each begin a comparison that fails.
    EXPECT_EQ(search_bytes(""), -1);
    EXPECT_EQ(search_bytes("Data.Config.Are"), -1);
    EXPECT_EQ(search_bytes(std::string(5000, 'x') + "Data.Config.Are"), -1);
    EXPECT_EQ(search_bytes(std::string(3000, 'D')), -1);
}

const char HEADING[] =
    "SONIVEX Configuration Utility\n\n<Configuration description> [Valid values] (Current value)\n\n";

// Each "(value)" shows the stored record, and each "Entered" line repeats the kept value directly
// after the prompt. The closing prompt has no line end, because the tests append the answer the
// tool echoes after it.
const char DEFAULT_DIALOGUE[] =
    "Base rate [5000 to 24000Hz] (16000): Entered base rate: 16000Hz\n"
    "\nBackground mode [ON OFF] (Off): Entered background mode: Off\n"
    "\nPlay bar [ON OFF] (On): Entered play bar: On\n"
    "\nScope [ON OFF] (On): Entered scope: On\n"
    "\nMemory to allocate [64 - 1024K] (1024): Entered memory to allocate: 1024K\n"
    "\nGraph color [0 to 15] (2): Entered graph color: 2\n"
    "\nSound Blaster port 2x0H where x = [1 to 6] (2): Entered Sound Blaster port: 2 (i.e. 220H)\n"
    "\nOutput Device [0 to 5] (0) where\n"
    "\t0 = PC speaker A\n\t1 = PC speaker B\n\t2 = Sound Blaster Direct\n"
    "\t3 = DAC at LPT1 (printer port 1)\n\t4 = DAC at LPT2 (printer port 2)\n"
    "\t5 = Sound Blaster DMA\n: Entered device: 0\n"
    "\nMaximum Recording Sample Rate [4000 to 65000Hz] (12500): "
    "Entered maximum recording sample rate: 12500Hz\n"
    "\n! Write the configuration ! [Y N]: ";

// Fixture whose files stand in for the editor, each with a record written at a fixed offset.
class Sonicfg : public ToolDir {
protected:
    // write_editor places the record here and stored_record reads it back from here, so both rely
    // on the same offset.
    static constexpr size_t RECORD_AT = 3000;

    void write_editor(const ConfigBlock &record)
    {
        // The four leading bytes plus RECORD_AT - 4 filler bytes put the record exactly at offset
        // 3000. The 5000 trailing bytes mean the backward search must pass several windows of
        // filler before it reaches the record.
        write_file("sonivex", "\x7F"
                              "ELF" +
                                  std::string(RECORD_AT - 4, 'x') + record_bytes(record) +
                                  std::string(5000, 'y'));
    }
    ConfigBlock stored_record() const
    {
        ConfigBlock c;
        // This reads sizeof c bytes at RECORD_AT, so the file named "sonivex" must be at least
        // RECORD_AT + sizeof c bytes long.
        memcpy(&c, read_file("sonivex").data() + RECORD_AT, sizeof c);
        return c;
    }
    // Each of `parts` must follow the previous one in `output`.
    static void expect_in_order(const std::string &output, const std::vector<std::string> &parts)
    {
        // at moves past each part that is found, so each part must occur after the previous one
        // and must not overlap it. A failing ASSERT_NE returns only from this helper, and the
        // calling test goes on.
        size_t at = 0;
        for (const std::string &part : parts) {
            size_t found = output.find(part, at);
            ASSERT_NE(found, std::string::npos) << "missing in order: " << part << "\nin:\n" << output;
            at = found + part.size();
        }
    }
};

// The editor named, else the one in the current directory, else the one
// installed beside sonicfg (here a copy of sonicfg in bin/ of the scratch
// directory, so that the build's own editor is not found).
TEST_F(Sonicfg, FindsTheEditorNamedHereOrBesideItself)
{
    std::filesystem::create_directory(path("bin"));
    std::filesystem::copy_file(std::string(SONIVEX_BIN_DIR) + "/sonicfg", path("bin/sonicfg"));
    // The copy is started by the relative path ./bin/sonicfg, with dir as its working directory
    // and no input. Its output and errors are joined as in run_tool.
    auto run_copy = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "./bin/sonicfg");
        RunResult r = run_program("/usr/bin/env", args, {}, dir, 60);
        return ProgramRun{r.exit_code, r.out + r.err};
    };
    // Neither dir nor bin/ holds an editor yet, so the copy stops with exit code 1.
    ProgramRun none = run_copy({});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.output,
              "SONIVEX Configuration Utility\nERROR: SONIVEX executable not found in current directory.\n");

    write_editor(default_record());
    std::filesystem::rename(path("sonivex"), path("bin/sonivex"));
    // The editor now lies only beside the copy. With no input the dialogue runs to its end and
    // writes nothing, and it exits with code 0.
    ProgramRun beside = run_copy({});
    EXPECT_EQ(beside.exit_code, 0);
    // rfind(HEADING, 0) == 0 checks that the output starts with the heading.
    EXPECT_EQ(beside.output.rfind(HEADING, 0), 0u) << beside.output;

    std::filesystem::rename(path("bin/sonivex"), path("editor"));
    // Seven Enters keep base rate through port, 3 sets the device at the eighth prompt, one more
    // Enter keeps the maximum rate, and y writes.
    ProgramRun named = run_tool(dir, "sonicfg", {"editor"}, "\n\n\n\n\n\n\n3\n\ny\n");
    EXPECT_EQ(named.exit_code, 0);
    // stored_record reads only "sonivex", so the named file is copied there before it is checked.
    write_file("sonivex", read_file("editor"));
    EXPECT_EQ(stored_record().output_device, 3) << "the named file was written";

    // A named file that does not exist, and more than one argument, each give their own message
    // and exit code 1.
    ProgramRun missing = run_tool(dir, "sonicfg", {"none"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.output, "SONIVEX Configuration Utility\nERROR: SONIVEX executable none not found.\n");
    ProgramRun two = run_tool(dir, "sonicfg", {"a", "b"});
    EXPECT_EQ(two.exit_code, 1);
    EXPECT_EQ(two.output, "SONIVEX Configuration Utility\nUsage: sonicfg [<sonivex executable>]\n");
}

TEST_F(Sonicfg, RefusesAFileWithoutAWholeRecord)
{
    // The second file holds a marker but only five bytes after it, which is too short for a whole
    // record. Both files must be refused and left byte for byte as they were.
    for (const std::string &file :
         {std::string(4000, 'x'), std::string(4000, 'x') + CONFIG_MARKER + "short"}) {
        write_file("sonivex", file);
        ProgramRun r = run_tool(dir, "sonicfg", {}, "\n\n\n\n\n\n\n\n\ny\n");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.output, "SONIVEX Configuration Utility\nERROR: SONIVEX executable changed!\n");
        EXPECT_EQ(read_file("sonivex"), file);
    }
}

TEST_F(Sonicfg, ShowsTheStoredValuesAndChangesNothingOnN)
{
    write_editor(default_record());
    std::string before = read_file("sonivex");
    // Nine Enters keep every value, and the final "n" declines to write.
    ProgramRun r = run_tool(dir, "sonicfg", {}, "\n\n\n\n\n\n\n\n\nn\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, std::string(HEADING) + DEFAULT_DIALOGUE + "n\nConfiguration unchanged !\n");
    EXPECT_EQ(read_file("sonivex"), before);
}

TEST_F(Sonicfg, EnterEverywhereWritesTheSameRecordWithWholeKilobytes)
{
    ConfigBlock record = default_record();
    // 100 bytes over 1024K: the dialogue shows 1024, and the record must come back holding exactly
    // 1024 × 1024.
    record.memory_limit = 1048576 + 100;
    record.reserved_16[2] = 0x55;  // untouched fields go back as they were
    record.background_mode = 5;    // any non-zero value is On, and stays itself
    write_editor(record);
    std::string before = read_file("sonivex");
    ProgramRun r = run_tool(dir, "sonicfg", {}, "\n\n\n\n\n\n\n\n\nY\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.output.ends_with("Y\nConfiguration updated.\n")) << r.output;
    // This is the only field expected to differ from what was written.
    record.memory_limit = 1048576;
    std::string expected = before;
    // The expected file is the original with only the record's bytes replaced, so its size and
    // every byte outside the record must stay the same.
    expected.replace(RECORD_AT, sizeof record, record_bytes(record));
    EXPECT_EQ(read_file("sonivex"), expected);
}

TEST_F(Sonicfg, WritesBaseRateAndDeviceInPlace)
{
    write_editor(default_record());
    std::string before = read_file("sonivex");
    ProgramRun r = run_tool(dir, "sonicfg", {}, "8000\n\n\n\n\n\n\n3\n\ny\n");
    EXPECT_EQ(r.exit_code, 0);
    expect_in_order(r.output,
                    {"Entered base rate: 8000Hz\n", "Entered device: 3\n", "Configuration updated.\n"});
    std::string after = read_file("sonivex");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        // The test allows only offsets 20 and 21, which hold base_rate (16000 to 8000 changes both
        // bytes), and offset 40, which holds output_device, to change. The marker and every kept
        // field must keep their bytes.
        bool changed_field = i == RECORD_AT + 20 || i == RECORD_AT + 21 || i == RECORD_AT + 40;
        EXPECT_TRUE(changed_field || after[i] == before[i]) << "byte " << i;
    }
    EXPECT_EQ(stored_record().base_rate, 8000);
    EXPECT_EQ(stored_record().output_device, 3);
}

// The executable is replaced by a whole new copy that keeps its permissions,
// so it stays executable and is never seen half written.
TEST_F(Sonicfg, TheRewrittenEditorKeepsItsMode)
{
    write_editor(default_record());
    // A mode with group and other bits that differ shows the whole mode is carried over.
    chmod(path("sonivex").c_str(), 0751);
    ProgramRun r = run_tool(dir, "sonicfg", {}, "8000\n\n\n\n\n\n\n\n\ny\n");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(stored_record().base_rate, 8000);
    struct stat st {};
    ASSERT_EQ(stat(path("sonivex").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    // Only the editor may remain, with no temporary left beside it.
    EXPECT_EQ(listing(), std::vector<std::string>{"sonivex"});
}

TEST_F(Sonicfg, RefusesBadAnswersAndAsksAgainWithoutThePrompt)
{
    write_editor(default_record());
    const std::string again = " Please re-enter value: ";
    const std::string input = "-5\n5.0\n 5\n4999\n8000\r\n"     // base rate; a DOS line end is accepted
                              "yes\n1\nON\n"                    // background
                              "off\n"                           // play bar
                              "123456789012345678901234\nOn\n"  // scope, after a line too long
                              "63\n64\n"                        // memory
                              "16\n15\n"                        // graph colour
                              "3\n"                             // port
                              "6\n5\n"                          // device
                              "65000\n"                         // maximum recording rate
                              "x\ny\n";
    ProgramRun r = run_tool(dir, "sonicfg", {}, input);
    EXPECT_EQ(r.exit_code, 0);
    // A refused answer prints its reason and only " Please re-enter value: ", never the question
    // again. Bad format gives "Invalid entry.", a value outside the range gives "Out of bounds.",
    // and a line too long gives "String too long.". The final Y/N answer is echoed before its
    // message.
    expect_in_order(
        r.output,
        {
            "(16000): \nInvalid entry." + again + "\nInvalid entry." + again + "\nInvalid entry." + again +
                "\nOut of bounds." + again + "Entered base rate: 8000Hz\n",
            "(Off): \nInvalid entry." + again + "\nInvalid entry." + again + "Entered background mode: On\n",
            "Entered play bar: Off\n",
            "(On): \nString too long." + again + "Entered scope: On\n",
            "(1024): \nOut of bounds." + again + "Entered memory to allocate: 64K\n",
            "\nOut of bounds." + again + "Entered graph color: 15\n",
            "Entered Sound Blaster port: 3 (i.e. 230H)\n",
            "\nOut of bounds." + again + "Entered device: 5\n",
            "Entered maximum recording sample rate: 65000Hz\n",
            "[Y N]: x\nInvalid entry." + again + "y\nConfiguration updated.\n",
        });
    // The search for a second "String too long." starts one past the first. Finding none shows the
    // overlong line was dropped whole, not read again in pieces as further answers.
    EXPECT_EQ(r.output.find("String too long.", r.output.find("String too long.") + 1), std::string::npos);
    ConfigBlock c = stored_record();
    EXPECT_EQ(c.base_rate, 8000);
    EXPECT_EQ(c.background_mode, 1);
    EXPECT_EQ(c.play_bar_on, 0);
    EXPECT_EQ(c.scope_at_start, 1);
    // The answer 64 is stored as 64 × 1024 bytes.
    EXPECT_EQ(c.memory_limit, 65536);
    EXPECT_EQ(c.graph_colour, 15);
    EXPECT_EQ(c.sb_port_digit, 3);
    EXPECT_EQ(c.output_device, 5);
    EXPECT_EQ(c.max_record_rate, 65000);
}

TEST_F(Sonicfg, EndOfInputKeepsTheRestAndWritesNothing)
{
    // Input ends after the base rate, inside an overlong line without a line end, after a refused
    // answer, and at once. Each time the remaining prompts keep their values, the write is not
    // done, and the file is left as it was.
    for (const char *input : {"8000\n", "8000\n\n12345678901234567890123", "yes\n", ""}) {
        write_editor(default_record());
        std::string before = read_file("sonivex");
        ProgramRun r = run_tool(dir, "sonicfg", {}, input);
        EXPECT_EQ(r.exit_code, 0) << input;
        EXPECT_TRUE(r.output.ends_with("Entered maximum recording sample rate: 12500Hz\n"
                                       "\n! Write the configuration ! [Y N]: \nConfiguration unchanged !\n"))
            << r.output;
        // The bound catches a refusal message that would repeat without end once input runs out.
        EXPECT_LT(r.output.size(), 2000u) << "a message repeats";
        EXPECT_EQ(read_file("sonivex"), before);
    }
}

TEST_F(Sonicfg, SaysSoWhenTheEditorCannotBeWritten)
{
    // A running executable cannot be opened for writing.
    std::filesystem::copy_file("/bin/sleep", path("sonivex"));
    // The record is appended after the program's bytes so that the search finds a whole record,
    // and the only failure left is the open for writing.
    std::ofstream(path("sonivex"), std::ios::binary | std::ios::app) << record_bytes(default_record());
    // Owner read, write and execute, so the copy can be executed and permissions do not block the
    // open for writing.
    std::filesystem::permissions(path("sonivex"), std::filesystem::perms::owner_all);
    std::error_code ignored_error;
    // The child runs the copy with the argument 30, keeping it busy as a running executable while
    // sonicfg tries to write it.
    pid_t editor = fork();
    if (editor == 0) {
        execl(path("sonivex").c_str(), "sonivex", "30", static_cast<char *>(nullptr));
        // _exit is reached only if execl fails, and it leaves the child without running the test
        // program's exit handlers.
        _exit(127);
    }
    // Wait until the stand-in runs as `sonivex`.
    std::string exe = "/proc/" + std::to_string(editor) + "/exe";
    // This polls every 10 ms for up to 500 rounds, about five seconds, until /proc/<pid>/exe names
    // the copy. Before that moment the child is still running the test binary.
    for (int wait = 0; wait < 500 && std::filesystem::read_symlink(exe, ignored_error) != path("sonivex");
         ++wait)
        usleep(10000);
    ProgramRun r = run_tool(dir, "sonicfg", {}, "\n\n\n\n\n\n\n\n\ny\n");
    // The child is killed and reaped before the checks, so no process is left running the file.
    kill(editor, SIGKILL);
    waitpid(editor, nullptr, 0);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, "SONIVEX Configuration Utility\n"
                        "ERROR: SONIVEX executable cannot be opened for writing (Text file busy).\n");
}

}  // namespace

// An installed editor its user cannot write (mode 555 in a folder of mode
// 555, as a package puts it) is never changed: sonicfg edits the user's own
// settings file, made from that editor's record, and the editor starts with
// it. Run as an ordinary user: root may write any file.
TEST_F(Sonicfg, AnEditorTheUserCannotWriteIsSetThroughTheirSettingsFile)
{
    namespace fs = std::filesystem;
    // Everyone may enter dir and home, so the run as user 65534 can read .stdin and create its
    // settings under home.
    fs::permissions(dir, fs::perms::all);
    fs::create_directory(path("bin"));
    fs::create_directory(path("home"));
    fs::permissions(path("home"), fs::perms::all);
    for (const char *program : {"sonicfg", "sonivex"}) {
        fs::copy_file(std::string(SONIVEX_BIN_DIR) + "/" + program, path(std::string("bin/") + program));
        // Read and execute only, for the programs and then for bin itself, so the user can neither
        // write the editor nor create a file beside it.
        fs::permissions(path(std::string("bin/") + program), fs::perms(0555));
    }
    fs::permissions(path("bin"), fs::perms(0555));
    const std::string editor_before = read_file("bin/sonivex");
    const std::string settings = path("home/sonivex/settings");
    const std::string user_env = "XDG_CONFIG_HOME=" + path("home");
    auto as_user = [&](const std::string &program, const std::string &input) {
        write_file(".stdin", input);
        // Only when the test runs as root does setpriv drop to uid and gid 65534 with no extra
        // groups, since root could write the 0555 files.
        std::string drop = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
        // Input comes from .stdin through the shell's redirection. XDG_CONFIG_HOME points at home,
        // which gives the settings path home/sonivex/settings.
        RunResult r =
            run_program("/bin/sh", {"-c", "exec " + drop + program + " < .stdin"}, {user_env}, dir, 120);
        return ProgramRun{r.exit_code, r.out + r.err};
    };

    ProgramRun first = as_user("./bin/sonicfg", "8000\n\n\n\n\n\n\n3\n\ny\n");
    EXPECT_EQ(first.exit_code, 0);
    expect_in_order(
        first.output,
        {"SONIVEX Configuration Utility\n",
         path("bin/sonivex") + " cannot be written: editing your settings file " + settings + "\n",
         "Base rate [5000 to 24000Hz] (16000): ", "Entered device: 3\n", "Configuration updated.\n"});
    EXPECT_EQ(read_file("bin/sonivex"), editor_before) << "the installed editor is untouched";
    ConfigBlock expected = default_record();
    expected.base_rate = 8000;
    expected.output_device = 3;
    // The settings file holds exactly one record: the installed editor's defaults with the two
    // answered fields changed.
    EXPECT_EQ(read_file("home/sonivex/settings"), record_bytes(expected));

    // The second run shows 8000 as the current base rate, so sonicfg reads the settings file over
    // the editor's record.
    ProgramRun again = as_user("./bin/sonicfg", "\n\n\n\n\n\n\n\n\nn\n");
    EXPECT_EQ(again.exit_code, 0);
    expect_in_order(again.output, {"Base rate [5000 to 24000Hz] (8000): ", "Configuration unchanged !\n"});

    write_file("a.raw", std::string(200, '\x90'));
    std::vector<std::string> env{user_env, "SONIVEX_CLOCK=fast", "SONIVEX_LPT=0"};
    // With SONIVEX_LPT=0 there is no printer port, so the stored device 3 falls back with a
    // message. That message shows the editor took its device from the settings file.
    RunResult stored = run_program(path("bin/sonivex"), {"/P", "a.raw"}, env, dir, 60);
    EXPECT_EQ(stored.exit_code, 0);
    EXPECT_NE(stored.out.find("Device 3 not found. Using PC Speaker\n"), std::string::npos) << stored.out;

    // A file that is not one record is named and ignored by the editor, and
    // refused by sonicfg, which leaves it as it is.
    for (const std::string &bad : {std::string("Data.Config.Area, cut short"), std::string(44, 'x'),
                                   record_bytes(expected).replace(20, 2, std::string(2, '\0'))}) {
        // The three bad files are a short text, 44 bytes without a marker, and the written record
        // with its base-rate bytes zeroed.
        write_file("home/sonivex/settings", bad);
        RunResult ignored = run_program(path("bin/sonivex"), {"/P", "a.raw"}, env, dir, 60);
        EXPECT_EQ(ignored.exit_code, 0);
        // With the file ignored, the editor uses its own record's device 0, so no "not found"
        // message appears.
        EXPECT_EQ(ignored.out.find("not found"), std::string::npos) << ignored.out;
        EXPECT_NE(ignored.err.find("sonivex: " + settings + " ignored: "), std::string::npos) << ignored.err;
        ProgramRun refused = as_user("./bin/sonicfg", "\n\n\n\n\n\n\n\n\ny\n");
        EXPECT_EQ(refused.exit_code, 1);
        EXPECT_NE(refused.output.find("ERROR: " + settings + " is no settings file"), std::string::npos)
            << refused.output;
        // The refused file is left byte for byte as it was.
        EXPECT_EQ(read_file("home/sonivex/settings"), bad);
    }

    // An editor the user may write is still rewritten in place, and the
    // settings file read over it is named.
    write_editor(default_record());
    write_file(".stdin", "\n\n\n\n\n\n\n\n\ny\n");
    // The build's sonicfg path goes in as $0, so it is not spliced into the command text. It runs
    // as the test's own user and edits the writable sonivex in dir.
    RunResult own =
        run_program("/bin/sh", {"-c", "exec \"$0\" < .stdin", std::string(SONIVEX_BIN_DIR) + "/sonicfg"},
                    {user_env}, dir, 120);
    EXPECT_EQ(own.exit_code, 0);
    EXPECT_TRUE(own.out.ends_with("Configuration updated.\nYour settings file " + settings +
                                  " is read over these at start.\n"))
        << own.out;
    // bin gets its write permission back, because while it is 0555 the files in it cannot be
    // removed.
    fs::permissions(path("bin"), fs::perms::owner_all);
}

TEST_F(Sonicfg, TheEditorStartsWithTheSettingsItWrote)
{
    std::filesystem::copy_file(std::string(SONIVEX_BIN_DIR) + "/sonivex", path("sonivex"));
    // The answers set base rate 8000 and device 3 in the copied editor itself.
    ProgramRun r = run_tool(dir, "sonicfg", {}, "8000\n\n\n\n\n\n\n3\n\ny\n");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    write_file("a.raw", std::string(200, '\x90'));
    // Device 3 now comes from the stored record: on a machine without
    // printer ports the editor says so and falls back; /D0 still overrides.
    std::vector<std::string> env{"SONIVEX_CLOCK=fast", "SONIVEX_LPT=0"};
    RunResult stored = run_program(path("sonivex"), {"/P", "a.raw"}, env, dir, 60);
    EXPECT_EQ(stored.exit_code, 0);
    EXPECT_NE(stored.out.find("Device 3 not found. Using PC Speaker\n"), std::string::npos) << stored.out;
    // /D0 on the command line takes precedence over the stored device, so no fallback message
    // appears.
    RunResult overridden = run_program(path("sonivex"), {"/P", "a.raw", "/D0"}, env, dir, 60);
    EXPECT_EQ(overridden.out.find("not found"), std::string::npos) << overridden.out;
}
