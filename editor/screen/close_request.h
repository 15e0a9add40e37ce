// Ending the editor by a break: Ctrl+C, Ctrl-Break, the window's close
// button, SIGINT and SIGTERM. With unsaved changes the editor asks first.
#pragma once

// The break handler (the program installs it with dos_ctrlbrk): stops the
// sound and sets quit_requested, so that every dialogue gives up and the
// main loop is reached. Returns 1: the run goes on to its end sequence.
int on_ctrl_break();
// For the main loop once quit_requested is set: a break that finds unsaved
// changes (and is not SIGTERM) asks File > Exit's question first. True
// when the answer was No and editing goes on (quit_requested is then 0).
bool close_answered_no();
