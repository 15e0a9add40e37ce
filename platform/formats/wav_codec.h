// The WAV codec shared by the WAV format, the machine's WAV files and the
// recording source: the RIFF chunk walk, the format chunk (PCM of 8, 16,
// 24 or 32 bits, 32-bit float, and their extensible forms, any channel
// count), the decoding of interleaved samples to one 24-bit scale, and the
// header of a PCM file written.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t WAV_HEADER_SIZE = 44;
// The first 12 bytes of a file are a RIFF WAVE header.
bool wav_riff_header(const uint8_t *head);
// The header of a PCM WAV file whose data chunk holds data_bytes bytes.
void wav_header(uint8_t *h, int rate, int channels, int bits, uint32_t data_bytes);

constexpr size_t WAV_FMT_MAX = 40;  // the longest format chunk that is read

// Reads n bytes at offset pos of a file: the count read, short at its end,
// or -1 on an error.
using WavReadAt = long (*)(void *file, uint64_t pos, uint8_t *buf, size_t n);

struct WavChunks {
    uint8_t fmt[WAV_FMT_MAX] = {};
    bool have_fmt = false;   // the first format chunk:
    size_t fmt_size = 0;     //   the bytes of it held in fmt
    bool have_data = false;  // the first data chunk:
    uint64_t data_at = 0;    //   where its bytes begin
    uint32_t data_size = 0;  //   its size as declared
    bool overrun = false;    // the walk stopped at a chunk passing the file's end
};
// Walks the chunks after the 12-byte RIFF header of a file of size bytes,
// up to the first whose size passes the end. False when a read fails.
bool wav_walk_chunks(WavReadAt read_at, void *file, uint64_t size, WavChunks &c);

struct WavFormat {
    uint32_t channels;
    uint32_t rate;
    uint32_t sample_bytes;  // 1 (unsigned), 2, 3 or 4 (signed or float)
    bool is_float;          // 4-byte samples are 32-bit float
    uint32_t frame_bytes;
};
// False for a format chunk that is not one of the kinds above or whose
// channel count, rate or block alignment do not fit it.
bool wav_parse_format(const uint8_t *fmt, size_t size, WavFormat &f);

// Full scale at the decoded scale: 8-bit samples times 65536, 16-bit times
// 256, 24-bit as they are, 32-bit shifted down by 8; floats are held to
// twice full scale and NaN is silence.
constexpr int32_t WAV_FULL_SCALE = 1 << 23;
// Decodes count samples of sample_bytes bytes each from src to out.
void wav_decode_samples(const uint8_t *src, size_t count, uint32_t sample_bytes, bool is_float, int32_t *out);
