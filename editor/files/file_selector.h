// File > Select File and Open Path/File: the directory as pages of a dialog
// menu, paths, directories and drives, and loading the chosen file.
#pragma once
#include <cstdint>

// The longest path the name fields take (they scroll inside their box).
constexpr int PATH_CHARS = 255;
// A name field after prompt, the characters names refuse kept out; text has
// room for PATH_CHARS and the terminator. False for Esc.
bool input_path(const char *prompt, char *text);
// Names on one page of the list.
constexpr int LIST_SLOTS = 18;

extern int16_t list_page;     // 0 first; -1 asks for page 0 of a new directory
extern uint16_t list_active;  // the selector keeps running while 1

uint16_t select_file();
uint16_t open_path_dialog();
// -1 directory changed, -2 drive changed, 0 loaded, else a load error code.
int open_path(const char *path);
// After a load: the file's rate, or the rate menu for a file without one.
void settle_loaded_rate();
// open_path, then the rate for a loaded file or the list of a directory.
void open_typed_path(const char *path);

// The list's item commands.
uint16_t file_item();
uint16_t page_forward();
uint16_t page_back();
