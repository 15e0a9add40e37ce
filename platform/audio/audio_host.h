// The host's sound: the SDL sound card, a WAV file (SONIVEX_AUDIO_OUT), or
// nothing. The card is the one real clock: audio_host_frames_played() is how far it
// has played, and the virtual machine may run only a short lead ahead of it.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/core/vtime.h"

// Frames per second of everything the host plays, records and writes.
constexpr int MIX_RATE = 48000;

// Opens the output named by machine_config (card, file, or discard) and the
// capture source. Never fails: with no usable card it falls back to the wall
// clock with the sound discarded and says so once on stderr.
void audio_host_open();
void audio_host_close();  // flushes and finishes a WAV file
// Whether the WAV file SONIVEX_AUDIO_OUT names could not be written (not
// created, a write failed, or it could not be put in place); the answer
// for the whole run once audio_host_close has finished it.
bool audio_host_output_failed();

// Frames from the mixer, in order, 48 kHz mono.
void audio_host_push(const int16_t *frames, size_t n);

// The highest frame count the machine may have rendered by now: the card's
// (or wall clock's) position plus the lead. UINT64_MAX with the fast clock.
uint64_t audio_host_frame_limit();
// How many frames a waiting machine should let the clock run on before it
// wakes to render: one card buffer with a card; without one nothing is
// waiting for the frames, so a display frame's worth.
uint64_t audio_host_wake_frames();
// Milliseconds of real time until frame_limit() reaches frame (at least 1).
int audio_host_ms_until(uint64_t frame);
// Frames the card (or the wall clock) has played since open, held frames
// included; frame_limit() less the lead. UINT64_MAX with the fast clock.
uint64_t audio_host_frames_played();

// Capture: the recording source's level (0..255, 128 = silence) as the ADC
// would sample it at virtual time t (in 1 / 65536 clocks), interpolated between the source's own
// samples: SONIVEX_AUDIO_IN, else the host's capture device (SONIVEX_CAPTURE
// names one; opened on the first read). A read after a pause of a quarter
// second starts a new recording: the file goes on where the last one
// stopped. 128 with no source (said once on stderr), and for a sample the
// device has not captured yet.
uint8_t audio_host_capture(vfine t);
