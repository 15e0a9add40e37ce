// Real-mode memory: the first megabyte as the programs address it.
// 0000:0000 interrupt vectors, 0040:0000 BIOS data area, A000 EGA display
// memory (through the graphics controller), E000 the expanded-memory page
// frame, F000 the BIOS ROM. Plain RAM can also be reached by pointer.
#pragma once
#include <cstdint>
#include "platform/core/cpu.h"

uint8_t peekb(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t v);
uint16_t peek(uint16_t seg, uint16_t off);
void poke(uint16_t seg, uint16_t off, uint16_t v);

// A pointer to ordinary RAM at seg:off (not for display memory). Valid for
// the rest of the megabyte from there.
uint8_t *real_ptr(uint16_t seg, uint16_t off);
uint8_t *real_ptr(far_ptr p);

// Memory-mapped devices (EGA): reads and writes of [seg:0, seg:0 + 64K).
using mem_read_fn = uint8_t (*)(uint16_t off);
using mem_write_fn = void (*)(uint16_t off, uint8_t v);
void mem_map_device(uint16_t seg, mem_read_fn rd, mem_write_fn wr);

// The whole megabyte (plus 64K of wrap-around) as one block; the page frame
// at E000 is replaced by the expanded-memory mapping.
constexpr uint32_t REAL_MEMORY_SIZE = 0x110000;
uint8_t *real_memory_base();

// BIOS data area offsets (segment 0x40) the programs read.
constexpr uint16_t BDA_SEG = 0x40;
constexpr uint16_t BDA_LPT1 = 0x08;
constexpr uint16_t BDA_LPT2 = 0x0A;
constexpr uint16_t BDA_EQUIPMENT = 0x10;
constexpr uint16_t BDA_KBD_HEAD = 0x1A;
constexpr uint16_t BDA_KBD_TAIL = 0x1C;
constexpr uint16_t BDA_KBD_BUFFER = 0x1E;  // 16 words, to 0x3E
constexpr uint16_t BDA_KBD_BUFFER_END = 0x3E;
constexpr uint16_t BDA_TICKS = 0x6C;  // 32-bit tick count
constexpr uint16_t BDA_MIDNIGHT = 0x70;
constexpr uint16_t BDA_CRTC_PORT = 0x63;
// 0000:0504: which letter the single diskette drive stands for (0 A, 1 B).
constexpr uint16_t SINGLE_DRIVE_OFF = 0x504;
