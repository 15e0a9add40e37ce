#pragma once
// Finding the editor's settings record (ConfigBlock, 44 bytes, little-endian)
// inside its executable by the record's 16-character marker.
#include "editor/config/config_block.h"

#include <bit>
#include <cstddef>
#include <cstdint>

// The record is copied to and from the file byte for byte.
static_assert(std::endian::native == std::endian::little);

constexpr char CONFIG_MARKER[] = "Data.Config.Area";
constexpr size_t CONFIG_MARKER_LENGTH = 16;
constexpr size_t SEARCH_WINDOW = 1024;
constexpr size_t SEARCH_STEP = 1008;  // windows overlap so that every start position is tried

// Position of the first marker starting in the window, or -1.
long scan_marker_window(const uint8_t *window, size_t length);
// File offset of the record: windows of 1024 bytes scanned forward, the
// first at the file's end and each next one 1008 bytes earlier, down to 0.
// -1 when no window holds the marker or the file cannot be read.
long find_config_record(int fd);
