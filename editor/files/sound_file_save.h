// Writing the sound as a Creative Voice File, a WAV file, an IFF 8SVX file
// or raw bytes.
#pragma once
#include <cstdint>

enum SoundFileFormat { SAVE_RAW, SAVE_VOICE, SAVE_WAV, SAVE_8SVX };

// Writes count samples from sample_buffer + start to path: raw, or as a
// Creative Voice File, an 8-bit unsigned mono WAV file or an 8SVX file at
// sample_rate. 0, ERR_OPEN,
// ERR_WRITE or ERR_FLOPPY. The file is written as a new version of the
// target and put in its place only when complete, so a failed write loses
// no existing file and leaves nothing beside it.
int write_sound_file(const char *path, int32_t count, int32_t start, SoundFileFormat format);

// count bytes to an open file in pieces of at most 60000; false at the first
// piece not written whole.
bool write_bytes(int handle, const uint8_t *p, int32_t count);
