// Sound files of the formats libsndfile reads (FLAC, Ogg Vorbis, Opus,
// AIFF, AU, MP3, W64, CAF and more), recognised by their headers alone and
// read as the editor's unsigned 8-bit mono at no more than 65535 Hz.
#pragma once
#include <cstdint>

// What sndfile_samples and read_sndfile_file return for a file whose header
// libsndfile does not know: the loader's other readers may take it.
constexpr int SNDFILE_UNKNOWN = -1;

// Decodes the whole file from its start without placing a sample: the
// samples it would place, SNDFILE_UNKNOWN, -ERR_FORMAT when it cannot be
// decoded to its end, or -ERR_MEMORY once it holds more than limit.
int64_t sndfile_samples(int handle, int64_t limit);
// Places the file's samples at dest (added at mix_percent in mix_mode) as
// the loader's readers do; 0, ERR_MEMORY or ERR_FORMAT, after which nothing
// has been placed, or SNDFILE_UNKNOWN.
int read_sndfile_file(int handle, int32_t space, uint8_t *dest);
