// The audio host: output to a WAV file, the clock each mode gives, the
// fallback without a sound device, and the recording source from a file.
#include <gtest/gtest.h>

#include "tests/test_temp.h"

#include "platform/audio/audio_host.h"
#include "platform/core/machine.h"
#include "platform/audio/mixer.h"
#include "platform/audio/wav.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class AudioHost : public ::testing::Test {
protected:
    std::string out_path = test_temp_prefix() + "audio_host_out.wav";
    std::string in_path = test_temp_prefix() + "audio_host_in.wav";

    void SetUp() override
    {
        machine_power_off();
        machine_config = MachineConfig();
    }
    void TearDown() override
    {
        audio_host_close();
        machine_config = MachineConfig();
        unsetenv("SDL_AUDIODRIVER");
        std::remove(out_path.c_str());
        std::remove(in_path.c_str());
    }
    // A WAV file of the given layout (tag 1 PCM, 3 float); samples
    // interleaved, as stored.
    void write_input(int rate, int channels, int bits, const std::vector<int> &samples, int tag = 1,
                     bool extensible = false)
    {
        std::vector<uint8_t> b;
        auto put = [&](uint32_t v, int n) {
            for (int i = 0; i < n; i++)
                b.push_back(uint8_t(v >> (8 * i)));
        };
        uint32_t data = uint32_t(samples.size() * bits / 8);
        uint32_t fmt = extensible ? 40 : 16;
        b.insert(b.end(), {'R', 'I', 'F', 'F'});
        put(20 + fmt + data, 4);
        b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        put(fmt, 4);
        put(extensible ? 0xFFFE : uint32_t(tag), 2);
        put(channels, 2);
        put(rate, 4);
        put(rate * channels * bits / 8, 4);
        put(channels * bits / 8, 2);
        put(bits, 2);
        if (extensible) {
            put(22, 2);
            put(bits, 2);
            put(0, 4);
            put(tag, 2);  // the sub-format GUID: the tag, then a fixed tail
            b.insert(b.end(),
                     {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
        }
        b.insert(b.end(), {'d', 'a', 't', 'a'});
        put(data, 4);
        for (int s : samples)
            put(uint32_t(s), bits / 8);
        FILE *f = fopen(in_path.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(b.data(), 1, b.size(), f);
        fclose(f);
    }
};

TEST_F(AudioHost, FileModeWritesEveryPushedFrameWithTheFastClock)
{
    machine_config.clock = CLOCK_FAST;
    machine_config.audio_out = out_path;
    audio_host_open();
    EXPECT_EQ(audio_host_frame_limit(), UINT64_MAX);
    EXPECT_EQ(audio_host_ms_until(1000000), 1);

    std::vector<int16_t> frames;
    for (int i = 0; i < 3000; i++)
        frames.push_back(int16_t(i * 37 - 20000));
    audio_host_push(frames.data(), 1000);
    audio_host_push(frames.data() + 1000, 0);
    audio_host_push(frames.data() + 1000, 2000);
    audio_host_close();
    audio_host_close();  // a second close changes nothing

    WavAudio a;
    std::string error;
    ASSERT_TRUE(wav_read(out_path.c_str(), a, error)) << error;
    EXPECT_EQ(a.rate, 48000);
    EXPECT_EQ(a.channels, 1);
    EXPECT_EQ(a.bits, 16);
    EXPECT_EQ(a.samples, frames);
}

TEST_F(AudioHost, DiscardModeKeepsTheClockOfTheSettings)
{
    machine_config.audio_discard = true;
    machine_config.clock = CLOCK_FAST;
    audio_host_open();
    EXPECT_EQ(audio_host_frame_limit(), UINT64_MAX);
    EXPECT_EQ(audio_host_frames_played(), UINT64_MAX);
    int16_t frame = 1000;
    audio_host_push(&frame, 1);

    // The real clock without a card is the wall clock: a lead's worth ahead
    // of a start that just happened, and a second further away is ~1000 ms.
    machine_config.clock = CLOCK_REAL;
    audio_host_open();
    uint64_t limit = audio_host_frame_limit();
    EXPECT_GE(limit, 256u);
    EXPECT_LT(limit, 256u + 60 * 48000);
    int ms = audio_host_ms_until(audio_host_frame_limit() + 48000);
    EXPECT_GE(ms, 1);
    EXPECT_LE(ms, 1000);
    EXPECT_EQ(audio_host_ms_until(0), 1);
    EXPECT_LE(audio_host_frames_played() + 256, audio_host_frame_limit());
    EXPECT_EQ(audio_host_capture(100), 128);
}

TEST_F(AudioHost, WithoutASoundDeviceItSaysSoOnceAndRunsOnTheWallClock)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ::testing::internal::CaptureStderr();
    audio_host_open();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no sound device ("), std::string::npos) << err;
    EXPECT_NE(err.find("running on the wall clock without sound\n"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // one line
    EXPECT_LT(audio_host_frame_limit(), 512u + 60 * 48000);
    int16_t frame = 1000;
    audio_host_push(&frame, 1);
    EXPECT_EQ(audio_host_capture(100), 128);
}

TEST_F(AudioHost, DummyCardTakesFramesAndRecordsSilence)
{
    // SDL's dummy driver plays nothing at the real pace: the card path runs
    // end to end without a sound card.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::testing::internal::CaptureStderr();
    audio_host_open();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("no sound device"), std::string::npos) << err;
    uint64_t limit = audio_host_frame_limit();
    EXPECT_GE(limit, 256u);
    EXPECT_LT(limit, UINT64_MAX);
    // Half a second more than the host's ring holds: the push returns only
    // when the card has taken all but a ring's worth, at the card's pace.
    constexpr size_t RING_FRAMES = 16384;
    std::vector<int16_t> frames(RING_FRAMES + MIX_RATE / 2, 300);
    audio_host_push(frames.data(), frames.size());
    EXPECT_GE(audio_host_frames_played(), frames.size() - RING_FRAMES);
    EXPECT_EQ(audio_host_capture(10), 128);
    audio_host_close();
}

// At 59659 Hz a source sample lasts exactly 20 clocks.
constexpr int EXACT_RATE = PIT_HZ / 20;

TEST_F(AudioHost, RecordingFileIsSampledAtTheInstantOfEachConversion)
{
    // 8-bit levels 0, 4, 8 ... 252 as 16-bit, then full scale both ways and
    // silence.
    std::vector<int> samples;
    for (int k = 0; k < 64; k++)
        samples.push_back(uint16_t((4 * k - 128) * 256));
    for (int v : {32767, -32768, 0})
        samples.push_back(uint16_t(v));
    write_input(EXACT_RATE, 1, 16, samples);
    machine_config.clock = CLOCK_FAST;
    machine_config.audio_discard = true;
    machine_config.audio_in = in_path;
    audio_host_open();

    // The first read meets the file's first sample, whenever it comes.
    const vclock t0 = 123457;
    EXPECT_EQ(capture_sample_at(t0), 0);
    EXPECT_EQ(capture_sample_at(t0 + 10), 2) << "halfway between two samples";
    EXPECT_EQ(capture_sample_at(t0 + 15), 3);
    for (int k = 1; k <= 40; k++)
        ASSERT_EQ(capture_sample_at(t0 + 20 * vclock(k)), 4 * k) << k;
    // A second recording a second later goes on with the next sample.
    const vclock t1 = t0 + 800 + PIT_HZ;
    for (int k = 41; k < 64; k++)
        ASSERT_EQ(capture_sample_at(t1 + 20 * vclock(k - 41)), 4 * k) << k;
    EXPECT_EQ(capture_sample_at(t1 + 20 * 23), 255) << "full scale up";
    EXPECT_EQ(capture_sample_at(t1 + 20 * 24), 0) << "full scale down";
    EXPECT_EQ(capture_sample_at(t1 + 20 * 25), 128) << "the last sample, silence";
    EXPECT_EQ(capture_sample_at(t1 + 20 * 26), 128) << "past the end";
}

TEST_F(AudioHost, RecordingFileChannelsAreAveraged)
{
    std::vector<int> samples;
    for (int k = 0; k < 20; k++) {
        int mono = (64 + 2 * k - 128) * 256;
        samples.push_back(uint16_t(mono + 3000));
        samples.push_back(uint16_t(mono - 3000));
    }
    write_input(EXACT_RATE, 2, 16, samples);
    machine_config.clock = CLOCK_FAST;
    machine_config.audio_discard = true;
    machine_config.audio_in = in_path;
    audio_host_open();
    for (int k = 0; k < 20; k++)
        ASSERT_EQ(capture_sample_at(1000 + 20 * vclock(k)), 64 + 2 * k) << k;
}

int as_float(float f)
{
    int v;
    memcpy(&v, &f, sizeof v);
    return v;
}

// Every format the editor opens also records: wide PCM, float and the
// extensible forms, here with three channels whose mean is the level.
TEST_F(AudioHost, RecordingFileOfWideOrFloatSamplesIsRead)
{
    struct Case {
        const char *name;
        int tag, bits;
        bool extensible;
        int (*encode)(int level);  // an 8-bit level relative to 128
    } cases[] = {
        {"24-bit", 1, 24, false, [](int l) { return l * 65536; }},
        {"32-bit", 1, 32, false, [](int l) { return int(uint32_t(l) << 24); }},
        {"float", 3, 32, false, [](int l) { return as_float(float(l) / 128.0f); }},
        {"extensible 24-bit", 1, 24, true, [](int l) { return l * 65536; }},
        {"extensible float", 3, 32, true, [](int l) { return as_float(float(l) / 128.0f); }},
    };
    for (const Case &c : cases) {
        std::vector<int> samples;
        for (int k = 0; k < 20; k++) {
            int level = 4 * k - 40;
            samples.insert(samples.end(), {c.encode(level - 8), c.encode(level), c.encode(level + 8)});
        }
        write_input(EXACT_RATE, 3, c.bits, samples, c.tag, c.extensible);
        machine_config.clock = CLOCK_FAST;
        machine_config.audio_discard = true;
        machine_config.audio_in = in_path;
        audio_host_open();
        for (int k = 0; k < 20; k++)
            ASSERT_EQ(capture_sample_at(1000 + 20 * vclock(k)), 88 + 4 * k) << c.name << " " << k;
        audio_host_close();
    }
}

// Runs the capture device through SDL's disk driver, which records from a
// raw file at the real pace.
class CaptureDevice : public AudioHost {
protected:
    std::string raw_in = test_temp_prefix() + "capture_in.raw";
    std::string raw_out = test_temp_prefix() + "capture_out.raw";

    void SetUp() override
    {
        AudioHost::SetUp();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILEIN", raw_in.c_str(), 1);
        setenv("SDL_DISKAUDIOFILE", raw_out.c_str(), 1);
    }
    void TearDown() override
    {
        AudioHost::TearDown();
        unsetenv("SDL_DISKAUDIOFILEIN");
        unsetenv("SDL_DISKAUDIOFILE");
        std::remove(raw_in.c_str());
        std::remove(raw_out.c_str());
    }
};

TEST_F(CaptureDevice, RecordsWhatTheDeviceHeardAndSilenceWhereItHeardNothingYet)
{
    // Two seconds of 16-bit 48 kHz levels rising and falling by one between
    // 129 and 228: never silence.
    std::vector<int16_t> heard(2 * 48000);
    for (size_t k = 0; k < heard.size(); k++) {
        int up = int(k % 198);
        heard[k] = int16_t((129 + (up < 99 ? up : 198 - up) - 128) * 256);
    }
    FILE *f = fopen(raw_in.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(heard.data(), 2, heard.size(), f);
    fclose(f);
    machine_config.audio_discard = true;  // the wall clock
    ::testing::internal::CaptureStderr();
    audio_host_open();
    int opening = capture_sample_at(0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(opening, 128) << "the device just opened has heard nothing yet";
    SDL_Delay(300);

    // A recording after the pause starts behind what the device has heard
    // and reads it sample by sample (25 clocks, a little over one 48 kHz
    // sample: each read moves one level on, or two, or stays at a turn).
    const vclock t0 = PIT_HZ;
    int prev = capture_sample_at(t0);
    int still = 0;
    for (int k = 1; k < 400; k++) {
        int v = capture_sample_at(t0 + 25 * vclock(k));
        ASSERT_TRUE(v >= 129 && v <= 228 && std::abs(v - prev) <= 2) << k << ": " << prev << " " << v;
        still += v == prev;
        prev = v;
    }
    EXPECT_LT(still, 10);
    // Reading on faster than the device hears runs out of sound: silence,
    // never old samples.
    vclock t = t0 + 25 * 400;
    int v = 0;
    for (int k = 0; k < 20 && v != 128; k++) {
        t += PIT_HZ / 8;
        v = capture_sample_at(t);
    }
    EXPECT_EQ(v, 128);
}

TEST_F(CaptureDevice, EveryWayToHaveNoRecordingDeviceSaysWhyOnceAndGivesSilence)
{
    struct Case {
        const char *driver;
        const char *device;
        ClockMode clock;
        const char *why;
    } cases[] = {
        {"no-such-driver", "", CLOCK_REAL, "no recording device ("},
        {"disk", "no such microphone", CLOCK_REAL, "\"no such microphone\" not among:"},
        {"disk", "", CLOCK_FAST, "the fast clock"},
    };
    for (const Case &c : cases) {
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        machine_config.audio_discard = true;
        machine_config.clock = c.clock;
        machine_config.capture_device = c.device;
        audio_host_open();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(capture_sample_at(1000), 128);
        EXPECT_EQ(capture_sample_at(PIT_HZ * 3), 128);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        EXPECT_NE(err.find("recording silence"), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        audio_host_close();
    }
}

TEST_F(AudioHost, UnreadableRecordingFileGivesOneMessageAndSilence)
{
    FILE *f = fopen(in_path.c_str(), "wb");
    ASSERT_TRUE(f);
    fputs("RIFF....WAVEjunk", f);
    fclose(f);
    machine_config.clock = CLOCK_FAST;
    machine_config.audio_discard = true;
    machine_config.audio_in = in_path;
    ::testing::internal::CaptureStderr();
    audio_host_open();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(in_path), std::string::npos) << err;
    EXPECT_NE(err.find("recording silence"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_EQ(capture_sample_at(0), 128);
    EXPECT_EQ(capture_sample_at(5000), 128);
}

}  // namespace
