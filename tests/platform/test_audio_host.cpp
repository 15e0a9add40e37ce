// The audio host: output to a WAV file, the clock each mode gives, the
// fallback without a sound device, and the recording source from a file.
#include <gtest/gtest.h>

#include "tests/test_temp.h"

#include "platform/audio/audio_host.h"
#include "platform/core/machine.h"
#include "platform/audio/mixer.h"
#include "platform/audio/wav.h"

#include <cstdio>
#include <cstdlib>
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
    // A PCM file of the given layout; samples interleaved, as stored.
    void write_input(int rate, int channels, int bits, const std::vector<int> &samples)
    {
        std::vector<uint8_t> b;
        auto put = [&](uint32_t v, int n) {
            for (int i = 0; i < n; i++)
                b.push_back(uint8_t(v >> (8 * i)));
        };
        uint32_t data = uint32_t(samples.size() * bits / 8);
        b.insert(b.end(), {'R', 'I', 'F', 'F'});
        put(36 + data, 4);
        b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        put(16, 4);
        put(1, 2);
        put(channels, 2);
        put(rate, 4);
        put(rate * channels * bits / 8, 4);
        put(channels * bits / 8, 2);
        put(bits, 2);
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
    audio_host_close();   // a second close changes nothing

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
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;   // one line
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
    std::vector<int16_t> frames(2048, 300);
    audio_host_push(frames.data(), frames.size());
    EXPECT_EQ(audio_host_capture(10), 128);
    audio_host_close();
}

TEST_F(AudioHost, RecordingFileStartsWhenFirstReadAndPausesBetweenRecordings)
{
    std::vector<int> samples;
    for (int i = 0; i < 100; i++)
        samples.push_back(10 + 2 * i);
    write_input(48000, 1, 8, samples);
    machine_config.clock = CLOCK_FAST;
    machine_config.audio_discard = true;
    machine_config.audio_in = in_path;
    audio_host_open();

    // Frame 2400 lies exactly on clock 59659; the next frame 24.86 clocks on.
    EXPECT_EQ(capture_sample_at(59659), 10);
    EXPECT_EQ(capture_sample_at(59659 + 25), 12);
    for (int i = 2; i < 50; i++)
        ASSERT_EQ(audio_host_capture(2400 + uint64_t(i)), 10 + 2 * i);
    // A second recording much later goes on with the next sample.
    EXPECT_EQ(audio_host_capture(200000), 110);
    EXPECT_EQ(audio_host_capture(200049), 10 + 2 * 99);
    EXPECT_EQ(audio_host_capture(200050), 128);   // past the end: silence
    EXPECT_EQ(audio_host_capture(10), 128);       // before the start
}

TEST_F(AudioHost, RecordingFileIsMixedToMonoAndResampledTo48k)
{
    // 16-bit stereo at 24 kHz: channels average to 64 + 2k (as 8-bit), and
    // every second frame falls halfway between two source samples.
    std::vector<int> samples;
    for (int k = 0; k < 20; k++) {
        int mono = (64 + 2 * k - 128) * 256;
        samples.push_back(mono + 300);
        samples.push_back(mono - 300);
    }
    write_input(24000, 2, 16, samples);
    machine_config.clock = CLOCK_FAST;
    machine_config.audio_discard = true;
    machine_config.audio_in = in_path;
    audio_host_open();
    for (int f = 0; f < 39; f++)
        ASSERT_EQ(audio_host_capture(uint64_t(f)), 64 + f) << "frame " << f;
    EXPECT_EQ(audio_host_capture(39), 64 + 38);   // the last sample held
    EXPECT_EQ(audio_host_capture(40), 128);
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
    EXPECT_EQ(audio_host_capture(0), 128);
    EXPECT_EQ(audio_host_capture(5000), 128);
}

}  // namespace
