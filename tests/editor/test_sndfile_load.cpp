// Loading the formats libsndfile reads: lossless files from sox give the
// same samples as the same sound in a WAV file; lossy ones keep the tone;
// damaged or oversized ones are refused without a byte written; headerless
// data stays raw.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "editor/editing_state.h"
#include "editor/files/sound_file_load.h"
#include "tests/editor/load_fixture.h"
#include "tests/editor/sonivex_run.h"

namespace {

constexpr int32_t TONE_SAMPLES = 2205;  // 0.2 s at 11025 Hz
constexpr int32_t LARGE = 1 << 14;

class SndfileLoad : public LoadFixture {
protected:
    void SetUp() override
    {
        LoadFixture::SetUp();
        area.assign(LARGE + SAMPLE_RESERVE + 64, GUARD);
        if (!have_sox())
            GTEST_SKIP() << "sox is not installed";
        // 8-bit sources taken to 16 bits, so every lossless form holds the
        // 8-bit samples exactly.
        ASSERT_TRUE(shell(
            "cd '" + dir + "' && sox -D -n -r 11025 -c 1 -b 8 -e unsigned -t raw a.u8 synth 0.2 sine 440" +
            " && sox -D -t u8 -r 11025 -c 1 a.u8 -b 16 a.wav" +
            " && sox -D -n -r 11025 -c 1 -b 8 -e unsigned -t raw b.u8 synth 0.2 square 300 vol 0.7" +
            " && sox -D -t u8 -r 11025 -c 1 b.u8 -b 16 b.wav" + " && sox -D -M a.wav b.wav ab.wav"));
    }
    // sox, run in dir.
    void sox(const std::string &arguments) { ASSERT_TRUE(shell("cd '" + dir + "' && sox -D " + arguments)); }
    Bytes load_path(const std::string &name, int32_t space = SPACE)
    {
        int code = load_sound_file((dir + "/" + name).c_str(), space, area.data());
        EXPECT_EQ(code, 0) << name;
        return Bytes(area.begin(), area.begin() + loaded_length);
    }
    bool untouched() const
    {
        for (uint8_t b : area)
            if (b != GUARD)
                return false;
        return true;
    }
};

// Zero crossings of the sound around 128: a tone's pitch, which raw noise
// would not keep.
int crossings(const Bytes &s)
{
    int n = 0;
    for (size_t i = 1; i < s.size(); ++i)
        n += (s[i - 1] < 128) != (s[i] < 128);
    return n;
}

// A file libsndfile writes itself, for the formats sox cannot write here.
bool write_with_libsndfile(const std::string &path, int format, int rate, double seconds)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> tone(size_t(rate * seconds));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * float(std::sin(2 * std::numbers::pi * 440 * double(i) / rate));
    bool whole = sf_writef_float(file, tone.data(), sf_count_t(tone.size())) == sf_count_t(tone.size());
    return sf_close(file) == 0 && whole;
}

TEST_F(SndfileLoad, LosslessFormatsLoadAsTheSameSoundInWav)
{
    Bytes mono = load_path("a.wav");
    Bytes stereo = load_path("ab.wav");
    ASSERT_EQ(mono.size(), size_t(TONE_SAMPLES));
    struct Case {
        const char *source, *file;
        const Bytes &expected;
    } cases[] = {
        {"a.wav", "a.flac", mono}, {"ab.wav", "ab.flac", stereo}, {"a.wav", "a.aiff", mono},
        {"a.wav", "a.aifc", mono}, {"a.wav", "a.au", mono},       {"ab.wav", "ab.snd", stereo},
        {"a.wav", "a.w64", mono},  {"a.wav", "a.caf", mono},      {"a.wav", "flac.voc", mono},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Known by its content, whatever its name says.
        std::string type = std::string(c.file) == "flac.voc" ? "-t flac " : "";
        sox(std::string(c.source) + " " + type + c.file);
        area.assign(area.size(), GUARD);
        file_rate = 0;
        EXPECT_EQ(load_path(c.file), c.expected);
        EXPECT_EQ(file_rate, 11025);
        EXPECT_EQ(area[size_t(loaded_length)], 128);  // the silence after the sound
    }
    // Above a word the rate is halved by averaging pairs, as for WAV.
    sox("a.wav -r 96000 fast.wav");
    sox("fast.wav fast.flac");
    Bytes halved = load_path("fast.wav", LARGE);
    EXPECT_EQ(load_path("fast.flac", LARGE), halved);
    EXPECT_EQ(file_rate, 48000);
}

TEST_F(SndfileLoad, LossyFormatsKeepTheTone)
{
    sox("a.wav a.ogg");
    bool opus = write_with_libsndfile(dir + "/a.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 0.2);
    bool mp3 = write_with_libsndfile(dir + "/a.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 0.2);
    struct Case {
        const char *file;
        bool made;
        int rate;
    } cases[] = {{"a.ogg", true, 11025}, {"a.opus", opus, 48000}, {"a.mp3", mp3, 44100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        if (!c.made) {
            std::printf("libsndfile here cannot write %s; not tested\n", c.file);
            continue;
        }
        file_rate = 0;
        Bytes s = load_path(c.file, LARGE);
        EXPECT_EQ(file_rate, c.rate);
        // 0.2 s of 440 Hz, give or take the codec's padding.
        EXPECT_NEAR(double(s.size()), 0.2 * c.rate, 0.03 * c.rate);
        EXPECT_NEAR(crossings(s), 2 * 440 * double(s.size()) / c.rate, 12);
    }
}

TEST_F(SndfileLoad, RefusedFilesChangeNothing)
{
    sox("a.wav a.flac");
    Bytes flac = read_file(dir + "/a.flac");
    Bytes cut(flac.begin(), flac.begin() + long(flac.size() / 2));
    Bytes damaged = flac;
    for (size_t i = flac.size() / 3; i < flac.size() / 3 + 64; ++i)
        damaged[i] ^= 0x5A;
    for (int mixing : {0, 1}) {
        SCOPED_TRACE(mixing);
        mix_mode = mixing;
        mix_percent = 100;
        loaded_length = 77;
        EXPECT_EQ(load(cut, SPACE, "cut.flac"), ERR_FORMAT);
        EXPECT_EQ(load(damaged, SPACE, "damaged.flac"), ERR_FORMAT);
        // The file is smaller than the space, its samples are not.
        ASSERT_LT(flac.size(), size_t(TONE_SAMPLES - 1));
        EXPECT_EQ(load(flac, TONE_SAMPLES - 1, "big.flac"), ERR_MEMORY);
        EXPECT_EQ(loaded_length, 77);
        EXPECT_TRUE(untouched());
    }
    mix_mode = 0;
    EXPECT_EQ(load(flac, TONE_SAMPLES, "exact.flac"), 0);
    EXPECT_EQ(loaded_length, TONE_SAMPLES);
}

TEST_F(SndfileLoad, MixModeAddsTheSamples)
{
    sox("a.wav a.aiff");
    Bytes tone = load_path("a.wav");
    area.assign(area.size(), 100);
    mix_mode = 1;
    mix_percent = 50;
    ASSERT_EQ(load_sound_file((dir + "/a.aiff").c_str(), SPACE, area.data()), 0);
    ASSERT_EQ(loaded_length, TONE_SAMPLES);
    for (size_t i = 0; i < tone.size(); ++i)
        ASSERT_EQ(area[i], 100 + (tone[i] - 128) / 2) << i;
    EXPECT_EQ(area[tone.size()], 100);  // no silence written after a mix
}

TEST_F(SndfileLoad, HeaderlessDataStaysRaw)
{
    // Bytes that open like an MPEG frame, and some a decoder might guess at,
    // are still raw samples.
    Bytes sync;
    for (int i = 0; i < 1000; ++i)
        sync.insert(sync.end(), {0xFF, 0xFB, 0x90, 0x64});
    Bytes ramp;
    for (int i = 0; i < 3000; ++i)
        ramp.push_back(uint8_t(i * 7));
    for (const Bytes *raw : {&sync, &ramp}) {
        ASSERT_EQ(load(*raw, SPACE, "f.raw"), 0);
        EXPECT_EQ(Bytes(area.begin(), area.begin() + loaded_length), *raw);
        EXPECT_EQ(file_rate, 0);
    }
    // An IFF form that is neither 8SVX nor AIFF is refused as before.
    Bytes form{'F', 'O', 'R', 'M', 0, 0, 0, 12, 'A', 'N', 'I', 'M', 'X', 'X', 'X', 'X', 0, 0, 0, 0};
    EXPECT_EQ(load(form, SPACE, "f.iff"), ERR_FORMAT);
}

}  // namespace
