// Creative Voice Files of any length and rate the editor holds: saved and
// loaded back whole, past the 24-bit block length and above the rates a
// time constant carries, and read the same by sox.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "editor/editing_state.h"
#include "editor/files/sound_file_load.h"
#include "editor/files/sound_file_save.h"
#include "platform/core/machine.h"
#include "tests/editor/sonivex_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t LONGEST = 17000000;
constexpr int32_t BLOCK_MAX = 0xFFFFFF;  // a block's 24-bit length

class VoiceRoundTrip : public ::testing::Test {
protected:
    // Built once: a sound of LONGEST samples with no period a misplaced
    // block could hide in, and the place it loads back to.
    static Bytes *sound;
    static Bytes *back;
    std::string dir;

    static void SetUpTestSuite()
    {
        sound = new Bytes(size_t(LONGEST) + SAMPLE_RESERVE);
        uint32_t s = 1;
        for (uint8_t &b : *sound) {
            s = s * 1103515245u + 12345u;
            b = uint8_t(s >> 16);
        }
        back = new Bytes(size_t(LONGEST) + SAMPLE_RESERVE);
    }
    static void TearDownTestSuite()
    {
        delete sound;
        delete back;
    }
    void SetUp() override
    {
        machine_power_on_for_test(MachineConfig{});
        dir = make_temp_dir();
        sample_buffer = sound->data();
        buffer_capacity = LONGEST;
    }
    void TearDown() override
    {
        sample_buffer = nullptr;
        buffer_capacity = 0;
        std::filesystem::remove_all(dir);
    }
    // Saves n samples at rate and loads them back into room for exactly n;
    // true when every sample came back.
    bool round_trip(const std::string &path, int32_t n, uint16_t rate)
    {
        sample_rate = rate;
        EXPECT_EQ(write_sound_file(path.c_str(), n, 0, SAVE_VOICE), 0);
        loaded_length = 0;
        EXPECT_EQ(load_sound_file(path.c_str(), n, back->data()), 0);
        return loaded_length == n && std::memcmp(back->data(), sound->data(), size_t(n)) == 0;
    }
};

Bytes *VoiceRoundTrip::sound;
Bytes *VoiceRoundTrip::back;

TEST_F(VoiceRoundTrip, EveryLengthAndRateLoadsBackWhole)
{
    struct Rate {
        uint16_t saved;
        uint16_t loaded;     // what the time constant gives, or the rate itself
        uint8_t first_type;  // 1: time constant, 9: 32-bit rate
    } rates[] = {{4000, 4000, 1},   {11025, 11111, 1}, {22050, 22222, 1}, {44100, 45454, 1},
                 {62500, 62500, 1}, {62501, 62501, 9}, {64000, 64000, 9}, {65535, 65535, 9}};
    std::string path = dir + "/r.voc";
    for (int32_t n : {1, BLOCK_MAX - 2, BLOCK_MAX - 1, LONGEST}) {
        for (const Rate &r : rates) {
            SCOPED_TRACE(std::to_string(n) + " samples at " + std::to_string(r.saved) + " Hz");
            EXPECT_TRUE(round_trip(path, n, r.saved));
            EXPECT_EQ(file_rate, r.loaded);
            // The first block takes what its length field holds; the rest
            // follows in continuation blocks of a 4-byte head each.
            int32_t parameters = r.first_type == 1 ? 2 : 12;
            int32_t first = std::min(n, BLOCK_MAX - parameters);
            int64_t continuations = (int64_t(n - first) + BLOCK_MAX - 1) / BLOCK_MAX;
            EXPECT_EQ(std::filesystem::file_size(path),
                      uint64_t(26 + 4 + parameters + n + 4 * continuations + 1));
            Bytes head(32);
            FILE *f = std::fopen(path.c_str(), "rb");
            ASSERT_TRUE(f);
            EXPECT_EQ(std::fread(head.data(), 1, head.size(), f), head.size());
            std::fclose(f);
            EXPECT_EQ(head[26], r.first_type);
        }
    }
}

TEST_F(VoiceRoundTrip, SoxReadsLongAndFastFilesWhole)
{
    if (!have_sox())
        GTEST_SKIP() << "sox is not installed";
    struct Case {
        uint16_t rate;
        const char *sox_rate;  // as soxi prints it
    } cases[] = {{22050, "22222.2"}, {64000, "64000"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        std::string voc = dir + "/s.voc", u8 = dir + "/s.u8";
        EXPECT_TRUE(round_trip(voc, LONGEST, c.rate));
        EXPECT_EQ(shell_output("soxi -r '" + voc + "'"), std::string(c.sox_rate) + "\n");
        ASSERT_TRUE(shell("sox '" + voc + "' -t u8 '" + u8 + "'"));
        Bytes decoded = read_file(u8);
        ASSERT_EQ(decoded.size(), size_t(LONGEST));
        EXPECT_EQ(std::memcmp(decoded.data(), sound->data(), decoded.size()), 0);
    }
}

}  // namespace
