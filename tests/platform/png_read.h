// A PNG reader for tests: the screenshots this project writes (8-bit
// palette, no interlace, filter type 0 on every row, deflate
// blocks stored or with fixed codes). Checks every CRC and the Adler-32 sum,
// so a damaged file is refused rather than misread. Header only, so that
// any test area can include it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Decoded image, width and height in pixels; at() indexes rgb row by row, y * w + x, with no
// bounds check.
struct PngImage {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, row by row
    uint32_t at(int x, int y) const { return rgb[size_t(y) * w + x]; }
};

namespace png_read_detail {

// CRC-32 over n bytes, a bit at a time with the reflected polynomial; png_read runs it over each
// chunk's type and data and compares the result with the stored CRC.
inline uint32_t crc32(const uint8_t *p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

// Reads four bytes as a big-endian value, the byte order of PNG's chunk lengths, IHDR sizes, CRCs
// and zlib's Adler-32 sum.
inline uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Reads bits from d in deflate order, least significant bit of each byte first; pos counts bits,
// so a stored block can round it up to a byte boundary.
struct Bits {
    const std::vector<uint8_t> &d;
    size_t pos = 0;  // in bits
    bool bad = false;
    uint32_t get(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; i++, pos++) {
            // Reading past the end sets bad and yields 0 instead of throwing; callers check bad
            // after each symbol and after each block.
            if (pos / 8 >= d.size()) {
                bad = true;
                return 0;
            }
            v |= uint32_t((d[pos / 8] >> (pos % 8)) & 1) << i;
        }
        return v;
    }
    // Puts each new bit below the earlier ones, because deflate packs Huffman codes most
    // significant bit first, unlike the plain fields that get() reads.
    uint32_t huff(int n)  // n more bits of a Huffman code, first bit most significant
    {
        uint32_t v = 0;
        for (int i = 0; i < n; i++)
            v = (v << 1) | get(1);
        return v;
    }
};

// Decodes one literal/length symbol of the fixed code by its length: 7-bit codes up to 0x17 give
// 256 to 279, and 8-bit codes give literals 0 to 143 (0x35 gives 5) or symbols 280 to 287; any
// other 8 bits take a ninth bit for literals 144 to 255.
inline int fixed_symbol(Bits &b)
{
    uint32_t c = b.huff(7);
    if (c <= 0x17)
        return int(256 + c);
    c = (c << 1) | b.get(1);
    if (c >= 0x30 && c <= 0xBF)
        return int(c - 0x30);
    if (c >= 0xC0 && c <= 0xC7)
        return int(280 + c - 0xC0);
    c = (c << 1) | b.get(1);
    return int(144 + c - 0x190);
}

// zlib stream with stored and fixed-code blocks.
inline bool inflate(const std::vector<uint8_t> &z, std::vector<uint8_t> &out)
{
    static const int lbase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int lextra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const int dbase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                  33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                  1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    // The first byte's low nibble must give method 8, and the first two bytes read as a big-endian
    // number must divide by 31, zlib's header check.
    if (z.size() < 6 || (z[0] & 0x0F) != 8 || (z[0] * 256 + z[1]) % 31 != 0)
        return false;
    // Starts at bit 16, past the two header bytes.
    Bits b{z, 16};
    bool last = false;
    while (!last) {
        last = b.get(1);
        uint32_t type = b.get(2);
        if (type == 0) {
            // A stored block begins on a byte boundary; its length and that length's one's
            // complement follow, and the bytes are copied as they are.
            b.pos = (b.pos + 7) / 8 * 8;
            uint32_t len = b.get(16), nlen = b.get(16);
            if ((len ^ 0xFFFF) != nlen || b.pos / 8 + len > z.size())
                return false;
            out.insert(out.end(), z.begin() + long(b.pos / 8), z.begin() + long(b.pos / 8 + len));
            b.pos += len * 8;
        } else if (type == 1) {
            for (;;) {
                int s = fixed_symbol(b);
                if (b.bad || s > 285)
                    return false;
                if (s < 256) {
                    out.push_back(uint8_t(s));
                    continue;
                }
                if (s == 256)
                    break;
                // A length symbol indexes lbase and lextra from 257; its extra bits add to the
                // base.
                int len = lbase[s - 257] + int(b.get(lextra[s - 257]));
                uint32_t dc = b.huff(5);
                if (dc >= 30)
                    return false;
                // Distance codes 0 to 3 take no extra bits; code 6 takes 2 and gives 9 to 12.
                int extra = dc < 4 ? 0 : int(dc / 2 - 1);
                size_t dist = size_t(dbase[dc]) + b.get(extra);
                if (dist > out.size())
                    return false;
                // Copies one byte at a time so that a distance shorter than the length repeats
                // fresh output: distance 1 and length 4 write the last byte four more times.
                for (int i = 0; i < len; i++)
                    out.push_back(out[out.size() - dist]);
            }
        } else {
            return false;
        }
        if (b.bad)
            return false;
    }
    // The Adler-32 sum follows the last block at the next byte boundary, big-endian, and must
    // match the sum of every output byte.
    size_t end = (b.pos + 7) / 8;
    if (end + 4 > z.size())
        return false;
    uint32_t a = 1, s2 = 0;
    for (uint8_t v : out) {
        a = (a + v) % 65521;
        s2 = (s2 + a) % 65521;
    }
    return be32(&z[end]) == ((s2 << 16) | a);
}

}  // namespace png_read_detail

inline bool png_read(const std::string &path, PngImage *img)
{
    using namespace png_read_detail;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<uint8_t> d;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        d.insert(d.end(), buf, buf + n);
    std::fclose(f);
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (d.size() < 8 || !std::equal(sig, sig + 8, d.begin()))
        return false;
    int w = 0, h = 0, type = -1;
    std::vector<uint32_t> palette;
    std::vector<uint8_t> z;
    bool ended = false;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, 12 bytes more than
    // its data; chunk types not named here are passed over once their CRC matches.
    for (size_t p = 8; p + 12 <= d.size() && !ended;) {
        uint32_t len = be32(&d[p]);
        if (p + 12 + len > d.size() || crc32(&d[p + 4], len + 4) != be32(&d[p + 8 + len]))
            return false;
        std::string t(d.begin() + long(p + 4), d.begin() + long(p + 8));
        const uint8_t *body = &d[p + 8];
        if (t == "IHDR") {
            w = int(be32(body));
            h = int(be32(body + 4));
            // Takes only a bit depth of 8 and no interlace; colour type 3, palette, is checked
            // once every chunk is read.
            if (body[8] != 8 || body[12] != 0)
                return false;
            type = body[9];
        } else if (t == "PLTE") {
            for (uint32_t i = 0; i + 2 < len; i += 3)
                palette.push_back(uint32_t(body[i]) << 16 | body[i + 1] << 8 | body[i + 2]);
        } else if (t == "IDAT") {
            z.insert(z.end(), body, body + len);
        } else if (t == "IEND") {
            ended = true;
        }
        p += 12 + len;
    }
    std::vector<uint8_t> raw;
    // Each row holds one filter byte before its w palette indices, so the inflated data must be
    // exactly h * (w + 1) bytes.
    if (!ended || w <= 0 || h <= 0 || type != 3 || !inflate(z, raw) ||
        raw.size() != size_t(h) * (size_t(w) + 1))
        return false;
    img->w = w;
    img->h = h;
    img->rgb.assign(size_t(w) * h, 0);
    for (int y = 0; y < h; y++) {
        const uint8_t *row = &raw[size_t(y) * (size_t(w) + 1)];
        // Only filter type 0, none, is read, so each index is used as it is stored.
        if (row[0] != 0)
            return false;
        for (int x = 0; x < w; x++) {
            if (row[1 + x] >= palette.size())
                return false;
            img->rgb[size_t(y) * w + x] = palette[row[1 + x]];
        }
    }
    return true;
}
