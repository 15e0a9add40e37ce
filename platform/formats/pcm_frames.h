// Interleaved PCM frames of any width and channel count as unsigned 8-bit
// mono samples in a sink: the WAV reader, the Creative Voice reader's
// 16-bit and multi-channel blocks and libsndfile's frames share it.
#pragma once
#include <cstdint>

#include "platform/formats/sound_format.h"

struct PcmLayout {
    uint32_t channels;      // at least 1
    uint32_t sample_bytes;  // 1 (unsigned), 2, 3 or 4 (signed or float)
    bool is_float;          // 4-byte samples are 32-bit float
    uint32_t group;         // frames averaged into one sample
};

// A rate is a word: halves rate until it fits and returns how many frames
// then make one sample.
uint32_t pcm_rate_group(uint32_t &rate);
// Frames turned into samples a piece at a time, as a decoder hands them
// over: a group's mean may span two pieces.
struct PcmSamples {
    PcmLayout layout;
    SampleSink &sink;
    int32_t at;  // where the first sample goes
    int32_t placed = 0;
    int64_t sum = 0;    // of the group begun in an earlier piece
    uint32_t have = 0;  // samples in that sum
};
// count whole frames of layout at frames; samples placed as read_pcm_frames
// places them.
void add_pcm_frames(PcmSamples &s, const uint8_t *frames, long count);
// The samples placed in all; a last incomplete group is dropped.
int32_t end_pcm_frames(PcmSamples &s);
// Reads frames (a multiple of layout.group) from the file's position and
// places one sample per group at sample at of the sink. Returns the samples
// placed; a short read ends quietly with fewer.
int32_t read_pcm_frames(FormatFile &f, const PcmLayout &layout, uint64_t frames, SampleSink &sink,
                        int32_t at);
