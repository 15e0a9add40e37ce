// The text-mode host input: keys typed in the terminal, or the bytes of a
// standard input that is not a terminal, reach the keyboard controller.
// While the machine is on, a terminal on standard input is in
// character-at-a-time mode without echo (Ctrl-C still raises SIGINT).
#pragma once
#include "platform/core/host.h"

// The input source the machine starts with; the graphics window puts it
// back when it closes.
extern const HostInput terminal_input;

// Starts taking keys from standard input and makes this the input source
// (power-on does this for a machine with host input).
void terminal_start();

// Puts the terminal settings back as they were. Safe to call again and
// from a signal handler.
void terminal_restore();
