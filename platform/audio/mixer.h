// Device outputs become PCM here. Each sound-making device owns a source and
// stamps every change of its output with the virtual time it happened at;
// the mixer renders "up to now" into 48 kHz 16-bit mono frames.
#pragma once
#include <cstdint>
#include "platform/core/vtime.h"

constexpr int MIX_RATE = 48000;

enum MixKind {
    MIX_DAC,      // an 8-bit DAC: level 0..255 held until the next change, 128 = 0 V
    MIX_SPEAKER,  // the PC speaker: level 0 or 1, band-limited and DC-free
};

int mix_source_new(MixKind kind);
void mix_level(int source, vclock when, int level);

// Renders every frame that ends at or before t and hands it to the audio
// host. Called by the clock as time advances.
void mix_render_to(vclock t);
// Number of frames rendered since power-on.
uint64_t mix_frames_rendered();
void mix_reset();

// The capture side: the recording source's level (0..255) at virtual time t
// (the host's capture device or SONIVEX_AUDIO_IN; 128 when there is none).
uint8_t capture_sample_at(vclock t);
