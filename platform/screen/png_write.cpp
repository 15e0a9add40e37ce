// PNG writer. The image data goes through zlib's deflate format as one
// block with the fixed Huffman codes of RFC 1951, where every run of equal
// bytes becomes a literal and a back-reference at distance 1. Whole rows of
// one colour then cost a few bytes, and no compression library is needed.
#include "platform/screen/png_write.h"

#include "platform/bytes/byte_order.h"

#include <cstdio>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t crc32(const uint8_t *p, size_t n, uint32_t crc = 0)
{
    static uint32_t table[256];
    if (!table[1]) {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    }
    crc = ~crc;
    for (size_t i = 0; i < n; i++)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t adler32(const Bytes &d)
{
    uint32_t a = 1, b = 0;
    for (uint8_t v : d) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void put32(Bytes &out, uint32_t v)
{
    uint8_t b[4];
    put_be32(b, v);
    out.insert(out.end(), b, b + 4);
}

// Deflate's bit stream: values go in least significant bit first, Huffman
// codes most significant bit first.
struct BitWriter {
    Bytes &out;
    uint32_t acc = 0;
    int count = 0;

    void bits(uint32_t v, int n)
    {
        acc |= v << count;
        count += n;
        while (count >= 8) {
            out.push_back(uint8_t(acc));
            acc >>= 8;
            count -= 8;
        }
    }
    void code(uint32_t c, int n)
    {
        uint32_t r = 0;
        for (int i = 0; i < n; i++)
            r |= ((c >> i) & 1) << (n - 1 - i);
        bits(r, n);
    }
    void flush()
    {
        if (count > 0)
            out.push_back(uint8_t(acc));
        acc = 0;
        count = 0;
    }
};

// A literal byte or a length symbol (256 and up) in the fixed code.
void symbol(BitWriter &w, int s)
{
    if (s < 144)
        w.code(uint32_t(0x30 + s), 8);
    else if (s < 256)
        w.code(uint32_t(0x190 + s - 144), 9);
    else if (s < 280)
        w.code(uint32_t(s - 256), 7);
    else
        w.code(uint32_t(0xC0 + s - 280), 8);
}

void run_length(BitWriter &w, int len)
{
    static const int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    int i = 28;
    while (base[i] > len)
        i--;
    symbol(w, 257 + i);
    w.bits(uint32_t(len - base[i]), extra[i]);
    w.code(0, 5);  // distance code 0: distance 1
}

Bytes zlib_stream(const Bytes &data)
{
    Bytes out = {0x78, 0x01};
    BitWriter w{out};
    w.bits(1, 1);  // final block
    w.bits(1, 2);  // fixed Huffman codes
    size_t i = 0;
    while (i < data.size()) {
        symbol(w, data[i]);
        size_t run = 0;
        while (i + 1 + run < data.size() && data[i + 1 + run] == data[i] && run < 258)
            run++;
        if (run >= 3) {
            run_length(w, int(run));
        } else {
            run = 0;
        }
        i += 1 + run;
    }
    symbol(w, 256);
    w.flush();
    put32(out, adler32(data));
    return out;
}

void chunk(Bytes &png, const char *type, const Bytes &body)
{
    put32(png, uint32_t(body.size()));
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    put32(png, crc32(png.data() + start, png.size() - start));
}

}  // namespace

bool png_write_indexed(const char *path, int w, int h, const uint8_t *pixels, const uint32_t *palette,
                       int colours)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes png(signature, signature + 8);

    Bytes header;
    put32(header, uint32_t(w));
    put32(header, uint32_t(h));
    header.insert(header.end(), {8, 3, 0, 0, 0});  // 8-bit palette indices
    chunk(png, "IHDR", header);

    Bytes plte;
    for (int i = 0; i < colours; i++) {
        plte.push_back(uint8_t(palette[i] >> 16));
        plte.push_back(uint8_t(palette[i] >> 8));
        plte.push_back(uint8_t(palette[i]));
    }
    chunk(png, "PLTE", plte);

    Bytes raw;
    raw.reserve(size_t(w + 1) * size_t(h));
    for (int y = 0; y < h; y++) {
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), pixels + size_t(y) * size_t(w), pixels + size_t(y + 1) * size_t(w));
    }
    chunk(png, "IDAT", zlib_stream(raw));
    chunk(png, "IEND", {});

    std::FILE *f = std::fopen(path, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    if (std::fclose(f) != 0)
        ok = false;
    if (!ok)
        std::remove(path);
    return ok;
}
