// The EGA card in its 640x350 16-colour mode. Display memory at segment
// 0xA000 is four bit planes of 64 KB side by side at the same addresses, 80
// bytes a row; a pixel's colour is one bit from each plane. The CPU never
// touches the planes directly: every read goes through the graphics
// controller, which loads the four plane bytes into its latches and returns
// one of them (or a colour comparison), and every write is combined there
// with set/reset, rotation, a logic function against the latches and the
// bit mask, then stored into the planes the sequencer's map mask enables.
// Input status register 1 shows the vertical retrace of a 60 Hz frame.
#include "platform/chips/ega.h"
#include "platform/core/power_order.h"
#include "platform/core/memory.h"
#include "platform/core/ports.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr int PLANE_SIZE = 0x10000;
constexpr int W = 640, H = 350;

// Graphics controller register numbers.
enum {
    GC_SET_RESET,
    GC_ENABLE_SET_RESET,
    GC_COLOUR_COMPARE,
    GC_ROTATE,
    GC_READ_MAP,
    GC_MODE,
    GC_MISC,
    GC_COLOUR_DONT_CARE,
    GC_BIT_MASK,
    GC_COUNT
};
constexpr int SEQ_MAP_MASK = 2, SEQ_COUNT = 5;

// The four planes interleaved: byte p of vram[a] is plane p at address a.
uint32_t vram[PLANE_SIZE];
uint32_t latch;
uint8_t gc_index, gc[GC_COUNT];
uint8_t seq_index, seq[SEQ_COUNT];
// Register values spread over the four planes, kept in step with the registers.
uint32_t set_reset32, enable_set_reset32, bit_mask32, map_mask32;

uint8_t shadow[W * H];
uint32_t generation;
EgaChanges changes;

// A plane byte spread over its eight pixels, leftmost first: bit 7 becomes
// the first pixel's 1, so the four planes combine with shifts per byte.
constexpr std::array<uint64_t, 256> spread_table()
{
    std::array<uint64_t, 256> t{};
    for (int v = 0; v < 256; v++) {
        std::array<uint8_t, 8> px{};
        for (int b = 0; b < 8; b++)
            px[std::size_t(b)] = uint8_t((v >> (7 - b)) & 1);
        t[std::size_t(v)] = std::bit_cast<uint64_t>(px);
    }
    return t;
}
constexpr std::array<uint64_t, 256> spread = spread_table();

// 0x0F -> 0xFFFFFFFF, 0x05 -> 0x00FF00FF: one bit per plane to a whole byte.
uint32_t planes_of(uint8_t bits)
{
    uint32_t r = 0;
    for (int p = 0; p < 4; p++)
        if (bits & (1u << p))
            r |= 0xFFu << (8 * p);
    return r;
}

void registers_changed()
{
    set_reset32 = planes_of(gc[GC_SET_RESET]);
    enable_set_reset32 = planes_of(gc[GC_ENABLE_SET_RESET]);
    bit_mask32 = gc[GC_BIT_MASK] * 0x01010101u;
    map_mask32 = planes_of(seq[SEQ_MAP_MASK]);
}

void update_shadow(uint16_t off)
{
    if (off >= EGA_VISIBLE_BYTES)
        return;
    uint32_t v = vram[off];
    uint64_t now = spread[v & 0xFF] | spread[(v >> 8) & 0xFF] << 1 | spread[(v >> 16) & 0xFF] << 2 |
                   spread[v >> 24] << 3;
    uint8_t *px = shadow + off * 8;
    uint64_t before;
    std::memcpy(&before, px, 8);
    if (now == before)
        return;
    std::memcpy(px, &now, 8);
    changes.tiles[off / (EGA_ROW_BYTES * EGA_TILE_H) * EGA_TILES_X + off % EGA_ROW_BYTES / (EGA_TILE_W / 8)] =
        1;
    changes.bytes[off / 64] |= uint64_t(1) << (off % 64);
    generation++;
}

uint8_t mem_read(uint16_t off)
{
    latch = vram[off];
    if (gc[GC_MODE] & 0x08) {
        // Colour compare: a 1 where every plane that counts matches the colour.
        uint32_t diff = (latch ^ planes_of(gc[GC_COLOUR_COMPARE])) & planes_of(gc[GC_COLOUR_DONT_CARE]);
        uint8_t any = uint8_t(diff | diff >> 8 | diff >> 16 | diff >> 24);
        return uint8_t(~any);
    }
    return uint8_t(latch >> (8 * (gc[GC_READ_MAP] & 3)));
}

uint32_t apply_function(uint32_t v)
{
    switch ((gc[GC_ROTATE] >> 3) & 3) {
    case 1: return v & latch;
    case 2: return v | latch;
    case 3: return v ^ latch;
    default: return v;
    }
}

void mem_write(uint16_t off, uint8_t cpu)
{
    uint32_t v;
    switch (gc[GC_MODE] & 3) {
    case 1:  // the latches as they are (fast copies)
        v = latch;
        break;
    case 2:  // the CPU byte's low four bits as a colour for all eight pixels
        v = apply_function(planes_of(cpu));
        v = (v & bit_mask32) | (latch & ~bit_mask32);
        break;
    default: {
        int n = gc[GC_ROTATE] & 7;
        uint8_t rotated = uint8_t((cpu >> n) | (cpu << ((8 - n) & 7)));
        v = rotated * 0x01010101u;
        v = (v & ~enable_set_reset32) | (set_reset32 & enable_set_reset32);
        v = apply_function(v);
        v = (v & bit_mask32) | (latch & ~bit_mask32);
        break;
    }
    }
    vram[off] = (vram[off] & ~map_mask32) | (v & map_mask32);
    update_shadow(off);
}

void gc_write(uint16_t port, uint8_t v)
{
    if (port == EGA_GC_PORT) {
        gc_index = v & 0x0F;
    } else if (gc_index < GC_COUNT) {
        gc[gc_index] = v;
        registers_changed();
    }
}

void seq_write(uint16_t port, uint8_t v)
{
    if (port == EGA_SEQ_PORT) {
        seq_index = v & 0x07;
    } else if (seq_index < SEQ_COUNT) {
        seq[seq_index] = v;
        registers_changed();
    }
}

uint8_t status_read(uint16_t) { return ega_status_at(vtime_now()); }

}  // namespace

void ega_power_on()
{
    ega_set_mode();
    mem_map_device(EGA_SEG, mem_read, mem_write);
    port_claim(EGA_SEQ_PORT, 2, nullptr, seq_write);
    port_claim(EGA_GC_PORT, 2, nullptr, gc_write);
    port_claim(EGA_STATUS_PORT, 1, status_read, nullptr);
}

// The video BIOS tells programs where the CRT controller sits.
void ega_bios_power_on() { poke(BDA_SEG, BDA_CRTC_PORT, EGA_CRTC_PORT); }

void ega_set_mode()
{
    std::memset(vram, 0, sizeof vram);
    std::memset(shadow, 0, sizeof shadow);
    latch = 0;
    gc_index = seq_index = 0;
    std::memset(gc, 0, sizeof gc);
    gc[GC_COLOUR_DONT_CARE] = 0x0F;
    gc[GC_BIT_MASK] = 0xFF;
    std::memset(seq, 0, sizeof seq);
    seq[SEQ_MAP_MASK] = 0x0F;
    registers_changed();
    std::memset(changes.tiles, 1, sizeof changes.tiles);
    std::memset(changes.bytes, 0xFF, sizeof changes.bytes);
    changes.bytes[EGA_BYTE_WORDS - 1] = ~uint64_t(0) >> (EGA_BYTE_WORDS * 64 - EGA_VISIBLE_BYTES);
    generation++;
}

const uint8_t *ega_shadow() { return shadow; }

uint8_t ega_pixel(int x, int y)
{
    if (x < 0 || x >= W || y < 0 || y >= H)
        return 0;
    return shadow[y * W + x];
}

uint32_t ega_generation() { return generation; }

void ega_take_changes(EgaChanges *out)
{
    *out = changes;
    changes = {};
}

uint8_t ega_status_at(vclock t)
{
    // The retrace is the last 1.2 ms of each 1/60 s frame. Positions are
    // counted in 1/60 clocks so that frames stay exact over hours.
    constexpr uint64_t FRAME = PIT_HZ;                                // one frame, in 1/60 clocks
    constexpr uint64_t RETRACE = uint64_t(PIT_HZ) * 60 * 12 / 10000;  // 1.2 ms
    uint64_t pos = (t * 60) % FRAME;
    return pos >= FRAME - RETRACE ? 0x09 : 0x00;
}
