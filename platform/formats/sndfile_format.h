// The bridge to libsndfile: the sound formats it reads (FLAC, Ogg Vorbis,
// Opus, AIFF, AU, MP3, W64, CAF and more), recognised by their headers
// alone and read as unsigned 8-bit mono at no more than 65535 Hz. A library
// of its own, so that only the programs that read these link libsndfile.
#pragma once
#include <cstdint>

#include "platform/formats/sound_format.h"

// probe: libsndfile knows the file's header; read: the file is decoded to
// its end once without placing a sample, so that a file refused for damage
// (ERR_FORMAT) or size (ERR_MEMORY) places nothing. Not written.
extern const SoundFormat SNDFILE_FORMAT;

// What sndfile_samples returns for a file whose header libsndfile does not
// know.
constexpr int SNDFILE_UNKNOWN = -1;
// Decodes the whole file from its start without placing a sample: the
// samples it would place, SNDFILE_UNKNOWN, -ERR_FORMAT when it cannot be
// decoded to its end, or -ERR_MEMORY once it holds more than limit.
int64_t sndfile_samples(FormatFile &f, int64_t limit);
