// Undo and redo of the commands that change the sound (the Block commands,
// Record, a load over the current sound). A step keeps what the command
// changed and no more: the old bytes of the range it named (nothing for a
// range of silence), and the length, marks, view, rate and file name from
// before it.
#pragma once
#include <cstddef>
#include <cstdint>

// A command calls undo_begin just before it changes the sound, naming the
// count samples from first on that it changes or takes away (count 0 where
// it only puts samples in at first), and undo_end once it is done; what the
// sound grew or shrank by is measured then, and the range is taken to have
// grown or shrunk by as much. A command that left the sound as it was makes
// no step. The places a shrinking sound gave up are silence afterwards, so
// nothing taken away can come back through the free space.
void undo_begin(int32_t first, int32_t count);
void undo_end();
// Ctrl+Z and Ctrl+Y: the state before the last step, and back again; a
// beep when there is nothing to go to.
void undo_step();
void redo_step();
// Host memory the steps may take together: SONIVEX_UNDO_MB, else 256 MB.
// When a new step does not fit, the oldest go first; a range larger than
// the whole allowance is not kept, and a command on it clears the history.
size_t undo_memory_limit();
// Bytes the steps hold now, and bytes copied into steps since the start.
size_t undo_held_bytes();
size_t undo_copied_bytes();
void undo_clear();
