// What the editor does on Ctrl-Break, Ctrl-C or a closed window: end the
// run through its end sequence, stopping whatever sound runs first.
#pragma once

// The DOS break hook (dos_ctrlbrk): sets quit_requested; a playback ends
// after its next sample, a recording (direct or by DMA) as on a key. A
// second break does the same, so the device, clock and screen are always
// restored. Returns 1: the program goes on to its end sequence.
int on_ctrl_break();
