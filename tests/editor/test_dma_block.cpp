// Playing the marked block through the CT-VOICE driver: the voice header
// built over the block, the time constant, stopping, and the buffer left
// exactly as it was.
#include <gtest/gtest.h>
#include <vector>
#include "editor/playback/device_select.h"
#include "editor/playback/dma_block_play.h"
#include "editor/editing_state.h"
#include "editor/config/config_block.h"
#include "sound/ct_voice.h"
#include "platform/bios/bios.h"
#include "platform/chips/kbc.h"
#include "platform/core/machine.h"
#include "platform/chips/sound_blaster.h"
#include "platform/core/vtime.h"

namespace {

// What the driver saw shortly after the start.
uint8_t seen_header[6];
uint8_t seen_end;
uint8_t seen_level;
uint16_t seen_status;

void snapshot()
{
    std::copy(sample_buffer + block_start, sample_buffer + block_start + 6, seen_header);
    seen_end = sample_buffer[block_end];
    seen_level = blaster_output_level();
    seen_status = ctv_status;
}

void press_key() { kbc_press(0x1E); }

class DmaBlock : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine_power_on_for_test(MachineConfig{});
        config.sb_port_digit = 2;
        current_device = -1;
        dma_active = 0;
        ASSERT_EQ(select_device(DEV_SB_DMA), 1);
        ASSERT_EQ(dma_active, 1);
        storage.resize(4000);
        for (size_t i = 0; i < storage.size(); i++)
            storage[i] = uint8_t(i * 13 + 5);
        original = storage;
        sample_buffer = storage.data();
        sample_rate = 22000;
        std::fill(std::begin(seen_header), std::end(seen_header), 0xEE);
        bios_kbd_clear();
    }

    void TearDown() override
    {
        close_device(current_device);
        sample_buffer = nullptr;
    }

    void at(vclock after, vtimer_fn fn) { vtimer_set(vtimer_new(fn), vtime_now() + after); }

    std::vector<uint8_t> storage, original;
};

TEST_F(DmaBlock, BlockBecomesOneVoiceBlockAndIsRestoredByteForByte)
{
    block_start = 100;
    block_end = 1100;
    for (int i = 106; i < 1100; i++)
        storage[i] = 77;
    original = storage;
    at(2000, snapshot);
    vclock t0 = vtime_now();
    play_dma_block();
    EXPECT_EQ(storage, original);
    // type 1, length 1000 - 4 (time constant, pack byte, 994 samples), TC, unpacked
    const uint8_t header[6] = {1, 0xE4, 0x03, 0x00, 211, 0};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(seen_header[i], header[i]) << i;
    EXPECT_EQ(seen_end, 0);
    EXPECT_NE(seen_status, 0);
    EXPECT_EQ(seen_level, 77);
    // 994 samples of 45 us each
    EXPECT_GE(vtime_now() - t0, vclock(994 * 45 * 1193180ull / 1000000));
    EXPECT_EQ(ctv_status, 0);
}

// Past the 24-bit length a block goes on in a continuation block whose
// header covers 4 samples; the driver plays the rest after it.
TEST_F(DmaBlock, LongBlockGoesOnInAContinuationBlock)
{
    const int32_t first = 0xFFFFFD;  // samples in the first voice block
    storage.assign(size_t(first) + 6 + 4 + 1000 + 1, 128);
    sample_buffer = storage.data();
    block_start = 0;
    block_end = int32_t(storage.size()) - 1;
    storage[size_t(block_end - 1)] = 200;  // the last sample is heard
    original = storage;
    static uint8_t seam[5];
    static uint8_t *seam_at;
    seam_at = storage.data() + 6 + first;
    at(2000, [] {
        snapshot();
        std::copy(seam_at, seam_at + 5, seam);
    });
    static uint8_t last_level;
    // 45 us per sample at 22000 Hz: the last sample sounds at the end.
    vclock last = vclock((uint64_t(first) + 999) * 45 * 1193180ull / 1000000) + 25;
    at(last, [] { last_level = blaster_output_level(); });
    vclock t0 = vtime_now();
    play_dma_block();
    EXPECT_EQ(storage == original, true);
    const uint8_t header[6] = {1, 0xFF, 0xFF, 0xFF, 211, 0};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(seen_header[i], header[i]) << i;
    const uint8_t next[5] = {2, 0xE8, 0x03, 0x00, 128};  // 1000 samples follow
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(seam[i], next[i]) << i;
    EXPECT_EQ(seen_end, 0);
    EXPECT_EQ(last_level, 200);
    EXPECT_GE(vtime_now() - t0, vclock((uint64_t(first) + 1000) * 45 * 1193180ull / 1000000));
}

TEST_F(DmaBlock, TimeConstantFromTheSampleRateIsClamped)
{
    const struct {
        uint16_t rate;
        uint8_t tc;
    } cases[] = {{22000, 211}, {3000, 0}, {8000, 131}, {65535, 241}, {1000, 0}};
    block_start = 0;
    block_end = 20;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        sample_rate = c.rate;
        at(100, snapshot);
        play_dma_block();
        EXPECT_EQ(seen_header[4], c.tc);
        EXPECT_EQ(storage, original);
    }
}

TEST_F(DmaBlock, BlockUnderTenSamplesPlaysNothing)
{
    block_start = 50;
    block_end = 59;
    at(100, snapshot);
    vclock t0 = vtime_now();
    play_dma_block();
    EXPECT_LT(vtime_now() - t0, vclock(100));
    EXPECT_EQ(storage, original);

    block_end = 60;  // ten samples: played
    play_dma_block();
    EXPECT_EQ(seen_header[0], 1);
    EXPECT_EQ(seen_header[1], 6);
    EXPECT_EQ(storage, original);
}

TEST_F(DmaBlock, KeyStopsThePlayAndStaysForTheCaller)
{
    block_start = 0;
    block_end = 3900;
    at(20000, press_key);
    vclock t0 = vtime_now();
    play_dma_block();
    EXPECT_LT(vtime_now() - t0, vclock(3894 * 45 * 1193180ull / 1000000));
    EXPECT_EQ(storage, original);
    EXPECT_EQ(bioskey(1) >> 8, 0x1E);
}

}  // namespace
