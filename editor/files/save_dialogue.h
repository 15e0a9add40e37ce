// File > Save As VOC, Save As Raw, Save As WAV, Save As 8SVX and Block > Write: the name,
// the overwrite question, the write and its error boxes.
#pragma once
#include <cstdint>

#include "editor/files/sound_file_save.h"

// Asks for a name and writes count samples from sample_buffer + start in
// the format given; the overwrite question returns to bar item top_item. The sound in memory never changes.
void save_sound(int32_t start, int32_t count, SoundFileFormat format, int top_item);

uint16_t save_as_voc();
uint16_t save_as_raw();
uint16_t save_as_wav();
uint16_t save_as_8svx();
uint16_t block_write();
