#pragma once
// Streaming u-law conversion in blocks of 64 KB, and the output name.
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int ULAW_BLOCK = 65536;  // a few system calls per megabyte; memory stays the same for any size

enum ConvertStatus { CONVERT_DONE, CONVERT_READ_FAILED, CONVERT_WRITE_FAILED };

// Converts every byte left on `in` to `out`; `codes` and `samples` hold
// ULAW_BLOCK bytes each. A progress line every 2048 bytes goes to `progress`
// unless it is null, as a share of `source_size` (the whole source file).
ConvertStatus ulaw_convert(int in, int out, uint64_t source_size, uint8_t *codes, uint8_t *samples,
                           FILE *progress);
// The file written for the output argument `arg` and the source `source`:
// ".snd" when `arg` has no extension, the source's name in a directory.
std::string ulaw_output_name(const std::string &arg, const std::string &source);
