// The expanded-memory manager as emsplay uses it (LIM EMS 4.0 on INT 67h):
// finding the driver by its device name, the inquiry, and the page calls.
#pragma once
#include <cstdint>
#include "platform/core/cpu.h"

constexpr uint8_t EMS_NO_DRIVER = 0x80;
constexpr uint32_t EMS_PAGE_SIZE = 16384;

struct EmsStatus {
    uint8_t status;   // of the last recorded call; 0 success
    far_ptr frame;    // physical page 0 of the page frame
    uint8_t version;  // BCD, 0x40 = 4.0
    uint16_t free_pages;
    uint16_t total_pages;
    char driver_name[8];  // the device name the detection looks for
};

// Detection and inquiry; on success *record points at the status record.
uint8_t ems_init(EmsStatus **record);
// A handle for that many pages; the record's status says whether it worked.
uint16_t ems_allocate(uint16_t pages);
uint8_t ems_free(uint16_t handle);
// Logical page of the handle into a window of the frame; not recorded.
uint8_t ems_map(uint8_t physical, uint16_t logical, uint16_t handle);
