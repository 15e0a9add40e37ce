// Playing the marked block through the CT-VOICE driver (device 5).
#pragma once

// Plays block_start..block_end at sample_rate; a key or a mouse button
// stops it. Blocks under 10 samples are not played. The buffer is left as
// it was.
void play_dma_block();
// Waits while the driver's transfer runs (output or input); a key or a
// mouse button stops it.
void wait_voice_transfer();
