// The libraries under SDL print their own complaints on stderr while they
// look for a sound device or a display; the programs say what matters in
// one line of their own instead.
#pragma once

// Sends stderr to /dev/null; returns what restore_stderr needs.
int quiet_stderr();
void restore_stderr(int saved);
