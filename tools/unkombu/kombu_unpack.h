#pragma once
// Streaming KOMBU decoding: one chunk of codes and one output block in
// memory, whatever the length of the sound.
#include "tools/unkombu/kombu_format.h"

#include <cstdio>

constexpr int UNPACK_BLOCK = 65536;   // the output buffer, written out whenever full
constexpr int KOMBU_PACKED_PAD = 16;  // zero bytes kept after a chunk's data

enum UnpackStatus {
    UNPACK_DONE,
    UNPACK_NO_FIRST_SAMPLE,  // nothing after the header
    UNPACK_READ_FAILED,      // the code data could not be read to its end
    UNPACK_WRITE_FAILED,
    UNPACK_MODE_UNKNOWN,  // a code was to be decoded in a mode without table
};

// Decodes from `in`, positioned just after the header, to `out`: the first
// sample, then one sample per code up to header->count. `packed` holds
// KOMBU_PACKED_BUFFER + KOMBU_PACKED_PAD bytes, `samples` UNPACK_BLOCK. Progress
// lines go to `progress` unless it is null; `produced` receives the number
// of decoded samples (the first one not counted). The mode must satisfy
// kombu_chunk_fits().
UnpackStatus kombu_unpack(int in, int out, const KombuHeader *header, uint8_t *packed, uint8_t *samples,
                          FILE *progress, uint32_t *produced);
