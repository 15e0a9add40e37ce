// Loading WAV files: files made by sox in every sample format we read, the
// rounding to 8 bits, the rate halving, the chunk walk, and the files that
// must be refused without a byte written. Voice files of 16-bit and stereo
// blocks from sox go through the same conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/editing_state.h"
#include "editor/files/sound_file_load.h"
#include "platform/core/machine.h"
#include "tests/editor/load_fixture.h"
#include "tests/editor/sonivex_run.h"

namespace {

void le(Bytes &b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void chunk(Bytes &file, const char *id, const Bytes &body, bool pad = true)
{
    file.insert(file.end(), id, id + 4);
    le(file, uint32_t(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    if (pad && (body.size() & 1))
        file.push_back(0);
}

Bytes fmt_body(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    Bytes f;
    le(f, tag, 2);
    le(f, channels, 2);
    le(f, rate, 4);
    le(f, rate * channels * bits / 8, 4);
    le(f, channels * bits / 8, 2);
    le(f, bits, 2);
    return f;
}

Bytes riff(const Bytes &chunks)
{
    Bytes f{'R', 'I', 'F', 'F'};
    le(f, uint32_t(chunks.size() + 4), 4);
    f.insert(f.end(), {'W', 'A', 'V', 'E'});
    f.insert(f.end(), chunks.begin(), chunks.end());
    return f;
}

Bytes wav(const Bytes &fmt, const Bytes &data)
{
    Bytes chunks;
    chunk(chunks, "fmt ", fmt);
    chunk(chunks, "data", data);
    return riff(chunks);
}

Bytes s16(std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values)
        le(b, uint32_t(v), 2);
    return b;
}

class WavLoad : public LoadFixture {
protected:
    int load(const Bytes &bytes, int32_t space = SPACE) { return LoadFixture::load(bytes, space, "f.wav"); }
    Bytes loaded() const { return Bytes(area.begin(), area.begin() + loaded_length); }
    bool untouched() const
    {
        for (uint8_t b : area)
            if (b != GUARD)
                return false;
        return true;
    }
};

TEST_F(WavLoad, SixteenBitRoundsToNearestAndClips)
{
    ASSERT_EQ(
        load(wav(fmt_body(1, 1, 22050, 16), s16({-32768, 32767, 0, 127, 128, -128, -129, 256, -32640}))), 0);
    EXPECT_EQ(loaded(), (Bytes{0, 255, 128, 128, 129, 128, 127, 129, 1}));
    EXPECT_EQ(file_rate, 22050);
    // The silence after a loaded sound.
    EXPECT_EQ(area[loaded_length], 128);
}

TEST_F(WavLoad, FloatIsClippedAndChannelsAreAveraged)
{
    Bytes data;
    for (float f : {1.5f, -3.0f, NAN, 0.5f, -1.0f}) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        le(data, bits, 4);
    }
    ASSERT_EQ(load(wav(fmt_body(3, 1, 8000, 32), data)), 0);
    EXPECT_EQ(loaded(), (Bytes{255, 0, 128, 192, 0}));

    // Three channels: the mean, rounded once.
    ASSERT_EQ(load(wav(fmt_body(1, 3, 8000, 8), {10, 20, 31, 255, 0, 0})), 0);
    EXPECT_EQ(loaded(), (Bytes{20, 85}));
}

TEST_F(WavLoad, RatesAboveAWordAreHalvedByAveragingPairs)
{
    // 200 kHz halves twice to 50 kHz: groups of four frames; the last,
    // incomplete group is dropped.
    ASSERT_EQ(load(wav(fmt_body(1, 1, 200000, 8), {0, 4, 8, 12, 100, 100, 100, 101, 7, 7})), 0);
    EXPECT_EQ(file_rate, 50000);
    EXPECT_EQ(loaded(), (Bytes{6, 100}));
    // 65535 itself stays.
    ASSERT_EQ(load(wav(fmt_body(1, 1, 65535, 8), {1, 2, 3})), 0);
    EXPECT_EQ(file_rate, 65535);
    EXPECT_EQ(loaded_length, 3);
}

// Layouts of every integer width, with and without halving, against the
// mean worked out the long way: full-scale values, values on either side
// of a rounding step, and enough frames for many blocks of work.
TEST_F(WavLoad, EveryIntegerLayoutGivesTheRoundedMean)
{
    struct Layout {
        uint16_t bits, channels;
        uint32_t rate;
    } layouts[] = {{8, 1, 8000},   {8, 2, 44100},  {8, 4, 8000},   {8, 1, 96000},
                   {8, 2, 192000}, {16, 1, 8000},  {16, 2, 44100}, {16, 4, 8000},
                   {16, 1, 96000}, {16, 2, 96000}, {16, 3, 8000},  {16, 2, 200000},
                   {24, 1, 48000}, {24, 2, 96000}, {32, 1, 8000},  {32, 2, 44100}};
    const int32_t edges[] = {-32768, 32767, -32640, 32639, 32640, 127, 128, -128, -129, 0};
    for (const Layout &l : layouts) {
        uint32_t rate = l.rate, group = 1;
        while (rate > 65535) {
            rate /= 2;
            group *= 2;
        }
        const uint32_t count = l.channels * group, samples = 1001 * count;
        Bytes data;
        std::vector<int64_t> scaled;  // each sample at 24-bit scale
        uint32_t seed = 12345;
        for (uint32_t i = 0; i < samples; ++i) {
            seed = seed * 1103515245 + 12345;
            int32_t v = i < std::size(edges) * 4 ? edges[i / 4] : int32_t(seed >> 16) - 32768;
            if (l.bits == 8) {
                uint8_t u = uint8_t((v >> 8) + 128);
                data.push_back(u);
                scaled.push_back((int64_t(u) - 128) * 65536);
            } else if (l.bits == 16) {
                le(data, uint32_t(v), 2);
                scaled.push_back(int64_t(v) * 256);
            } else {
                // The low bits below the 16 that decide most roundings.
                int32_t wide = int32_t(uint32_t(v) << (l.bits - 16)) | int32_t(seed & 0xFF);
                le(data, uint32_t(wide), l.bits / 8);
                scaled.push_back(l.bits == 24 ? wide : wide >> 8);
            }
        }
        ASSERT_EQ(load(wav(fmt_body(1, l.channels, l.rate, l.bits), data)), 0);
        ASSERT_EQ(loaded_length, 1001);
        EXPECT_EQ(file_rate, rate);
        for (uint32_t g = 0; g < 1001; ++g) {
            int64_t sum = 0;
            for (uint32_t k = 0; k < count; ++k)
                sum += scaled[g * count + k];
            double mean = std::floor((double(sum) + count * 32768.0) / (count * 65536.0)) + 128;
            int want = int(std::clamp(mean, 0.0, 255.0));
            ASSERT_EQ(area[g], want) << l.bits << " bits, " << l.channels << " channels, " << l.rate
                                     << " Hz, sample " << g;
        }
    }
}

TEST_F(WavLoad, ChunksAreWalkedByTheirSizesWithThePadByte)
{
    Bytes chunks;
    chunk(chunks, "LIST", {'a', 'b', 'c'});  // odd: a pad byte follows
    chunk(chunks, "fmt ", fmt_body(1, 1, 11025, 8));
    chunk(chunks, "junk", {'d', 'a', 't', 'a', 0, 0, 0, 0, 0});
    chunk(chunks, "data", {1, 2, 3, 4, 5});
    chunk(chunks, "id3 ", {9, 9});
    ASSERT_EQ(load(riff(chunks)), 0);
    EXPECT_EQ(loaded(), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(file_rate, 11025);

    // An odd data chunk that ends the file without its pad byte.
    Bytes last;
    chunk(last, "fmt ", fmt_body(1, 1, 11025, 8));
    chunk(last, "data", {7, 8, 9}, false);
    ASSERT_EQ(load(riff(last)), 0);
    EXPECT_EQ(loaded(), (Bytes{7, 8, 9}));
}

TEST_F(WavLoad, RefusedFilesLeaveEverythingAsItWas)
{
    Bytes extensible_adpcm = fmt_body(0xFFFE, 1, 8000, 16);
    le(extensible_adpcm, 22, 2);
    le(extensible_adpcm, 16, 2);  // valid bits
    le(extensible_adpcm, 4, 4);   // channel mask
    Bytes guid_tail{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    le(extensible_adpcm, 2, 2);
    extensible_adpcm.insert(extensible_adpcm.end(), guid_tail.begin(), guid_tail.end());

    Bytes past_end;
    chunk(past_end, "fmt ", fmt_body(1, 1, 8000, 8));
    past_end.insert(past_end.end(), {'d', 'a', 't', 'a', 100, 0, 0, 0, 1, 2, 3});
    Bytes huge_chunk;
    huge_chunk.insert(huge_chunk.end(), {'L', 'I', 'S', 'T', 0xFF, 0xFF, 0xFF, 0xFF});
    chunk(huge_chunk, "fmt ", fmt_body(1, 1, 8000, 8));
    chunk(huge_chunk, "data", {1, 2});
    Bytes no_data;
    chunk(no_data, "fmt ", fmt_body(1, 1, 8000, 8));
    chunk(no_data, "note", {1, 2, 3, 4});
    Bytes no_fmt;
    chunk(no_fmt, "data", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Bytes bad_align = fmt_body(1, 2, 8000, 16);
    bad_align[12] = 3;

    struct Case {
        const char *what;
        Bytes file;
        int error;
    } cases[] = {
        {"ADPCM", wav(fmt_body(2, 1, 8000, 4), Bytes(64, 1)), ERR_FORMAT},
        {"mu-law", wav(fmt_body(7, 1, 8000, 8), Bytes(64, 1)), ERR_FORMAT},
        {"extensible ADPCM", wav(extensible_adpcm, Bytes(64, 1)), ERR_FORMAT},
        {"12-bit PCM", wav(fmt_body(1, 1, 8000, 12), Bytes(64, 1)), ERR_FORMAT},
        {"64-bit float", wav(fmt_body(3, 1, 8000, 64), Bytes(64, 1)), ERR_FORMAT},
        {"no channels", wav(fmt_body(1, 0, 8000, 8), Bytes(64, 1)), ERR_FORMAT},
        {"bad alignment", wav(bad_align, Bytes(64, 1)), ERR_FORMAT},
        {"data past the end", riff(past_end), ERR_FORMAT},
        {"chunk past the end", riff(huge_chunk), ERR_FORMAT},
        {"no data chunk", riff(no_data), ERR_FORMAT},
        {"no format chunk", riff(no_fmt), ERR_FORMAT},
        {"more samples than space", wav(fmt_body(1, 1, 8000, 8), Bytes(SPACE + 1, 1)), ERR_MEMORY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        file_rate = 0;
        EXPECT_EQ(load(c.file), c.error);
        EXPECT_EQ(file_rate, 0);
        EXPECT_TRUE(untouched());
    }
}

TEST_F(WavLoad, SpaceIsCountedInLoadedSamplesAndMixingAdds)
{
    // 16-bit stereo: four file bytes to a sample, so the file itself is
    // larger than the space it loads into.
    Bytes data;
    for (int i = 0; i < SPACE; ++i)
        le(data, 0, 4);
    ASSERT_EQ(load(wav(fmt_body(1, 2, 8000, 16), data)), 0);
    EXPECT_EQ(loaded_length, SPACE);

    area.assign(area.size(), 100);
    mix_mode = 1;
    mix_percent = 50;
    ASSERT_EQ(load(wav(fmt_body(1, 1, 8000, 8), {228, 28, 128, 255})), 0);
    EXPECT_EQ(Bytes(area.begin(), area.begin() + 5), (Bytes{150, 50, 100, 163, 100}));
}

// Files made by sox, up-converted from 8-bit sources so that the samples
// to expect are known exactly.
class SoxWavLoad : public WavLoad {
protected:
    Bytes a, b;  // two unsigned 8-bit sources, 11025 Hz

    void SetUp() override
    {
        WavLoad::SetUp();
        if (!have_sox())
            GTEST_SKIP() << "sox is not installed";
        ASSERT_TRUE(shell(
            "cd '" + dir + "' && sox -D -n -r 11025 -c 1 -b 8 -e unsigned -t raw a.u8 synth 0.2 sine 440" +
            " && sox -D -n -r 11025 -c 1 -b 8 -e unsigned -t raw b.u8 synth 0.2 square 300 vol 0.7"));
        a = read_file(dir + "/a.u8");
        b = read_file(dir + "/b.u8");
        ASSERT_EQ(a.size(), 2205u);
    }
    // sox's arguments after the source's own, run in dir.
    void make(const std::string &source, const std::string &rate, const std::string &out)
    {
        ASSERT_TRUE(shell("cd '" + dir + "' && sox -D -t u8 -r " + rate + " -c 1 " + source + " " + out));
    }
};

TEST_F(SoxWavLoad, EverySampleFormatFromSox)
{
    struct Case {
        const char *file;
        const char *options;
    } cases[] = {
        {"u8.wav", "-b 8"},         {"s16.wav", "-b 16"},
        {"s24.wav", "-b 24"},  // sox writes it as an extensible format
        {"s32.wav", "-b 32"},       {"f32.wav", "-e floating-point -b 32"},
        {"quad.wav", "-b 16 -c 4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        make("a.u8", "11025", std::string(c.options) + " " + c.file);
        Bytes buffer(a.size() + 16 + SAMPLE_RESERVE, 0);
        std::string path = dir + "/" + c.file;
        ASSERT_EQ(load_sound_file(path.c_str(), int32_t(a.size()), buffer.data()), 0);
        EXPECT_EQ(file_rate, 11025);
        ASSERT_EQ(loaded_length, int32_t(a.size()));
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + loaded_length), a);
    }
}

TEST_F(SoxWavLoad, StereoIsTheRoundedMeanAnd96kHzIsHalved)
{
    make("a.u8", "11025", "-b 16 a16.wav");
    make("b.u8", "11025", "-b 16 b16.wav");
    ASSERT_TRUE(shell("cd '" + dir + "' && sox -D -M a16.wav b16.wav ab.wav"));
    Bytes buffer(a.size() + 16 + SAMPLE_RESERVE, 0);
    ASSERT_EQ(load_sound_file((dir + "/ab.wav").c_str(), int32_t(a.size()), buffer.data()), 0);
    ASSERT_EQ(loaded_length, int32_t(a.size()));
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(buffer[i], (a[i] + b[i] + 1) / 2) << i;

    // The same samples taken as 96 kHz: pairs averaged, 48 kHz.
    make("a.u8", "96000", "-b 16 fast.wav");
    ASSERT_EQ(load_sound_file((dir + "/fast.wav").c_str(), int32_t(a.size()), buffer.data()), 0);
    EXPECT_EQ(file_rate, 48000);
    ASSERT_EQ(loaded_length, int32_t(a.size() / 2));
    for (size_t i = 0; i < a.size() / 2; ++i)
        ASSERT_EQ(buffer[i], (a[2 * i] + a[2 * i + 1] + 1) / 2) << i;
}

TEST_F(SoxWavLoad, VoiceFilesOf16BitsAndTwoChannelsFromSox)
{
    // sox states its 16-bit blocks 8 bytes short and reads back only what
    // they state; the block runs on to the terminator, and we take it whole.
    make("a.u8", "11025", "-b 16 a16.voc");
    Bytes buffer(4 * a.size() + 64 + SAMPLE_RESERVE, 0);
    int32_t space = int32_t(buffer.size() - SAMPLE_RESERVE);
    ASSERT_EQ(load_sound_file((dir + "/a16.voc").c_str(), space, buffer.data()), 0);
    EXPECT_EQ(file_rate, 11025);
    ASSERT_EQ(loaded_length, int32_t(a.size()));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + loaded_length), a);

    make("a.u8", "11025", "-b 16 a16.wav");
    make("b.u8", "11025", "-b 16 b16.wav");
    ASSERT_TRUE(shell("cd '" + dir + "' && sox -D -M a16.wav b16.wav ab.voc"));
    ASSERT_EQ(load_sound_file((dir + "/ab.voc").c_str(), space, buffer.data()), 0);
    EXPECT_EQ(file_rate, 11025);
    ASSERT_EQ(loaded_length, int32_t(a.size()));
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(buffer[i], (a[i] + b[i] + 1) / 2) << i;

    // Full 16-bit samples: the bytes after the stated end are no block.
    // The same sound as a WAV file loads the same.
    for (const char *file : {"t.voc", "t.wav"})
        ASSERT_TRUE(shell("cd '" + dir + "' && sox -D -n -r 11025 -c 2 -b 16 " + file +
                          " synth 0.1 sine 441 sine 300"));
    Bytes from_wav(buffer.size());
    ASSERT_EQ(load_sound_file((dir + "/t.wav").c_str(), space, from_wav.data()), 0);
    int32_t frames = loaded_length;
    ASSERT_EQ(load_sound_file((dir + "/t.voc").c_str(), space, buffer.data()), 0);
    ASSERT_EQ(loaded_length, frames);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + frames),
              Bytes(from_wav.begin(), from_wav.begin() + frames));
}

}  // namespace
