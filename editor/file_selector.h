// File > Select File and Open Path/File: the directory as pages of a dialog
// menu, paths, directories and drives, and loading the chosen file.
#pragma once
#include <cstdint>

uint16_t select_file();
uint16_t open_path_dialog();
// -1 directory changed, -2 drive changed, 0 loaded, else a load error code.
int open_path(const char *path);
// After a load: the file's rate, or the rate menu for a file without one.
void settle_loaded_rate();
