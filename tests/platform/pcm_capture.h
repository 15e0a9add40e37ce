// The machine's sound, written to a WAV file from the moment start() is
// called; frame f of the mixer stands at clock f * 1193180 / 48000.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/audio/audio_host.h"
#include "platform/audio/mixer.h"
#include "platform/audio/wav.h"
#include "platform/core/machine.h"
#include "platform/core/vtime.h"
#include "tests/test_temp.h"

struct PcmCapture {
    std::string path;
    uint64_t first = 0;
    ~PcmCapture() { std::remove(path.c_str()); }
    void start(const char *name)
    {
        path = test_temp_prefix() + name;
        machine_config.audio_discard = false;
        machine_config.audio_out = path;
        audio_host_open();
        first = mix_frames_rendered();
    }
    std::vector<int16_t> stop()
    {
        mix_render_to(vtime_now());
        audio_host_close();
        WavAudio a;
        std::string error;
        EXPECT_TRUE(wav_read(path.c_str(), a, error)) << error;
        return a.samples;
    }
    // Where clock t lies among the captured frames.
    double position(vclock t) const { return double(t) * MIX_RATE / PIT_HZ - double(first); }
};
