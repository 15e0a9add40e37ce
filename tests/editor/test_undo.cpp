// Undo and redo: after each kind of command the state before it comes back
// whole (samples, length, marks, view, rate, and the graph and status line
// on the screen), redo brings the command's result back, and the memory
// allowance drops the oldest steps.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/screen/main_loop.h"
#include "editor/undo.h"
#include "platform/audio/wav.h"
#include "tests/editor/editor_scenario.h"
#include "tests/editor/sonivex_run.h"
#include "tests/test_temp.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr vclock WORK_TIME = 300 * MS;
constexpr uint8_t SCAN_Y = 0x15, SCAN_Z = 0x2C;

// What undo must give back (the window title's file too); the screen as the
// graph, the status line and the Free field show it.
struct Snapshot {
    Bytes samples;
    int32_t length, start, end, view, view_size;
    uint16_t rate;
    std::string file;  // named in the window title
    std::vector<uint8_t> screen;

    static Snapshot take()
    {
        Snapshot s{Bytes(sample_buffer, sample_buffer + sample_length),
                   sample_length,
                   block_start,
                   block_end,
                   view_start,
                   view_length,
                   sample_rate,
                   file_title_path(),
                   {}};
        for (int y = STATUS_Y; y < STATUS_Y + 8; ++y)
            for (int x = 0; x < 640; ++x)
                s.screen.push_back(uint8_t(pixel(x, y)));
        for (int y = 45; y < 45 + 8; ++y)  // the Free field
            for (int x = 516; x < 640; ++x)
                s.screen.push_back(uint8_t(pixel(x, y)));
        for (int y = GRAPH_TOP - 1; y <= graph_bottom + 1; ++y)
            for (int x = GRAPH_LEFT - 1; x <= graph_right + 1; ++x)
                s.screen.push_back(uint8_t(pixel(x, y)));
        return s;
    }
    bool operator==(const Snapshot &) const = default;
};

void PrintTo(const Snapshot &s, std::ostream *os)
{
    *os << "length " << s.length << " block " << s.start << ".." << s.end << " view " << s.view << "+"
        << s.view_size << " rate " << s.rate << " file " << s.file;
}

class Undo : public EditorScenario {
protected:
    std::string source = test_temp_prefix() + "undo_source.wav";

    void SetUp() override
    {
        // Recording reads a steady level from this file.
        std::vector<int16_t> pcm(48000, int16_t((200 - 128) * 256));
        ASSERT_TRUE(wav_write_file(source.c_str(), pcm.data(), pcm.size(), 48000));
        MachineConfig cfg;
        cfg.audio_in = source;
        power_on(cfg);
        undo_clear();
    }
    void TearDown() override
    {
        EditorScenario::TearDown();
        undo_clear();
        unsetenv("SONIVEX_UNDO_MB");
        std::remove(source.c_str());
    }
    void ctrl(uint8_t scan)
    {
        key(scan, false, true);
        wait(WORK_TIME);
    }
};

// Each command undone and redone, byte for byte and as the screen shows it;
// the step holds what the command changed and no more (copied), and the
// places a shorter sound gave up are silence, whichever way it got shorter.
TEST_F(Undo, EachCommandIsUndoneAndRedone)
{
    // Loads over the sound: 8-bit mono WAV at 22050 Hz, longer and shorter.
    std::string longer = test_temp_prefix() + "undo_longer.wav";
    std::string shorter = test_temp_prefix() + "undo_shorter.wav";
    std::vector<int16_t> pcm(3000, int16_t(-20000));
    ASSERT_TRUE(wav_write_file(longer.c_str(), pcm.data(), pcm.size(), 22050));
    ASSERT_TRUE(wav_write_file(shorter.c_str(), pcm.data(), 1000, 22050));
    // Mixed and inserted: 300 raw samples.
    std::string raw = test_temp_prefix() + "undo_mix.raw";
    write_file(raw, Bytes(300, 200));
    struct Case {
        const char *command;
        std::string keys;
        int32_t start, end;  // the block
        size_t copied;       // what the step keeps
        bool soft = false;   // a sound at half scale, which Max Volume raises
    } cases[] = {
        {"Open Path/File", "fo" + longer + "\r", 500, 1000, 2000},
        {"Open a shorter sound", "fo" + shorter + "\r", 500, 1000, 2000},
        {"Volume", "bv50\r", 500, 1000, 500},
        {"Max Volume", "bm", 500, 1000, 500, true},
        {"Fade Out", "bf50\r", 500, 1000, 500},
        {"Reverse", "br", 500, 1000, 500},
        {"Amigafy", "ba", 500, 1000, 500},
        {"Echo", "be100\r50\r", 500, 1000, 500},
        {"Echo past the end", "be300\r50\r", 1500, 2000, 200},
        {"Sample Rate up", "bs22000\r", 500, 1000, 500},
        {"Sample Rate up at the end", "bs22000\r", 1500, 2000, 500},
        {"Sample Rate down at the end", "bs5500\r", 1000, 2000, 1000},
        {"Delete", "bdy", 500, 1000, 500},
        {"Delete all", "bdy", 0, 2000, 2000},
        {"Blank", "bby", 500, 1000, 500},
        {"Insert", "bi300\r", 500, 1000, 0},
        {"Record", "bc8000\r", 500, 1000, 500},
        {"Mix File", "bx" + raw + "\r50\r", 500, 1000, 300},
        {"Mix File past the end", "bx" + raw + "\r50\r", 1900, 2000, 100},
        {"Ins File", "bn" + raw + "\r", 500, 1000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        SetUp();
        if (c.soft) {
            Bytes soft = known_sound(2000);
            for (uint8_t &b : soft)
                b = uint8_t(96 + b / 4);
            load_sound(soft);
        }
        block_start = c.start;
        block_end = c.end;
        Snapshot before, after;
        size_t copied = 0;
        int32_t longest = 0;
        // The places after the sound up to the longest it has been are silence.
        auto expect_free_silent = [&] {
            longest = std::max({longest, sample_length, before.length});
            EXPECT_EQ(Bytes(sample_buffer + sample_length, sample_buffer + longest),
                      Bytes(size_t(longest - sample_length), 128));
        };
        type("u");  // Unzoom: the graph and fields as a command draws them
        wait(WORK_TIME);
        check([&] {
            before = Snapshot::take();
            copied = undo_copied_bytes();
        });
        type(c.keys.c_str());
        wait(WORK_TIME);
        check([&] {
            after = Snapshot::take();
            EXPECT_NE(after.samples, before.samples);
            EXPECT_EQ(undo_copied_bytes() - copied, c.copied);
            EXPECT_EQ(undo_held_bytes(), c.copied);
            expect_free_silent();
        });
        ctrl(SCAN_Z);
        check([&] {
            EXPECT_EQ(Snapshot::take(), before);
            expect_free_silent();
        });
        ctrl(SCAN_Y);
        check([&] {
            EXPECT_EQ(Snapshot::take(), after);
            expect_free_silent();
        });
        ctrl(SCAN_Y);  // nothing more to redo: a beep, no change
        check([&] { EXPECT_EQ(Snapshot::take(), after); });
        ctrl(SCAN_Z);  // and back once more: the step survives its round trip
        check([&] { EXPECT_EQ(Snapshot::take(), before); });
        run_editor();
        TearDown();
    }
    for (const std::string &path : {longer, shorter, raw})
        std::remove(path.c_str());
}

TEST_F(Undo, StepsGoBackInOrderAndANewCommandEndsRedo)
{
    Bytes original(sample_buffer, sample_buffer + sample_length);
    std::vector<int32_t> lengths;
    for (int i = 0; i < 17; ++i) {
        type("bi10\r");
        wait(WORK_TIME);
    }
    type("bv0\r");  // Volume 0 leaves the sound alone: no step
    wait(WORK_TIME);
    check([] { EXPECT_EQ(sample_length, 2170); });
    for (int i = 0; i < 17; ++i)
        ctrl(SCAN_Z);
    check([&] { EXPECT_EQ(Bytes(sample_buffer, sample_buffer + sample_length), original); });
    ctrl(SCAN_Y);
    ctrl(SCAN_Y);
    check([] { EXPECT_EQ(sample_length, 2020); });
    type("bi5\r");
    wait(WORK_TIME);
    ctrl(SCAN_Y);  // the new command dropped what could be redone
    check([] { EXPECT_EQ(sample_length, 2025); });
    ctrl(SCAN_Z);
    check([] { EXPECT_EQ(sample_length, 2020); });
    run_editor();
}

// Commands that leave the sound as it was keep no step and copy nothing:
// the history and what can be redone stay as they were.
TEST_F(Undo, CommandsThatChangeNothingLeaveNoStep)
{
    std::string saved = test_temp_prefix() + "undo_saved.raw";
    std::string missing = test_temp_prefix() + "undo_none.raw";
    Bytes original = known_sound(2000), halved, quartered;
    size_t copied = 0, held = 0;
    block_start = 500;
    block_end = 1000;
    type("bm");  // Max Volume on a full-scale block
    wait(WORK_TIME);
    check([] { EXPECT_EQ(undo_copied_bytes(), 0u); });
    type("bv50\r");
    wait(WORK_TIME);
    check([&] { halved = Bytes(sample_buffer, sample_buffer + sample_length); });
    type("bv50\r");
    wait(WORK_TIME);
    check([&] { quartered = Bytes(sample_buffer, sample_buffer + sample_length); });
    ctrl(SCAN_Z);  // one step to undo, one to redo
    check([&] {
        copied = undo_copied_bytes();
        held = undo_held_bytes();
    });
    type(("fw" + saved + "\r").c_str());   // Save As Raw
    type(("bw" + saved + "\ry").c_str());  // Block Write over it
    type("fs");                            // Select File, left with Esc
    key(KEY_ESC);
    type("fxn");      // Exit answered No
    type("bv100\r");  // Volume 100
    type("be0\r");    // Echo of delay 0
    type("bs");       // Sample Rate left with Esc
    key(KEY_ESC);
    for (const char *command : {"fo", "bn"}) {  // a load and Ins File of a missing file
        type((command + missing + "\r").c_str());
        wait(WORK_TIME);
        key(KEY_SPACE);
    }
    type(("bx" + missing + "\r50\r").c_str());  // Mix File of a missing file
    wait(WORK_TIME);
    key(KEY_SPACE);
    wait(WORK_TIME);
    check([&] {
        EXPECT_EQ(Bytes(sample_buffer, sample_buffer + sample_length), halved);
        EXPECT_EQ(undo_copied_bytes(), copied);
        EXPECT_EQ(undo_held_bytes(), held);
        EXPECT_EQ(read_file(saved).size(), 500u);  // the block written last
    });
    ctrl(SCAN_Y);
    check([&] { EXPECT_EQ(Bytes(sample_buffer, sample_buffer + sample_length), quartered); });
    ctrl(SCAN_Z);
    ctrl(SCAN_Z);
    check([&] { EXPECT_EQ(Bytes(sample_buffer, sample_buffer + sample_length), original); });
    run_editor();
    std::remove(saved.c_str());
}

TEST_F(Undo, TheMemoryAllowanceDropsTheOldestSteps)
{
    // A step keeps the block it changed: 1 MB holds the steps of a Volume
    // on a 400000-sample block twice, not three times.
    setenv("SONIVEX_UNDO_MB", "1", 1);
    load_sound(Bytes(400000, 100));
    for (int i = 0; i < 3; ++i) {  // 100 becomes 114, 121, 125
        type("bv50\r");
        wait(WORK_TIME);
    }
    for (int i = 0; i < 3; ++i)
        ctrl(SCAN_Z);
    check([] { EXPECT_EQ(Bytes(sample_buffer, sample_buffer + sample_length), Bytes(400000, 114)); });
    run_editor();
}

}  // namespace
