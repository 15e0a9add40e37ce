// Sounds larger than the stored 1 MB limit: /M gives the run a buffer of its
// size, and a long sound loads, takes Volume over the whole of it and is
// saved as raw bytes exactly as the arithmetic says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/block/block_work.h"
#include "editor/command_line.h"
#include "editor/config/config_block.h"
#include "editor/editing_state.h"
#include "editor/files/sound_file_load.h"
#include "editor/files/sound_file_save.h"
#include "platform/core/machine.h"
#include "tests/editor/editor_scenario.h"
#include "tests/editor/sonivex_run.h"
#include "tests/editor/waveform_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

class LongSound : public ::testing::Test {
protected:
    std::string dir;
    ConfigBlock stored = config;

    void SetUp() override
    {
        machine_power_on_for_test(MachineConfig{});
        dir = make_temp_dir();
    }
    void TearDown() override
    {
        free_sample_buffer();
        config = stored;
        std::filesystem::remove_all(dir);
    }
    void options(std::vector<std::string> args)
    {
        std::vector<char *> argv{const_cast<char *>("sonivex")};
        for (std::string &a : args)
            argv.push_back(a.data());
        parse_command_line(int(argv.size()), argv.data());
    }
};

TEST_F(LongSound, MemoryOptionSetsTheBufferBeyondTheMachineSetting)
{
    struct Case {
        const char *option;
        int32_t capacity;
    } cases[] = {
        {"/M64", 64 * 1024 - 20},      // below the machine's 1024 KB
        {"/M4096", 4096 * 1024 - 20},  // the machine grows to it
        {"/M97656", 99999724},         // the 8-digit fields' limit
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        free_sample_buffer();
        options({c.option});
        EXPECT_EQ(allocate_sample_buffer(), 0);
        EXPECT_EQ(buffer_capacity, c.capacity);
    }
}

// Volume at 150 % on every sample of a raw file filling most of the buffer,
// then the whole sound saved raw; the 50 MB run is left to unsanitized builds.
TEST_F(LongSound, LoadVolumeAndSaveRawOverTheWholeSound)
{
    struct Case {
        const char *option;
        size_t bytes;
    } cases[] = {
        {"/M4096", 3u << 20},
        {"/M65536", 50u << 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        if (SANITIZED && c.bytes > (8u << 20))
            continue;
        Bytes sound(c.bytes);
        uint32_t x = 12345;
        for (uint8_t &s : sound) {
            x = x * 1103515245u + 12345u;
            s = uint8_t(x >> 23);
        }
        std::string in = dir + "/long.raw", out = dir + "/out.raw";
        write_file(in, sound);
        free_sample_buffer();
        options({c.option});
        ASSERT_EQ(allocate_sample_buffer(), 0);
        ASSERT_EQ(load_sound_file(in.c_str(), buffer_capacity, sample_buffer), 0);
        ASSERT_EQ(loaded_length, int32_t(c.bytes));
        sample_length = loaded_length;
        scale_samples(sample_length, 0, 150);
        ASSERT_EQ(write_sound_file(out.c_str(), sample_length, 0, SAVE_RAW), 0);
        for (uint8_t &s : sound) {
            int v = (s - 128) * 150 / 100 + 128;
            s = uint8_t(v > 255 ? 255 : v < 0 ? 0 : v);
        }
        Bytes saved = read_file(out);
        ASSERT_EQ(saved.size(), sound.size());
        EXPECT_TRUE(saved == sound);
        std::remove(in.c_str());
        std::remove(out.c_str());
    }
}

// The whole of a long sound in the graph: a loud stretch in its middle
// lands in the middle columns, and the end index shows all its digits.
using LongSoundScreen = GraphScreen;

TEST_F(LongSoundScreen, GraphAndIndexFieldsOverTheWholeSound)
{
    for (int32_t n : {3000000, 50000000}) {
        SCOPED_TRACE(n);
        if (SANITIZED && n > 8000000)
            continue;
        std::vector<uint8_t> sound(size_t(n), 128);
        int32_t loud = n / 2, loud_end = n / 2 + n / 100;
        std::fill(sound.begin() + loud, sound.begin() + loud_end, 255);
        load(sound);
        draw_start_screen();
        int top = graph_centre - 127;
        int first = -1, last = -1;
        for (int x = 2; x <= graph_right; x++)
            if (pixel(x, top) == GREEN) {
                first = first < 0 ? x : first;
                last = x;
            }
        EXPECT_GE(first, index_to_column(loud));
        EXPECT_LE(last, index_to_column(loud_end) + 1);
        EXPECT_GT(last, first);
        char end[16];
        std::snprintf(end, sizeof end, "%08ld", long(n));
        EXPECT_TRUE(text_in_colour(288, STATUS_Y, end, 7)) << end;
        EXPECT_TRUE(text_in_colour(24, STATUS_Y, "00000000", 7));
    }
}

}  // namespace
