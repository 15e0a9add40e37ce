// The sound file formats, each in a file of its own: probe (does this
// content belong to it), read into a sink as 8-bit unsigned mono samples,
// and write. They know nothing of the program using them: the file comes
// through a reader and a writer the caller gives, the samples go to the
// caller's sink, which stores them or mixes them in.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/formats/file_errors.h"

// The file being read. read: from the position, the count read (short at
// the end) or negative on an error. seek: whence 0 from the start, 1 from
// the position, 2 from the end; the new position or negative.
struct FormatFile {
    void *file;
    long (*read)(void *file, void *buf, long n);
    long (*seek)(void *file, long offset, int whence);
    long size;  // the file's length in bytes
};
inline long format_read(FormatFile &f, void *buf, long n) { return f.read(f.file, buf, n); }
inline long format_seek(FormatFile &f, long offset, int whence = 0) { return f.seek(f.file, offset, whence); }
inline long format_tell(FormatFile &f) { return f.seek(f.file, 0, 1); }
inline void format_skip(FormatFile &f, long bytes) { f.seek(f.file, bytes, 1); }

// Where a reader's samples go, by their index from 0.
struct SampleSink {
    int32_t space;  // the most samples it takes
    // Sample i goes to dest + i. Null: the reader goes over the file
    // without its samples (a check before anything is placed).
    uint8_t *dest;
    // Null: samples are stored, and readers put them straight at dest. Set:
    // each run of samples is handed here to be added to what is at `to`.
    void (*add)(const uint8_t *samples, long n, uint8_t *to);
    // The reader got to its end: the samples it placed and the file's rate
    // (0 when it has none). Null: nothing to do.
    void (*done)(SampleSink &sink, int32_t loaded, uint32_t rate);
    void *user;  // the caller's own
};
inline bool sink_passing(const SampleSink &s) { return s.dest == nullptr; }
inline void sink_done(SampleSink &s, int32_t loaded, uint32_t rate)
{
    if (s.done)
        s.done(s, loaded, rate);
}
// count bytes of 8-bit samples from the file's position to samples at..;
// is_signed: each with its top bit inverted. Stored samples a short read
// did not bring are silence (128); added ones end there. Returns the
// samples the file held.
int32_t sink_bytes(FormatFile &f, SampleSink &s, int32_t at, int32_t count, bool is_signed);
// n samples to at.. of a sink that is not passing over.
void sink_place(SampleSink &s, int32_t at, const uint8_t *samples, long n);

// Writes n bytes; false when not all of them were written.
struct FormatWriter {
    void *file;
    bool (*write)(void *file, const uint8_t *bytes, long n);
};
inline bool format_write(FormatWriter &w, const void *bytes, long n)
{
    return w.write(w.file, static_cast<const uint8_t *>(bytes), n);
}

// A format as a record. probe reads from the file's start; read returns 0
// or a file error code (ERR_READ, ERR_FORMAT, ERR_MEMORY) and calls the
// sink's done once it got to the end; write puts count samples at rate
// Hz, false when a write fell short (null for a format only read).
struct SoundFormat {
    const char *name;
    bool (*probe)(FormatFile &f);
    int (*read)(FormatFile &f, SampleSink &sink);
    bool (*write)(FormatWriter &w, const uint8_t *samples, int32_t count, uint16_t rate);
};
// Creative Voice File: 8-bit blocks, 16-bit and multi-channel type 9
// blocks; written with continuation blocks past 16 MB and a type 9 block
// above 62500 Hz.
extern const SoundFormat VOICE_FORMAT;
// IFF FORM 8SVX, uncompressed; its reader refuses every other FORM.
extern const SoundFormat IFF_FORMAT;
// WAV: PCM of 8 to 32 bits and 32-bit float, any channel count; written as
// 8-bit mono.
extern const SoundFormat WAV_FORMAT;
// Raw 8-bit unsigned samples; every file is one.
extern const SoundFormat RAW_FORMAT;

// The first 20 bytes of a Creative Voice File.
inline constexpr char VOICE_SIGNATURE[] = "Creative Voice File\x1A";
constexpr int VOICE_SIGNATURE_SIZE = 20;

// Signed 8-bit samples to unsigned and back: the top bit of each inverted.
void flip_sign_bits(uint8_t *p, long n);
// True when the file's first n bytes can be read into head.
bool format_head(FormatFile &f, uint8_t *head, long n);
