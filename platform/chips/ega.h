// The EGA card's display side as the host sees it: the picture of the
// 640x350 mode as one colour index per pixel, kept up to date on every
// write, and a counter that says when it changed. Programs reach the card
// through its ports and segment 0xA000 (see ega.cpp).
#pragma once
#include <cstdint>
#include "platform/core/vtime.h"

constexpr uint16_t EGA_SEG = 0xA000;
constexpr int EGA_ROW_BYTES = 80;
constexpr uint16_t EGA_GC_PORT = 0x3CE;      // graphics controller index, data at +1
constexpr uint16_t EGA_SEQ_PORT = 0x3C4;     // sequencer index, data at +1
constexpr uint16_t EGA_STATUS_PORT = 0x3DA;  // input status register 1
constexpr uint16_t EGA_CRTC_PORT = 0x3D4;    // the CRT controller of a colour card

// Mode 10h set: display memory cleared, controller and map mask at their
// defaults (what the video BIOS does when a program opens the mode).
void ega_set_mode();

// 640x350 colour indices, row by row.
const uint8_t *ega_shadow();
uint8_t ega_pixel(int x, int y);
// Bumped by every write that changed a visible pixel.
uint32_t ega_generation();

// What writes changed since the last take, so that a window repaints only
// that: the screen's tiles of 32x8 pixels (a flag each, row by row; the
// window sends those on) and its bytes of 8 pixels (a bit each, byte offset
// off at bit off % 64 of word off / 64; the window paints those). Setting
// the mode changes all. Taking them clears them.
constexpr int EGA_TILE_W = 32, EGA_TILE_H = 8;
constexpr int EGA_TILES_X = 640 / EGA_TILE_W, EGA_TILES_Y = (350 + EGA_TILE_H - 1) / EGA_TILE_H;
constexpr int EGA_TILES = EGA_TILES_X * EGA_TILES_Y;
constexpr int EGA_VISIBLE_BYTES = EGA_ROW_BYTES * 350;
constexpr int EGA_BYTE_WORDS = (EGA_VISIBLE_BYTES + 63) / 64;
struct EgaChanges {
    uint8_t tiles[EGA_TILES];
    uint64_t bytes[EGA_BYTE_WORDS];
};
void ega_take_changes(EgaChanges *out);

// Input status register 1 at virtual time t: bit 3 vertical retrace,
// bit 0 display disabled (set during the retrace too).
uint8_t ega_status_at(vclock t);
