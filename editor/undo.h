// Undo and redo of the commands that change the sound (the Block commands,
// Record, a load over the current sound): each step keeps the whole editing
// state from before the command in host memory.
#pragma once
#include <cstddef>

// Around a command that may change the sound; nested calls count as one.
// A command that left the sound as it was makes no step.
void undo_begin();
void undo_end();
// Ctrl+Z and Ctrl+Y: the state before the last step, and back again; a
// beep when there is nothing to go to.
void undo_step();
void redo_step();
// Host memory the steps may take together: SONIVEX_UNDO_MB, else 256 MB.
// When a new step does not fit, the oldest go first; a sound larger than
// the whole allowance is not kept, and a command on it clears the history.
size_t undo_memory_limit();
void undo_clear();
