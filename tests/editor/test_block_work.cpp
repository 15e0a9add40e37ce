// The editing operations on the sample buffer, from the values a user types:
// the amplitude commands, echo, rate conversion, the block edits, and files
// inserted or mixed at the block start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "editor/block/block_work.h"
#include "editor/editing_state.h"
#include "editor/files/sound_file_load.h"
#include "platform/core/machine.h"
#include "tests/editor/sonivex_run.h"
#include "tests/editor/voice_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t GUARD = 0x55;

Bytes ramp(size_t n, int first = 0, int step = 1)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(first + int(i) * step);
    return b;
}

// An IFF 8SVX file of one BODY whose stated length may be more than it
// holds (a file cut short); the FORM states as much.
Bytes svx_file(const Bytes &body, uint32_t stated)
{
    auto be32 = [](Bytes &b, uint32_t v) {
        b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    };
    Bytes f{'F', 'O', 'R', 'M'};
    be32(f, stated + 12);
    f.insert(f.end(), {'8', 'S', 'V', 'X', 'B', 'O', 'D', 'Y'});
    be32(f, stated);
    for (uint8_t b : body)
        f.push_back(uint8_t(b ^ 0x80));
    return f;
}

class BlockWork : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        machine_power_on_for_test(MachineConfig{});
        dir = make_temp_dir();
    }
    void TearDown() override
    {
        std::free(sample_buffer);
        sample_buffer = nullptr;
        mix_mode = 0;
        std::filesystem::remove_all(dir);
    }
    // The sound in a buffer of the given capacity (plus its reserve), the
    // rest guard bytes; the view shows the whole sound.
    void set_sound(const Bytes &sound, int32_t start, int32_t end, int32_t capacity = 4096)
    {
        std::free(sample_buffer);
        sample_buffer = static_cast<uint8_t *>(std::malloc(size_t(capacity + SAMPLE_RESERVE)));
        std::memset(sample_buffer, GUARD, size_t(capacity + SAMPLE_RESERVE));
        std::memcpy(sample_buffer, sound.data(), sound.size());
        buffer_capacity = capacity;
        sample_length = int32_t(sound.size());
        block_start = start;
        block_end = end;
        view_start = 0;
        view_length = sample_length;
    }
    Bytes sound() const { return Bytes(sample_buffer, sample_buffer + sample_length); }
    Bytes at(int32_t from, int32_t count) const
    {
        return Bytes(sample_buffer + from, sample_buffer + from + count);
    }
    std::string put(const char *name, const Bytes &bytes)
    {
        write_file(dir + "/" + name, bytes);
        return dir + "/" + name;
    }
    void expect_marks(int32_t length, int32_t start, int32_t end, int32_t vstart, int32_t vlength)
    {
        EXPECT_EQ(sample_length, length);
        EXPECT_EQ(block_start, start);
        EXPECT_EQ(block_end, end);
        EXPECT_EQ(view_start, vstart);
        EXPECT_EQ(view_length, vlength);
    }
};

TEST_F(BlockWork, ScaleSamplesTruncatesTowardZeroAndClips)
{
    struct Case {
        int16_t percent;
        Bytes in, out;
    } cases[] = {
        {50, {0, 127, 128, 255}, {64, 128, 128, 191}},
        {200, {0, 127, 128, 255}, {0, 126, 128, 255}},
        {999, {129, 127, 160}, {137, 119, 255}},
        {177, {128, 130, 120, 200}, {128, 131, 114, 255}},
    };
    for (const Case &c : cases) {
        Bytes s{7};
        s.insert(s.end(), c.in.begin(), c.in.end());
        s.push_back(9);
        set_sound(s, 1, 1 + int32_t(c.in.size()));
        scale_samples(int32_t(c.in.size()), 1, c.percent);
        EXPECT_EQ(at(1, int32_t(c.in.size())), c.out) << c.percent;
        EXPECT_EQ(sample_buffer[0], 7);
        EXPECT_EQ(sample_buffer[c.in.size() + 1], 9);
    }
    // Every value at every volume that can be typed and every gain that Max
    // Volume can find, in a block long enough for the work in runs.
    std::vector<int16_t> percents;
    for (int16_t percent = 1; percent <= 999; ++percent)
        percents.push_back(percent);
    for (int peak = 1; peak <= 128; ++peak)
        percents.push_back(int16_t(12800 / peak));
    for (int16_t percent : percents) {
        set_sound(ramp(600, 100), 0, 600);
        scale_samples(599, 0, percent);
        for (int32_t i = 0; i < 599; ++i) {
            int32_t v = (uint8_t(100 + i) - 128) * percent / 100 + 128;
            ASSERT_EQ(sample_buffer[i], std::clamp(v, 0, 255)) << percent << " " << i;
        }
        ASSERT_EQ(sample_buffer[599], uint8_t(100 + 599));
    }
}

TEST_F(BlockWork, MaxVolumeScanGivesTheGainAtEveryNewPeak)
{
    // A long block: its new peaks lie inside runs that the scan passes over
    // when nothing in them is louder.
    Bytes long_block(200, 129);
    long_block[0] = 130;
    long_block[150] = 140;
    long_block[199] = 0;
    struct Case {
        Bytes block;
        std::vector<uint16_t> gains;  // as the scan shows them
    } cases[] = {
        {{128, 130, 120, 200}, {6400, 1600, 177}}, {{129}, {12800}},  {{128, 128}, {}},
        {long_block, {6400, 1066, 100}},           {{0, 200}, {100}},  // the first sample is already full
        {{130, 255, 129, 0}, {6400, 100}},
    };
    for (const Case &c : cases) {
        set_sound(c.block, 0, int32_t(c.block.size()));
        std::vector<uint16_t> shown;
        int32_t position = 0;
        uint8_t peak = 0;
        while (uint16_t gain = next_peak_gain(position, block_end, peak)) {
            shown.push_back(gain);
            if (gain == 100)
                break;
        }
        EXPECT_EQ(shown, c.gains);
    }
}

TEST_F(BlockWork, FadeOutRampsTowardsTheBlockEnd)
{
    set_sound({1, 255, 255, 255, 255, 2}, 1, 5);
    fade_out_samples(1, 4, 100);
    EXPECT_EQ(sound(), (Bytes{1, 255, 223, 191, 159, 2}));

    // Half way down, on samples below silence: truncation toward zero.
    set_sound(Bytes(10, 0), 0, 10);
    fade_out_samples(0, 10, 50);
    EXPECT_EQ(sound(), (Bytes{0, 0, 13, 13, 26, 26, 39, 39, 52, 52}));
}

TEST_F(BlockWork, FadeOutOfLongBlocksAsOneSampleAtATime)
{
    // Short blocks, where the scale changes nearly every sample, and long
    // ones, where it holds for long stretches worked in groups.
    for (int32_t count : {2, 17, 4095, 4097, 100000, 1000003}) {
        for (int32_t percent : {1, 37, 100}) {
            Bytes s = ramp(size_t(count) + 1, 5, 77);
            set_sound(s, 0, count, count + 1);
            fade_out_samples(0, count, percent);
            for (int32_t i = 0; i < count; ++i) {
                int64_t k = count - int64_t(i) * percent / 100;
                s[size_t(i)] = uint8_t((s[size_t(i)] - 128) * k / count + 128);
            }
            ASSERT_EQ(sound(), s) << count << " " << percent;
        }
    }
}

TEST_F(BlockWork, ReverseAndAmigafy)
{
    set_sound({9, 1, 2, 3, 8}, 1, 4);
    reverse_samples(1, 3);
    EXPECT_EQ(sound(), (Bytes{9, 3, 2, 1, 8}));
    reverse_samples(0, 4);
    EXPECT_EQ(sound(), (Bytes{1, 2, 3, 9, 8}));
    for (int32_t count = 1; count < 40; ++count) {
        Bytes s = ramp(size_t(count) + 2, 1);
        set_sound(s, 1, 1 + count);
        reverse_samples(1, count);
        std::reverse(s.begin() + 1, s.begin() + 1 + count);
        EXPECT_EQ(sound(), s) << count;
    }

    set_sound({5, 0x00, 0xFF, 0x80, 0x7F, 5}, 1, 5);
    amigafy_samples(1, 4);
    EXPECT_EQ(sound(), (Bytes{5, 0x80, 0x7F, 0x00, 0xFF, 5}));
    amigafy_samples(1, 4);
    EXPECT_EQ(sound(), (Bytes{5, 0x00, 0xFF, 0x80, 0x7F, 5}));
}

TEST_F(BlockWork, EchoAddsTheUnchangedBlockLater)
{
    // The tail runs past the end of the sound: it grows, from silence.
    set_sound(Bytes(4, 228), 0, 4);
    EXPECT_EQ(echo_block(2, 50), 0);
    EXPECT_EQ(sound(), (Bytes{228, 228, 255, 255, 178, 178}));
    expect_marks(6, 0, 6, 0, 6);

    // Inside the sound: its samples take the echo, the length stays.
    set_sound({228, 228, 100, 100}, 0, 2);
    view_length = 1;
    EXPECT_EQ(echo_block(2, 50), 0);
    EXPECT_EQ(sound(), (Bytes{228, 228, 150, 150}));
    expect_marks(4, 0, 4, 0, 4);

    // A delay shorter than the block echoes the old samples, not the new;
    // large volumes clip without wrapping.
    set_sound({255, 0, 128, 128, 7}, 0, 4);
    EXPECT_EQ(echo_block(1, 999), 0);
    EXPECT_EQ(sound(), (Bytes{255, 255, 0, 128, 7}));
    expect_marks(5, 0, 5, 0, 5);
}

TEST_F(BlockWork, EchoOfLongBlocksAsOneSampleAtATimeFromTheTop)
{
    // Blocks long enough for the work in runs, with delays shorter than a
    // run, about one, and longer; the block starts and ends off any run.
    for (int32_t delay : {1, 5, 31, 32, 33, 100, 1000}) {
        for (int16_t volume : {1, 50, 999}) {
            Bytes s = ramp(1500, 3, 37);
            set_sound(s, 7, 1203);
            ASSERT_EQ(echo_block(delay, volume), 0);
            s.resize(std::max<size_t>(s.size(), size_t(1203 + delay)), 128);
            for (int32_t i = 1202; i >= 7; --i) {
                int32_t t = s[size_t(i + delay)] + (s[size_t(i)] - 128) * volume / 100;
                s[size_t(i + delay)] = uint8_t(std::clamp(t, 0, 255));
            }
            ASSERT_EQ(sound(), s) << delay << " " << volume;
        }
    }
}

TEST_F(BlockWork, EchoTailMayReachTheCapacityExactly)
{
    set_sound(Bytes(10, 200), 5, 10, 20);
    EXPECT_EQ(echo_block(11, 100), ERR_MEMORY);
    expect_marks(10, 5, 10, 0, 10);
    EXPECT_EQ(sound(), Bytes(10, 200));
    EXPECT_EQ(echo_block(10, 100), 0);
    expect_marks(20, 5, 20, 0, 20);
    EXPECT_EQ(sound(), (Bytes{200, 200, 200, 200, 200, 200, 200, 200, 200, 200,
                              128, 128, 128, 128, 128, 200, 200, 200, 200, 200}));
    EXPECT_EQ(sample_buffer[20], GUARD);
}

TEST_F(BlockWork, RateConversionLength)
{
    struct Case {
        uint16_t old_rate, new_rate;
        int32_t length, expected;
    } cases[] = {
        {22000, 11000, 20, 10},
        {11000, 22000, 10, 22},
        {11000, 8000, 30, 22},
        {5500, 7333, 5499, 7332},            // the rounded ratio lands below 7333
        {65535, 1000, 20, 1},                // never an empty block
        {1000, 65535, 50000000, INT32_MAX},  // past any buffer, no overflow
    };
    for (const Case &c : cases)
        EXPECT_EQ(converted_length(c.old_rate, c.new_rate, c.length), c.expected)
            << c.old_rate << " -> " << c.new_rate;
}

TEST_F(BlockWork, RateConversionDropsOrRepeatsSamples)
{
    set_sound(ramp(24, 0, 10), 0, 20);
    convert_block_rate(22000, 11000, 10);
    EXPECT_EQ(sound(), (Bytes{0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 210, 220, 230}));
    expect_marks(14, 0, 10, 0, 14);

    set_sound(ramp(12, 0, 10), 0, 10);
    convert_block_rate(11000, 22000, 22);
    EXPECT_EQ(sound(), (Bytes{0,  0,  10, 10, 20, 20, 30, 30, 40,  40,  50,  50,
                              60, 60, 70, 70, 80, 80, 90, 90, 100, 100, 100, 110}));
    expect_marks(24, 0, 22, 0, 22);

    // A third of the samples kept from the middle of a sound; the view
    // follows only as far as the sound goes.
    set_sound(ramp(40, 0, 1), 5, 35);
    view_start = 2;
    view_length = 10;
    convert_block_rate(33000, 11000, converted_length(33000, 11000, 30));
    EXPECT_EQ(sound(), (Bytes{0, 1, 2, 3, 4, 5, 8, 11, 14, 17, 20, 23, 26, 29, 32, 35, 36, 37, 38, 39}));
    expect_marks(20, 5, 15, 2, 13);
}

TEST_F(BlockWork, RateConversionGrowingABlockAtTheEndRepeatsSilence)
{
    // The boundary sample of a block at the sound's end is the first place
    // of the free space, which is silence: what lies there (the guard bytes
    // here, a deleted sound in the editor) must not come into the sound.
    set_sound(ramp(11, 0, 10), 0, 11);
    convert_block_rate(11000, 22000, 24);
    EXPECT_EQ(sound(), (Bytes{0,  0,  10, 10, 20, 20, 30, 30, 40,  40,  50,  50,
                              60, 60, 70, 70, 80, 80, 90, 90, 100, 100, 128, 128}));
    expect_marks(24, 0, 24, 0, 24);
}

TEST_F(BlockWork, RateConversionWithRemainderSteps)
{
    // 3 : 2 down keeps the samples at ceil(k * 3 / 2) - 1; 2 : 3 up repeats
    // every other one.
    set_sound(ramp(31, 0, 1), 0, 30);
    int32_t shorter = converted_length(12000, 8000, 30);
    ASSERT_EQ(shorter, 20);
    convert_block_rate(12000, 8000, shorter);
    EXPECT_EQ(sound(), (Bytes{0, 1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, 17, 19, 20, 22, 23, 25, 26, 28, 30}));
    expect_marks(21, 0, 20, 0, 21);

    set_sound(ramp(21, 0, 1), 0, 20);
    int32_t longer = converted_length(8000, 12000, 20);
    ASSERT_EQ(longer, 31);
    convert_block_rate(8000, 12000, longer);
    EXPECT_EQ(sound(), (Bytes{0,  1,  1,  2,  3,  3,  4,  5,  5,  6,  7,  7,  8,  9,  9,  10,
                              11, 11, 12, 13, 13, 14, 15, 15, 16, 17, 17, 18, 19, 19, 20, 20}));
    expect_marks(32, 0, 31, 0, 31);
}

TEST_F(BlockWork, RateConversionOfLongBlocksAsOneStepAtATime)
{
    // Over many periods of the step pattern and into a part of one, from
    // the middle of a sound; the sample before the block and those after
    // it must come through.
    struct Case {
        uint16_t old_rate, new_rate;
    } cases[] = {{22050, 11025}, {11025, 16000}, {44100, 8000},  {8000, 44100}, {65535, 1000},
                 {1000, 65535},  {12345, 11111}, {11111, 12345}, {65535, 65534}};
    for (const Case &c : cases) {
        for (int32_t length : {37, 100000}) {
            Bytes s = ramp(size_t(length) + 20, 3, 77);
            int32_t start = 7, end = 7 + length;
            int32_t new_length = converted_length(c.old_rate, c.new_rate, length);
            set_sound(s, start, end, int32_t(s.size()) + new_length);
            convert_block_rate(c.old_rate, c.new_rate, new_length);

            // The same steps one at a time, in a buffer of the same size.
            s.resize(s.size() + size_t(new_length), GUARD);
            uint8_t *b = s.data();
            int32_t diff = new_length - length, sound_length = length + 20;
            uint32_t q = c.old_rate / c.new_rate, r = c.old_rate % c.new_rate, acc = c.new_rate;
            if (diff < 0) {
                for (int32_t dst = start, src = start; src < end;) {
                    b[dst++] = b[src];
                    src += int32_t(q);
                    if (acc < r) {
                        acc += c.new_rate;
                        ++src;
                    }
                    acc -= r;
                }
                std::memmove(b + end + diff, b + end, size_t(sound_length - end));
            } else {
                std::memmove(b + end + 1 + diff, b + end + 1, size_t(sound_length - end - 1));
                for (int32_t dst = end + diff, src = end; dst > start;) {
                    b[dst--] = b[src];
                    if (acc < r) {
                        acc += c.new_rate;
                        --src;
                    }
                    acc -= r;
                }
            }
            s.resize(size_t(sound_length + diff));
            ASSERT_EQ(sound(), s) << c.old_rate << " -> " << c.new_rate << ", " << length;
        }
    }
}

TEST_F(BlockWork, DeleteClosesTheGap)
{
    struct Case {
        int32_t start, end;
        int32_t length, new_start;
    } cases[] = {
        {10, 20, 90, 10},
        {90, 100, 90, 89},
        {0, 1, 99, 0},
    };
    for (const Case &c : cases) {
        set_sound(ramp(100, 1), c.start, c.end);
        view_start = 30;
        view_length = 5;
        delete_block_samples();
        Bytes expected = ramp(100, 1);
        expected.erase(expected.begin() + c.start, expected.begin() + c.end);
        EXPECT_EQ(sound(), expected);
        expect_marks(c.length, c.new_start, c.new_start + 1, 0, c.length);
    }
    // The whole sound: one sample of silence is left.
    set_sound(ramp(100, 1), 0, 100);
    delete_block_samples();
    EXPECT_EQ(sound(), Bytes{128});
    expect_marks(1, 0, 1, 0, 1);
}

TEST_F(BlockWork, InsertOpensAGapOfSilence)
{
    struct Case {
        int32_t start, end, count;
    } cases[] = {{10, 20, 5}, {0, 3, 7}, {99, 100, 1}};
    for (const Case &c : cases) {
        set_sound(ramp(100, 1), c.start, c.end);
        view_length = 50;
        insert_silence(c.count);
        Bytes expected = ramp(100, 1);
        expected.insert(expected.begin() + c.start, size_t(c.count), 128);
        EXPECT_EQ(sound(), expected);
        EXPECT_EQ(at(100 + c.count, 15), Bytes(15, 128));
        expect_marks(100 + c.count, c.start, c.end + c.count, 0, 50 + c.count);
    }
    // Exactly the free room: the silence after the end goes into the reserve.
    set_sound(ramp(100, 1), 10, 20, 120);
    insert_silence(20);
    EXPECT_EQ(at(120, 15), Bytes(15, 128));
    EXPECT_EQ(sample_buffer[135], GUARD);
}

TEST_F(BlockWork, EditsOnSoundsBeyondSixtyFourKilobytes)
{
    // Counts and positions well past 16 bits, blocks crossing 64 KB lines.
    const int32_t n = 200000;
    Bytes reference = ramp(size_t(n), 3, 7);
    set_sound(reference, 60000, 140000, 400000);
    insert_silence(70000);
    reference.insert(reference.begin() + 60000, 70000, 128);
    EXPECT_EQ(sound(), reference);

    delete_block_samples();  // the block is now 60000 .. 210000
    reference.erase(reference.begin() + 60000, reference.begin() + 210000);
    EXPECT_EQ(sound(), reference);
    expect_marks(120000, 60000, 60001, 0, 120000);

    block_end = 131072 + 5;
    reverse_samples(block_start, block_end - block_start);
    std::reverse(reference.begin() + 60000, reference.begin() + 131077);
    EXPECT_EQ(sound(), reference);
}

TEST_F(BlockWork, InsertFileParksTheTailAboveTheLoadersSilence)
{
    Bytes file = ramp(100, 200);
    std::string raw = put("raw.snd", file);
    std::string voc = put("one.voc", voice_file(file));
    for (const std::string &path : {raw, voc}) {
        set_sound(ramp(50, 1), 10, 20);
        EXPECT_EQ(insert_file_samples(path.c_str()), 0);
        Bytes expected = ramp(50, 1);
        expected.insert(expected.begin() + 10, file.begin(), file.end());
        EXPECT_EQ(sound(), expected);
        EXPECT_EQ(at(150, 15), Bytes(15, 128));
        expect_marks(150, 10, 120, 0, 150);
    }
    // Free room only a little larger than the file: the loader's silence
    // after the samples lands where the tail was parked.
    for (int32_t spare : {0, 1, 15, 16}) {
        set_sound(ramp(50, 1), 10, 20, 150 + spare);
        EXPECT_EQ(insert_file_samples(raw.c_str()), 0) << spare;
        Bytes expected = ramp(50, 1);
        expected.insert(expected.begin() + 10, file.begin(), file.end());
        EXPECT_EQ(sound(), expected) << spare;
    }
}

TEST_F(BlockWork, InsertFileOfACutFileMakesUpItsStatedLength)
{
    // 30 samples of 100 stated: more than the file's bytes, so the load is
    // refused at first and done again with all the free room.
    Bytes body = ramp(30, 200);
    std::string path = put("cut.8svx", svx_file(body, 100));
    set_sound(ramp(50, 1), 10, 20, 400);
    EXPECT_EQ(insert_file_samples(path.c_str()), 0);
    Bytes expected = ramp(50, 1);
    body.resize(100, 128);
    expected.insert(expected.begin() + 10, body.begin(), body.end());
    EXPECT_EQ(sound(), expected);
    EXPECT_EQ(at(150, 15), Bytes(15, 128));
    expect_marks(150, 10, 120, 0, 150);
}

TEST_F(BlockWork, CompressedFilesInsertAndMixAllTheyDecodeTo)
{
    // 2000 samples of 200 make a FLAC file of far fewer bytes.
    if (!have_sox())
        GTEST_SKIP() << "sox is not installed";
    put("level.u8", Bytes(2000, 200));
    ASSERT_TRUE(shell("cd '" + dir + "' && sox -D -t u8 -r 8000 -c 1 level.u8 -b 16 level.flac"));
    std::string flac = dir + "/level.flac";
    ASSERT_LT(read_file(flac).size(), 2000u);

    set_sound(ramp(50, 1), 10, 20);
    EXPECT_EQ(insert_file_samples(flac.c_str()), 0);
    Bytes expected = ramp(50, 1);
    expected.insert(expected.begin() + 10, 2000, 200);
    EXPECT_EQ(sound(), expected);
    expect_marks(2050, 10, 2020, 0, 2050);

    // Mixed past the end of the sound: added to silence all the way.
    set_sound(Bytes(100, 130), 80, 90, 8192);
    sample_buffer[500] = 7;
    EXPECT_EQ(mix_file_samples(flac.c_str(), 100), 0);
    expected.assign(80, 130);
    expected.insert(expected.end(), 20, 202);
    expected.insert(expected.end(), 1980, 200);
    EXPECT_EQ(sound(), expected);

    // A file of no samples inserts one, as an 8SVX file without a BODY
    // does, and the tail moves past it whole.
    ASSERT_TRUE(shell("cd '" + dir + "' && sox -D -n -r 8000 -c 1 -b 16 empty.aiff trim 0 0"));
    set_sound(ramp(50, 1), 10, 20);
    EXPECT_EQ(insert_file_samples((dir + "/empty.aiff").c_str()), 0);
    expected = ramp(50, 1);
    EXPECT_EQ(at(0, 10), Bytes(expected.begin(), expected.begin() + 10));
    EXPECT_EQ(at(11, 40), Bytes(expected.begin() + 10, expected.end()));
    expect_marks(51, 10, 21, 0, 51);
}

TEST_F(BlockWork, InsertFileFailuresLeaveTheSound)
{
    Bytes broken = voice_file(ramp(60, 9));
    broken.pop_back();  // no terminator: the samples are read, then refused
    struct Case {
        std::string path;
        int32_t capacity;
        int code;
    } cases[] = {
        {dir + "/missing.snd", 4096, ERR_OPEN},
        {put("big.snd", ramp(100)), 149, ERR_MEMORY},
        {put("broken.voc", broken), 4096, ERR_FORMAT},
        {put("short.voc", Bytes(VOICE_SIGNATURE, VOICE_SIGNATURE + 22)), 4096, ERR_READ},
    };
    for (const Case &c : cases) {
        set_sound(ramp(50, 1), 10, 20, c.capacity);
        EXPECT_EQ(insert_file_samples(c.path.c_str()), c.code) << c.path;
        EXPECT_EQ(sound(), ramp(50, 1)) << c.path;
        expect_marks(50, 10, 20, 0, 50);
    }
}

TEST_F(BlockWork, MixFileAddsAtTheBlockStart)
{
    struct Case {
        const char *what;
        Bytes file;
        bool as_voice;
        int16_t percent;
        uint8_t onto, result;
    } cases[] = {
        {"228s onto silence", Bytes(40, 228), false, 100, 128, 228},
        {"228s onto 228s", Bytes(40, 228), true, 100, 228, 255},
        {"0s at half volume", Bytes(40, 0), false, 50, 128, 64},
    };
    for (const Case &c : cases) {
        std::string path = put("mix", c.as_voice ? voice_file(c.file) : c.file);
        Bytes s(100, c.onto);
        s[9] = s[50] = 1;
        set_sound(s, 10, 20, 8192);
        mix_percent = 0;
        EXPECT_EQ(mix_file_samples(path.c_str(), c.percent), 0) << c.what;
        Bytes expected = s;
        std::fill(expected.begin() + 10, expected.begin() + 50, c.result);
        EXPECT_EQ(sound(), expected) << c.what;
        EXPECT_EQ(mix_percent, c.percent);
        EXPECT_EQ(mix_mode, 0);
        expect_marks(100, 10, 20, 0, 100);
    }
}

TEST_F(BlockWork, MixFilePastTheEndGrowsTheSound)
{
    std::string path = put("mix", ramp(50, 100, 2));
    set_sound(Bytes(100, 130), 80, 90, 8192);
    sample_buffer[100] = 7;  // stale bytes after the end count as silence
    EXPECT_EQ(mix_file_samples(path.c_str(), 100), 0);
    Bytes expected(80, 130);
    for (int i = 0; i < 50; ++i)
        expected.push_back(uint8_t((i < 20 ? 130 : 128) + (100 + 2 * i) - 128));
    EXPECT_EQ(sound(), expected);
    expect_marks(130, 80, 120, 0, 130);
}

TEST_F(BlockWork, MixFileFailuresLeaveTheSound)
{
    Bytes broken = voice_file(ramp(60, 9));
    broken.pop_back();
    Bytes type8 = broken;  // a block the loader refuses after the samples
    type8.insert(type8.end(), {8, 0, 0, 0});
    struct Case {
        std::string path;
        int32_t capacity;
        int code;
    } cases[] = {
        {dir + "/missing.snd", 8192, ERR_OPEN},
        // The space is what is left above the block start and the reading area.
        {put("big.snd", ramp(100)), 4096 + 10 + 99, ERR_MEMORY},
        {put("broken.voc", broken), 8192, ERR_FORMAT},
        {put("type8.voc", type8), 8192, ERR_FORMAT},
    };
    for (const Case &c : cases) {
        set_sound(ramp(50, 1), 10, 20, c.capacity);
        EXPECT_EQ(mix_file_samples(c.path.c_str(), 100), c.code) << c.path;
        EXPECT_EQ(sound(), ramp(50, 1)) << c.path;
        expect_marks(50, 10, 20, 0, 50);
    }
}

TEST_F(BlockWork, MixFileOfACutFilePastTheEndAddsSilence)
{
    // 30 samples of 100 stated, mixed from 80 on into a sound of 100: the
    // sound grows to 180, and what the file lacks is silence, whatever the
    // free room held before.
    Bytes body = ramp(30, 200);
    std::string path = put("cut.8svx", svx_file(body, 100));
    set_sound(Bytes(100, 130), 80, 90, 8192);
    std::memset(sample_buffer + 100, 7, 200);
    EXPECT_EQ(mix_file_samples(path.c_str(), 100), 0);
    Bytes expected(100, 130);
    for (int i = 0; i < 20; ++i)
        expected[size_t(80 + i)] = uint8_t(130 + body[size_t(i)] - 128);
    for (int i = 20; i < 30; ++i)
        expected.push_back(body[size_t(i)]);
    expected.resize(180, 128);
    EXPECT_EQ(sound(), expected);
    EXPECT_EQ(at(180, 16), Bytes(16, 128));
    expect_marks(180, 80, 170, 0, 180);
}

TEST_F(BlockWork, MixFileKeepsASoundThatReachesIntoTheReadingArea)
{
    // The mix stays out of the top 4096 samples of the buffer; a sound that
    // fills them keeps its own samples there.
    Bytes s = ramp(5000, 1, 3);
    std::string path = put("mix", Bytes(30, 129));
    set_sound(s, 0, 10, 5000);
    EXPECT_EQ(mix_file_samples(path.c_str(), 100), 0);
    for (int i = 0; i < 30; ++i)
        s[size_t(i)] = uint8_t(std::min(255, s[size_t(i)] + 1));
    EXPECT_EQ(sound(), s);
}

}  // namespace
