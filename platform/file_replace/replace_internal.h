// What the file replacement's parts share. Not for the programs.
#pragma once
#include <string>

// The folder a path lies in, as a prefix for names in it ("" or "dir/").
std::string replace_folder_prefix(const std::string &path);
// Removes the temporaries that killed runs left in the folder: only files
// with our prefix whose writer's process is gone and that have not changed
// for a few seconds, so that no live writer loses its file.
void replace_remove_leftovers(const std::string &folder_prefix);
// The named temporaries a signal must not leave behind. Remembering fails
// (the temporary is then only found as a leftover later) when all places
// are taken or the path is too long.
void replace_remember_temporary(const char *path);
void replace_forget_temporary(const char *path);
