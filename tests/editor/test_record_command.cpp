// Block > Record as a user meets it: the rate prompt and its limits, the
// lamp and "[REC]" while it records, the live scope of a direct recording,
// a key or a click ending it early, the silence bytes of a DMA recording,
// and a sox-made sweep recorded and saved raw, held against the file.
#include <gtest/gtest.h>

#include "tests/editor/editor_scenario.h"
#include "tests/editor/sonivex_run.h"
#include "tests/test_temp.h"
#include "tests/tone_compare.h"

#include "editor/screen/close_request.h"
#include "editor/playback/record_command.h"
#include "editor/files/sound_file_save.h"
#include "platform/audio/wav.h"
#include "platform/chips/speaker.h"
#include "platform/core/host.h"
#include "platform/dos/dos.h"
#include "sound/scope.h"

#include <algorithm>
#include <string>

namespace {

class RecordCommand : public EditorScenario {
protected:
    std::string source = test_temp_prefix() + "record_source.wav";
    std::string raw = test_temp_prefix() + "record_block.raw";

    void TearDown() override
    {
        EditorScenario::TearDown();
        std::remove(source.c_str());
        std::remove(raw.c_str());
    }

    // A fresh editor whose recording source is a steady level, or the file
    // already at `source`.
    void power_on_with_source(int level = -1)
    {
        if (level >= 0) {
            std::vector<int16_t> pcm(48000, int16_t((level - 128) * 256));
            ASSERT_TRUE(wav_write_file(source.c_str(), pcm.data(), pcm.size(), 48000));
        }
        MachineConfig cfg;
        cfg.audio_in = source;
        power_on(cfg);
    }

    // The time of the speaker's last edge (a beep sounds on it), 0 for none.
    static vclock last_speaker_edge()
    {
        SpeakerEdge e[64];
        int n = speaker_recent_edges(e, 64);
        return n > 0 ? e[n - 1].when : 0;
    }

    // Block > Record through the menus, the rate typed and Enter.
    void record_from_menu(const char *rate)
    {
        type("B");
        type("c");
        type(rate);
        key(KEY_ENTER);
    }

    std::vector<uint8_t> buffer(int32_t from, int32_t to) const
    {
        return std::vector<uint8_t>(sample_buffer + from, sample_buffer + to);
    }
};

TEST_F(RecordCommand, RatesOutsideTheLimitsOnlyBeep)
{
    power_on_with_source(200);
    config.max_record_rate = 12500;
    struct Case {
        const char *typed;
        bool records;
    } cases[] = {
        {"3999", false}, {"12501", false}, {"70000", false}, {"", false}, {"4000", true}, {"12500", true},
    };
    const std::vector<uint8_t> before = buffer(0, 2000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        load_sound(before);
        block_start = 100;
        block_end = 120;
        vclock start = vtime_now();
        type(c.typed);
        key(KEY_ENTER);
        run([] { EXPECT_EQ(record_command(), 1); });
        EXPECT_EQ(last_speaker_edge() > start, !c.records) << "a beep";
        std::vector<uint8_t> after = buffer(0, 2000);
        for (int32_t i = 0; i < 2000; i++)
            ASSERT_EQ(after[size_t(i)], c.records && i >= 100 && i < 120 ? 200 : before[size_t(i)]) << i;
        EXPECT_EQ(sample_rate, 11000);
    }
}

TEST_F(RecordCommand, EscLeavesTheBlockAlone)
{
    power_on_with_source(200);
    const std::vector<uint8_t> before = buffer(0, 2000);
    type("8000");
    key(KEY_ESC);
    run([] { EXPECT_EQ(record_command(), 1); });
    EXPECT_EQ(buffer(0, 2000), before);
}

TEST_F(RecordCommand, DirectRecordingShowsTheLampAndTracesEachSampleInTheScope)
{
    power_on_with_source(200);
    open_editor();
    ASSERT_EQ(scope_on, 1);
    // The scope's column 10 shows the rest line before, the level 200 while
    // recording, and the rest line again after.
    const int x = scope_left + 10;
    const int level_row = scope_bottom - (200 >> scope_mode);
    const int rest_row = scope_bottom - (255 >> (scope_mode + 1));
    record_from_menu("8000");
    wait(100 * MS);  // 2000 samples at 8000 Hz: 250 ms
    int checked = 0;
    check([=, &checked] {
        checked++;
        EXPECT_TRUE(text_in_colour(16, 54, "[REC]", 15));
        EXPECT_TRUE(text_in_colour(19, 37, "Busy", 15));
        EXPECT_EQ(pixel(x, level_row), scope_colour);
        EXPECT_EQ(pixel(x, rest_row), scope_background);
    });
    wait(300 * MS);
    check([=, &checked] {
        checked++;
        EXPECT_EQ(pixel(x, level_row), scope_background);
        EXPECT_EQ(pixel(x, rest_row), scope_colour);
    });
    run_input();
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(buffer(0, 2000), std::vector<uint8_t>(2000, 200));
    EXPECT_EQ(sample_rate, 11000);
}

TEST_F(RecordCommand, KeyEndsADirectRecordingAndWaitsForTheMainLoop)
{
    power_on_with_source(200);
    const std::vector<uint8_t> before = buffer(0, 2000);
    type("8000");
    key(KEY_ENTER);
    wait(100 * MS);
    key(0x1E);  // A, well inside the 250 ms
    run([] { record_command(); });
    int32_t recorded = 0;
    while (recorded < 2000 && sample_buffer[recorded] == 200)
        recorded++;
    EXPECT_GT(recorded, 200);
    EXPECT_LT(recorded, 1800);
    for (int32_t i = recorded; i < 2000; i++)
        ASSERT_EQ(sample_buffer[i], before[size_t(i)]) << i;
    EXPECT_EQ(bioskey(1) >> 8, 0x1E) << "the key is left for the main loop";
}

TEST_F(RecordCommand, DmaRecordingTurnsTheHeaderAndEndByteToSilence)
{
    power_on_with_source(200);
    ASSERT_EQ(select_device(DEV_SB_DMA), 1);
    ASSERT_EQ(dma_active, 1);
    block_start = 100;
    block_end = 1100;
    const std::vector<uint8_t> before = buffer(0, 2000);
    type("8000");
    key(KEY_ENTER);
    run([] { record_command(); });
    for (int32_t i = 0; i < 2000; i++) {
        int want = i < 100 || i >= 1100 ? before[size_t(i)] : i < 106 || i == 1099 ? 128 : 200;
        ASSERT_EQ(sample_buffer[i], want) << i;
    }
    EXPECT_EQ(sample_rate, 11000);
}

TEST_F(RecordCommand, KeyOrClickEndsADmaRecordingEarly)
{
    for (bool by_key : {true, false}) {
        SCOPED_TRACE(by_key ? "key" : "click");
        power_on_with_source(200);
        ASSERT_EQ(select_device(DEV_SB_DMA), 1);
        const std::vector<uint8_t> before = buffer(0, 2000);
        type("8000");
        key(KEY_ENTER);
        wait(100 * MS);
        if (by_key)
            key(0x1E);
        else
            click(300, 200);
        run([] { record_command(); });
        // Silence, the samples so far, one silence byte, the old samples.
        for (int32_t i = 0; i < 6; i++)
            ASSERT_EQ(sample_buffer[i], 128) << i;
        int32_t end = 6;
        while (end < 2000 && sample_buffer[end] == 200)
            end++;
        EXPECT_GT(end, 200);
        EXPECT_LT(end, 1800);
        EXPECT_EQ(sample_buffer[end], 128);
        for (int32_t i = end + 1; i < 2000; i++)
            ASSERT_EQ(sample_buffer[i], before[size_t(i)]) << i;
    }
}

TEST_F(RecordCommand, DmaRecordingNeedsEightSamplesForOne)
{
    // Seven samples hold no more than the header and the end byte: refused
    // with a beep. Eight hold one recorded sample.
    for (int32_t length : {7, 8}) {
        SCOPED_TRACE(length);
        power_on_with_source(200);
        ASSERT_EQ(select_device(DEV_SB_DMA), 1);
        block_start = 50;
        block_end = 50 + length;
        const std::vector<uint8_t> before = buffer(0, 2000);
        vclock start = vtime_now();
        type("8000");
        key(KEY_ENTER);
        run([] { record_command(); });
        EXPECT_EQ(last_speaker_edge() > start, length == 7) << "a beep";
        std::vector<uint8_t> want = before;
        if (length == 8) {
            std::fill(want.begin() + 50, want.begin() + 58, 128);
            want[56] = 200;
        }
        EXPECT_EQ(buffer(0, 2000), want);
    }
}

// A sweep made by sox, recorded through the menus, saved raw and held
// against the file resampled at the rate the card really sampled at.
TEST_F(RecordCommand, SweepFromAFileRecordedAndSavedRawFollowsTheFile)
{
    if (!make_sweep(source))
        GTEST_SKIP() << "sox is not installed";
    WavAudio sweep;
    std::string error;
    ASSERT_TRUE(wav_read(source.c_str(), sweep, error)) << error;
    struct Case {
        bool dma;
        const char *typed;
        double rate;  // the timer's 1193180 / divisor, or the time constant's
    } cases[] = {
        {false, "8000", 1193180.0 / 149},
        {false, "11025", 1193180.0 / 108},
        {true, "8000", 8000.0},
        {true, "11025", 1000000.0 / 90},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.dma ? "DMA " : "direct ") << c.typed);
        power_on_with_source();
        open_editor();  // selects the configured device
        if (c.dma) {
            ASSERT_EQ(select_device(DEV_SB_DMA), 1);
        }
        block_start = 0;
        block_end = 2000;
        record_from_menu(c.typed);
        run_input();
        ASSERT_EQ(write_sound_file(raw.c_str(), block_end - block_start, block_start, SAVE_RAW), 0);
        std::vector<uint8_t> saved = read_file(raw);
        ASSERT_EQ(saved.size(), 2000u);
        // The recorded samples: the whole block directly; after the six
        // silence bytes and before the last one by DMA.
        if (c.dma) {
            EXPECT_EQ(saved[0], 128);
            EXPECT_EQ(saved[1999], 128);
        }
        size_t first = c.dma ? 6 : 0, n = c.dma ? 2000 - 7 : 2000;
        EXPECT_GE(best_correlation(saved.data() + first, n, sweep, c.rate), 0.95);
    }
}

// Closing the window while a recording runs ends it as a key would: what
// was recorded so far stays, the rest of the block keeps its samples, and
// the run then ends.
TEST_F(RecordCommand, CloseRequestEndsEitherRecording)
{
    for (bool dma : {false, true}) {
        SCOPED_TRACE(dma ? "DMA" : "direct");
        power_on_with_source(200);
        dos_ctrlbrk(on_ctrl_break);
        if (dma) {
            ASSERT_EQ(select_device(DEV_SB_DMA), 1);
        }
        const std::vector<uint8_t> before = buffer(0, 2000);
        type("8000");
        key(KEY_ENTER);
        wait(100 * MS);
        at_next([] { host_request_break(); });
        static uint16_t quit_after;
        run([] {
            record_command();
            quit_after = quit_requested;
        });
        dos_ctrlbrk(nullptr);
        EXPECT_EQ(quit_after, 1);
        int32_t from = dma ? 6 : 0, end = from;
        while (end < 2000 && sample_buffer[end] == 200)
            end++;
        EXPECT_GT(end, 200);
        EXPECT_LT(end, 1800);
        if (dma) {
            EXPECT_EQ(sample_buffer[end], 128) << "the end byte";
            end++;
        }
        for (int32_t i = end; i < 2000; i++)
            ASSERT_EQ(sample_buffer[i], before[size_t(i)]) << i;
    }
}

// A DMA recording longer than one voice block's 24-bit length runs on in a
// continuation block: the whole block is recorded, the continuation's
// header taking the level before it, and only the six samples of the first
// header and the end byte are silence.
TEST_F(RecordCommand, DmaRecordingRunsOnPastTheVoiceBlockLimit)
{
    // A steady source long enough for the whole recording (12.6 minutes).
    std::vector<int16_t> level(800 * 1000, int16_t((200 - 128) * 256));
    ASSERT_TRUE(wav_write_file(source.c_str(), level.data(), level.size(), 1000));
    power_on_with_source();
    config.max_record_rate = 22050;
    const int32_t n = 6 + 0xFFFFFD + 4 + 50 + 1;
    free_sample_buffer();
    config.memory_limit = n + 4096;
    dos_memory_wanted(uint32_t(config.memory_limit));
    ASSERT_EQ(allocate_sample_buffer(), 0);
    ASSERT_GE(buffer_capacity, n + 100);
    std::memset(sample_buffer, 7, size_t(n) + 100);
    block_start = 0;
    block_end = n;
    ASSERT_EQ(select_device(DEV_SB_DMA), 1);
    type("22050");
    key(KEY_ENTER);
    run([] { record_command(); });
    for (int32_t i = 0; i < 6; i++)
        ASSERT_EQ(sample_buffer[i], 128) << i;
    EXPECT_EQ(std::count(sample_buffer + 6, sample_buffer + n - 1, 200), n - 7);
    EXPECT_EQ(sample_buffer[n - 1], 128);
    EXPECT_EQ(std::count(sample_buffer + n, sample_buffer + n + 100, 7), 100);
}

}  // namespace
