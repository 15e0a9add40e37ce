// Writing the sound as a Creative Voice File or as raw bytes.
#pragma once
#include <cstdint>

// Writes count samples from sample_buffer + start to path, as a Creative
// Voice File at sample_rate when voice is set, else raw. 0, ERR_OPEN,
// ERR_WRITE or ERR_FLOPPY. The file is written beside the target and put
// in its place only when complete, so a failed write loses no existing file.
int write_sound_file(const char *path, int32_t count, int32_t start, bool voice);
