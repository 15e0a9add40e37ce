// Whether the sound in the buffer differs from the one last loaded or
// saved whole, so that closing the editor asks before an edit is lost.
#pragma once

// After a successful load, or a save of the whole sound: that sound is
// the one a later change is measured against.
void note_sound_clean();
// True when the sound is not the one last noted clean: a command, a
// record or an undo step changed it since (one that changed it back, such
// as an undo to the saved sound, leaves nothing unsaved).
bool unsaved_changes();
