#pragma once
// Builds KOMBU files for the tests and runs the decoder on them in memory.
#include "tools/common/fd_io.h"
#include "tools/unkombu/kombu_unpack.h"

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

inline std::string kombu_header(int mode, uint32_t count, const std::string &name = "SOUND.RAW")
{
    std::string h = std::string("KOMBU  \x1A", 8) + std::string(4, '\0');
    for (int i = 0; i < 4; ++i)
        h += static_cast<char>(count >> (8 * i));
    h += static_cast<char>(mode & 0xFF);
    h += static_cast<char>((mode >> 8) & 0xFF);
    h += name.substr(0, 14) + std::string(14 - std::min<size_t>(name.size(), 14), '\0');
    return h;
}

// Lays codes out as the format does: least significant bit first, the bit
// position starting afresh with every chunk of 16000 codes.
inline std::string pack_codes(int mode, const std::vector<unsigned> &codes)
{
    std::string body;
    for (size_t first = 0; first < codes.size(); first += KOMBU_CHUNK_CODES) {
        size_t n = std::min<size_t>(KOMBU_CHUNK_CODES, codes.size() - first);
        std::string chunk((n * mode + 7) / 8, '\0');
        for (size_t k = 0; k < n; ++k)
            for (int b = 0; b < mode; ++b)
                if (codes[first + k] >> b & 1)
                    chunk[(k * mode + b) / 8] =
                        static_cast<char>(chunk[(k * mode + b) / 8] | 1 << ((k * mode + b) % 8));
        body += chunk;
    }
    return body;
}

inline int memory_file(const std::string &bytes)
{
    int fd = memfd_create("kombu", 0);
    write_all(fd, bytes.data(), bytes.size());
    lseek(fd, 0, SEEK_SET);
    return fd;
}

struct Unpacked {
    UnpackStatus status;
    std::string output;
    uint32_t produced;
};

// Decodes a whole KOMBU file (header included, its mode within the buffer).
inline Unpacked unpack_in_memory(const std::string &file, FILE *progress = nullptr)
{
    int in = memory_file(file);
    int out = memfd_create("raw", 0);
    uint8_t raw[KOMBU_HEADER_SIZE];
    read_full(in, raw, sizeof raw);
    KombuHeader header;
    kombu_read_header(raw, &header);
    // Exactly the sizes the program allocates, so a sanitizer sees any overrun.
    std::vector<uint8_t> packed(KOMBU_PACKED_BUFFER + KOMBU_PACKED_PAD);
    std::vector<uint8_t> samples(UNPACK_BLOCK);
    Unpacked result{};
    result.status = kombu_unpack(in, out, &header, packed.data(), samples.data(), progress, &result.produced);
    off_t size = lseek(out, 0, SEEK_END);
    result.output.resize(static_cast<size_t>(size));
    lseek(out, 0, SEEK_SET);
    read_full(out, result.output.data(), result.output.size());
    close(in);
    close(out);
    return result;
}
