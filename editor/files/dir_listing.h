// The current directory as the file selector lists it: every entry but
// unreadable files, hidden (dot) names, system and label entries and "."
// (read-only files are listed), sorted by name in byte order so that pages
// stay the same from one visit to the next.
#pragma once
#include <cstdint>

#include "platform/dos/dos.h"

// The characters a slot of the list shows.
constexpr int SLOT_CHARS = 13;

// Index of the last listed entry the scan has reached, -1 when none.
extern int16_t dir_scan_index;

// 1 when the n-th listed entry (0 first) exists, its name and attributes
// then in record; else 0. n of 0, or one not past the last entry reached,
// reads the directory afresh.
int find_dir_entry(int n, ffblk *record);

// The label a slot shows for name (its bytes, UTF-8 as Linux names are):
// the name in the font's code page when it fits, else its start, "~" and
// its extension in SLOT_CHARS characters. out holds SLOT_CHARS + 1 bytes.
void slot_label(const char *name, char *out);

// Whether the file opens for reading, its name taken as it stands (a "*" or
// "?" in it is no wildcard): what can be loaded, and what a save would replace.
bool file_readable(const char *path);
