// File > Save As VOC, Save As Raw and Block > Write: the name, the overwrite
// question, the write and its error boxes.
#pragma once
#include <cstdint>

uint16_t save_as_voc();
uint16_t save_as_raw();
uint16_t block_write();
