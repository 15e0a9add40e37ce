// File > Save As VOC, Save As Raw and Block > Write: the name, the overwrite
// question, the write and its error boxes.
#pragma once
#include <cstdint>

// Asks for a name and writes count samples from sample_buffer + start, as a
// Creative Voice File when voice is set, else raw; the overwrite question
// returns to bar item top_item. The sound in memory never changes.
void save_sound(int32_t start, int32_t count, bool voice, int top_item);

uint16_t save_as_voc();
uint16_t save_as_raw();
uint16_t block_write();
