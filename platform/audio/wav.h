// WAV files: the machine's 16-bit mono output written as it is rendered, and
// WAV input (every format the codec reads, any channel count and rate) for
// the recording source, tests and tools.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_replace/file_replace.h"
#include "platform/formats/wav_codec.h"

// A 16-bit mono WAV being written. The sizes in the header are filled in by
// wav_writer_close, so memory use does not grow with the length. The file
// is a new version of its target (see file_replace.h) and takes the
// target's place when it is closed complete with a frame other than
// silence in it: a run in which nothing sounded, or one that never
// finished, leaves the target as it was.
struct WavWriter {
    FILE *file = nullptr;
    FileReplace out;  // the new version; its target is the file named
    int rate = 0;
    uint64_t frames = 0;   // frames written so far
    bool sounded = false;  // a frame other than 0 was written
    bool failed = false;   // a write failed (reported once); appends stop
};
// False (with a message on stderr) when the file cannot be created. A
// target that is not a regular file (a pipe, a device) is written directly.
bool wav_writer_open(WavWriter &w, const char *path, int rate);
// False once a write has failed or the file reached the format's 4 GB limit.
bool wav_writer_append(WavWriter &w, const int16_t *frames, size_t n);
// Completes the header, closes and puts the file in place; false when
// anything could not be written.
bool wav_writer_close(WavWriter &w);
// A whole 16-bit mono file in one call.
bool wav_write_file(const char *path, const int16_t *frames, size_t n, int rate);

struct WavAudio {
    int rate = 0;
    int channels = 0;
    int bits = 0;                  // as stored: 8, 16, 24 or 32
    std::vector<int16_t> samples;  // interleaved, rounded to 16 bits; 8-bit samples as (v - 128) * 256
    bool cut_short = false;        // the file holds more than was read
    size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
};
// Reads a WAV file, at most max_samples samples (whole frames) of it.
// False with a short reason in error for a missing, unreadable, malformed or
// unsupported file. A data chunk cut short by the end of the file yields the
// frames present.
bool wav_read(const char *path, WavAudio &out, std::string &error, size_t max_samples = SIZE_MAX);
// The same as unsigned 8-bit samples (128 = silence), interleaved.
bool wav_read_u8(const char *path, std::vector<uint8_t> &samples, int &rate, int &channels,
                 std::string &error);

// A 16-bit sample as an unsigned 8-bit one, rounded; exact for 8-bit sources.
inline uint8_t wav_sample_u8(int32_t s)
{
    int32_t v = ((s + 128) >> 8) + 128;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}
