#pragma once
// A tool ended by a signal (Ctrl-C, hang-up, kill, a closed pipe) must not
// leave the terminal in single-key mode nor a half-written output behind
// (the output's temporary is the file replacement's to remove).
#include <termios.h>

// Terminal settings to put back if a signal ends the program; null forgets them.
void cleanup_remember_terminal(const termios *saved);
