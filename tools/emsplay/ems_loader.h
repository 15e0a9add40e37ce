// Bringing the sound into expanded memory page by page through physical
// page 0 of the frame, and the sign flip of what was loaded.
#pragma once
#include <cstdint>
#include "tools/emsplay/ems_interface.h"

// Loads the whole file; *size is its length. Every failure prints its
// message and ends the program with 1, releasing the pages it took.
uint16_t load_into_ems(EmsStatus *ems, const char *name, int32_t *size);

// Inverts bit 7 of the first size bytes of the handle (signed to unsigned).
void amigafy_ems(EmsStatus *ems, uint16_t handle, int32_t size);
