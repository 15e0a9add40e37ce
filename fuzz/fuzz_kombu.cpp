// The KOMBU decoder on any bytes: header, then the packed chunks.
#include "fuzz/fuzz_input.h"
#include "tools/unkombu/kombu_format.h"
#include "tools/unkombu/kombu_unpack.h"

#include <fcntl.h>

#include <cstdio>
#include <vector>

// Runs the KOMBU decoder on each input that holds a whole header that kombu_read_header accepts
// and whose mode passes kombu_chunk_fits. The bytes after the header reach kombu_unpack as a file
// descriptor. Its buffers, the progress stream and the /dev/null output are set up once and reused
// for every input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::vector<uint8_t> packed(KOMBU_PACKED_BUFFER + KOMBU_PACKED_PAD);
    static std::vector<uint8_t> samples(UNPACK_BLOCK);
    static FILE *progress = std::fopen("/dev/null", "w");
    static int out = open("/dev/null", O_WRONLY);
    KombuHeader header;
    if (size < size_t(KOMBU_HEADER_SIZE) || !kombu_read_header(data, &header) ||
        !kombu_chunk_fits(header.mode))
        return 0;
    int in = input_file(data + KOMBU_HEADER_SIZE, size - KOMBU_HEADER_SIZE);
    if (in < 0)
        return 0;
    uint32_t produced = 0;
    kombu_unpack(in, out, &header, packed.data(), samples.data(), progress, &produced);
    close(in);
    return 0;
}
