// Drawing into the 640x350 screen the way a graphics library does on an
// EGA: each operation loads set/reset with its colour (enabled on all four
// planes) and the logic function (copy or XOR) into the graphics
// controller, then for each byte of display memory it touches sets the bit
// mask to the pixels it changes and reads and writes the byte, so that the
// latches keep every other pixel. Afterwards the controller is back in its
// plain state. Everything is clipped to the screen.
#include "platform/chips/ega.h"
#include "platform/screen/font8x8.h"
#include "platform/screen/graphics.h"
#include "platform/core/memory.h"
#include "platform/core/ports.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

int draw_colour = 15;
int fill_colour = 15;
int write_mode = GRAPH_COPY;
uint16_t line_pattern = 0xFFFF;

int bit_mask = -1;  // the bit mask register as last set, -1 unknown

void gc(uint8_t index, uint8_t value) { outport(EGA_GC_PORT, uint16_t(value << 8 | index)); }

void begin(int colour, bool xor_mode)
{
    gc(0, uint8_t(colour & 0x0F));  // set/reset: the colour
    gc(1, 0x0F);                    // on all four planes
    gc(3, xor_mode ? 0x18 : 0x00);  // XOR with the latches, or copy
    bit_mask = -1;
}

void end()
{
    gc(0, 0);
    gc(1, 0);
    gc(3, 0);
    gc(8, 0xFF);
}

// Writes the colour into the pixels of byte `off` that `mask` selects.
void put_byte(int off, uint8_t mask)
{
    if (mask != bit_mask) {
        gc(8, mask);
        bit_mask = mask;
    }
    peekb(EGA_SEG, uint16_t(off));  // loads the latches
    pokeb(EGA_SEG, uint16_t(off), 0xFF);
}

// A horizontal run of pixels x0..x1 on row y, all on the screen.
void span(int y, int x0, int x1)
{
    int row = y * EGA_ROW_BYTES;
    int b0 = x0 >> 3, b1 = x1 >> 3;
    uint8_t left = uint8_t(0xFF >> (x0 & 7));
    uint8_t right = uint8_t(0xFF << (7 - (x1 & 7)));
    if (b0 == b1) {
        put_byte(row + b0, left & right);
        return;
    }
    put_byte(row + b0, left);
    for (int b = b0 + 1; b < b1; b++)
        put_byte(row + b, 0xFF);
    put_byte(row + b1, right);
}

void clipped_span(int y, long x0, long x1)
{
    if (y < 0 || y >= SCREEN_H)
        return;
    x0 = std::max(x0, 0L);
    x1 = std::min(x1, long(SCREEN_W - 1));
    if (x0 <= x1)
        span(y, int(x0), int(x1));
}

// Collects the pixels of one line byte by byte, so that neighbouring pixels
// in one byte cost one write.
struct Pen {
    int off = -1;
    uint8_t mask = 0;

    void plot(long x, long y)
    {
        if (x < 0 || x >= SCREEN_W || y < 0 || y >= SCREEN_H)
            return;
        int o = int(y) * EGA_ROW_BYTES + int(x >> 3);
        if (o != off)
            flush();
        off = o;
        mask |= uint8_t(0x80 >> (x & 7));
    }
    void flush()
    {
        if (off >= 0)
            put_byte(off, mask);
        off = -1;
        mask = 0;
    }
};

// One line with the pattern, each pixel exactly once (so XOR lines can be
// taken back). Step i along the longer axis draws the pixel when bit
// 15 - (i mod 16) of the pattern is set. Only the steps whose main
// coordinate lies on the screen are walked, however long the line.
void pattern_line(long x1, long y1, long x2, long y2, uint16_t pattern)
{
    long dx = x2 - x1, dy = y2 - y1;
    bool x_major = std::labs(dx) >= std::labs(dy);
    long major = x_major ? dx : dy, minor = x_major ? dy : dx;
    long start = x_major ? x1 : y1, minor_start = x_major ? y1 : x1;
    long limit = (x_major ? SCREEN_W : SCREEN_H) - 1;
    long steps = std::labs(major), along = std::labs(minor);
    long dir = major < 0 ? -1 : 1, minor_dir = minor < 0 ? -1 : 1;

    // start + dir * i within 0..limit
    long lo = dir > 0 ? -start : start - limit;
    long hi = dir > 0 ? limit - start : start;
    lo = std::max(lo, 0L);
    hi = std::min(hi, steps);

    Pen pen;
    for (long i = lo; i <= hi; i++) {
        if (!((pattern >> (15 - (i & 15))) & 1))
            continue;
        // nearest pixel to the exact line, halves rounded away from the start
        // (128-bit: far-off endpoints make the product exceed 64 bits)
        long m = steps ? long((__int128(2) * i * along + steps) / (2 * steps)) : 0;
        long a = start + dir * i, b = minor_start + minor_dir * m;
        if (x_major)
            pen.plot(a, b);
        else
            pen.plot(b, a);
    }
    pen.flush();
}

}  // namespace

void graph_set_colour(int colour) { draw_colour = colour & 0x0F; }
void graph_set_write_mode(int mode) { write_mode = mode == GRAPH_XOR ? GRAPH_XOR : GRAPH_COPY; }
void graph_set_line_pattern(uint16_t pattern) { line_pattern = pattern; }
void graph_set_fill_colour(int colour) { fill_colour = colour & 0x0F; }

void graph_bar(int left, int top, int right, int bottom)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    begin(fill_colour, false);
    for (int y = std::max(top, 0); y <= std::min(bottom, SCREEN_H - 1); y++)
        clipped_span(y, left, right);
    end();
}

void graph_line(int x1, int y1, int x2, int y2)
{
    begin(draw_colour, write_mode == GRAPH_XOR);
    pattern_line(x1, y1, x2, y2, line_pattern);
    end();
}

// Four sides that share no pixel, so that an XOR rectangle drawn twice
// vanishes completely, corners included.
void graph_rectangle(int left, int top, int right, int bottom)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    begin(draw_colour, write_mode == GRAPH_XOR);
    pattern_line(left, top, right, top, line_pattern);
    if (bottom != top)
        pattern_line(left, bottom, right, bottom, line_pattern);
    if (bottom - top >= 2) {
        pattern_line(left, long(top) + 1, left, long(bottom) - 1, line_pattern);
        if (right != left)
            pattern_line(right, long(top) + 1, right, long(bottom) - 1, line_pattern);
    }
    end();
}

// Interior in the fill colour, outline (every pixel of the ellipse next to
// one outside it) in the drawing colour, both copied.
void graph_fill_ellipse(int x, int y, int rx, int ry)
{
    long arx = std::labs(long(rx)), ary = std::labs(long(ry));
    // Half width of the row dy rows from the centre; -1 outside.
    auto half = [&](long dy) -> long {
        dy = std::labs(dy);
        if (dy > ary)
            return -1;
        if (ary == 0)
            return arx;
        double t = double(dy) / double(ary);
        return long(std::floor(double(arx) * std::sqrt(1.0 - t * t) + 0.5));
    };
    long first = std::max(-ary, -long(y)), last = std::min(ary, long(SCREEN_H - 1) - y);

    begin(fill_colour, false);
    for (long dy = first; dy <= last; dy++) {
        long inner = std::min({half(dy - 1), half(dy + 1), half(dy) - 1});
        if (inner >= 0)
            clipped_span(int(y + dy), x - inner, x + inner);
    }
    begin(draw_colour, false);
    for (long dy = first; dy <= last; dy++) {
        long w = half(dy);
        long inner = std::min({half(dy - 1), half(dy + 1), w - 1});
        if (inner < 0) {
            clipped_span(int(y + dy), x - w, x + w);
        } else {
            clipped_span(int(y + dy), x - w, x - inner - 1);
            clipped_span(int(y + dy), x + inner + 1, x + w);
        }
    }
    end();
}

// Each glyph row covers at most two bytes of display memory; only the
// character's own pixels are written.
void graph_text(int x, int y, const char *text)
{
    begin(draw_colour, false);
    for (long cx = x; *text && cx < SCREEN_W; cx += 8, text++) {
        if (cx <= -8)
            continue;
        const uint8_t *glyph = font8x8_glyph(uint8_t(*text));
        long b = cx >> 3;
        int shift = int(cx & 7);
        for (int r = 0; r < 8; r++) {
            long row = long(y) + r;
            if (!glyph[r] || row < 0 || row >= SCREEN_H)
                continue;
            int off = int(row) * EGA_ROW_BYTES;
            uint8_t first = uint8_t(glyph[r] >> shift);
            uint8_t second = uint8_t(glyph[r] << (8 - shift));
            if (first && b >= 0)
                put_byte(off + int(b), first);
            if (shift && second && b + 1 < EGA_ROW_BYTES)
                put_byte(off + int(b) + 1, second);
        }
    }
    end();
}
