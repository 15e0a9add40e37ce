// Device outputs become PCM here. Each sound-making device owns a source and
// stamps every change of its output with the virtual time it happened at;
// the mixer renders "up to now" into 48 kHz 16-bit mono frames, band-limited.
#pragma once
#include <cstdint>
#include "platform/audio/analog_stage.h"
#include "platform/core/vtime.h"

// One step of an 8-bit DAC in the 16-bit output: full scale is three
// quarters of the output's, leaving room for the ringing of band-limited
// steps (a full-scale 11 kHz staircase overshoots by a fifth), which would
// otherwise clip.
constexpr int MIX_DAC_STEP = 192;

enum MixKind {
    MIX_DAC,      // an 8-bit DAC: level 0..255 held until the next change, 128 = 0 V
    MIX_SPEAKER,  // the PC speaker: level 0 or 1, band-limited and DC-free
};

// A new output, heard through the device's analogue stage when
// machine_config.analog_filter is on.
int mix_source_new(MixKind kind, AnalogOutput analog);
void mix_level(int source, vclock when, int level);
// A change between clocks: a device on a crystal of its own.
void mix_level_fine(int source, vfine when, int level);

// Renders every frame that no change at t or later can reach any more (up
// to a third of a millisecond before t) and hands it to the audio host.
// Called by the clock as time advances.
void mix_render_to(vclock t);
// The end of a run at t: renders every change up to t in full, then runs on
// until each output has settled (its filters quiet), 100 ms at most, so the
// sound never stops mid-swing.
void mix_finish(vclock t);
// Number of frames rendered since power-on.
uint64_t mix_frames_rendered();
void mix_reset();

// The capture side: the recording source's level (0..255) at virtual time t
// (the host's capture device or SONIVEX_AUDIO_IN; 128 when there is none).
uint8_t capture_sample_at(vclock t);
uint8_t capture_sample_at_fine(vfine t);
