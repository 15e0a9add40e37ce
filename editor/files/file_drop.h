// A file dropped on the window: loaded as Open Path/File loads it while the
// editor waits at the menu bar, ignored at any other time.
#pragma once

// Takes a waiting drop and, at the menu bar, opens it. True when a drop was
// waiting.
bool open_dropped_file();
// Forgets a drop made while something else had the editor (playback, a
// dialogue, a prompt).
void ignore_dropped_file();
