// Undo and redo: after each kind of command the state before it comes back
// whole (samples, length, marks, view, rate, and the graph and status line
// on the screen), redo brings the command's result back, and the memory
// allowance drops the oldest steps.
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/screen/main_loop.h"
#include "editor/undo.h"
#include "platform/audio/wav.h"
#include "tests/editor/editor_scenario.h"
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
    std::string file;   // named in the window title
    std::vector<uint8_t> screen;

    static Snapshot take()
    {
        Snapshot s{Bytes(sample_buffer, sample_buffer + sample_length), sample_length, block_start,
                   block_end, view_start, view_length, sample_rate, file_title_path(), {}};
        for (int y = STATUS_Y; y < STATUS_Y + 8; ++y)
            for (int x = 0; x < 640; ++x)
                s.screen.push_back(uint8_t(pixel(x, y)));
        for (int y = 45; y < 45 + 8; ++y)   // the Free field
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

TEST_F(Undo, EachCommandIsUndoneAndRedone)
{
    // A load over the sound: 8-bit mono WAV at 22050 Hz.
    std::string loaded = test_temp_prefix() + "undo_load.wav";
    std::vector<int16_t> pcm(3000, int16_t(-20000));
    ASSERT_TRUE(wav_write_file(loaded.c_str(), pcm.data(), pcm.size(), 22050));
    struct Case {
        const char *command;
        std::string keys;
    } cases[] = {
        {"Open Path/File", "fo" + loaded + "\r"},
        {"Volume", "bv50\r"},
        {"Delete", "bdy"},
        {"Insert", "bi300\r"},
        {"Echo", "be100\r50\r"},
        {"Record", "bc8000\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        SetUp();
        block_start = 500;
        block_end = 1000;
        Snapshot before, after;
        type("u");   // Unzoom: the graph and fields as a command draws them
        wait(WORK_TIME);
        check([&] { before = Snapshot::take(); });
        type(c.keys.c_str());
        wait(WORK_TIME);
        check([&] {
            after = Snapshot::take();
            EXPECT_NE(after.samples, before.samples);
        });
        ctrl(SCAN_Z);
        check([&] { EXPECT_EQ(Snapshot::take(), before); });
        ctrl(SCAN_Y);
        check([&] { EXPECT_EQ(Snapshot::take(), after); });
        ctrl(SCAN_Y);   // nothing more to redo: a beep, no change
        check([&] { EXPECT_EQ(Snapshot::take(), after); });
        run_editor();
        TearDown();
    }
    std::remove(loaded.c_str());
}

TEST_F(Undo, StepsGoBackInOrderAndANewCommandEndsRedo)
{
    Bytes original(sample_buffer, sample_buffer + sample_length);
    std::vector<int32_t> lengths;
    for (int i = 0; i < 17; ++i) {
        type("bi10\r");
        wait(WORK_TIME);
    }
    type("bv0\r");   // Volume 0 leaves the sound alone: no step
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
    ctrl(SCAN_Y);   // the new command dropped what could be redone
    check([] { EXPECT_EQ(sample_length, 2025); });
    ctrl(SCAN_Z);
    check([] { EXPECT_EQ(sample_length, 2020); });
    run_editor();
}

TEST_F(Undo, TheMemoryAllowanceDropsTheOldestSteps)
{
    // A step keeps the block it changed: 1 MB holds the steps of a Volume
    // on a 400000-sample block twice, not three times.
    setenv("SONIVEX_UNDO_MB", "1", 1);
    load_sound(Bytes(400000, 100));
    for (int i = 0; i < 3; ++i) {   // 100 becomes 114, 121, 125
        type("bv50\r");
        wait(WORK_TIME);
    }
    for (int i = 0; i < 3; ++i)
        ctrl(SCAN_Z);
    check([] { EXPECT_EQ(Bytes(sample_buffer, sample_buffer + sample_length), Bytes(400000, 114)); });
    run_editor();
}

}  // namespace
