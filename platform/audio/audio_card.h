// The host's sound card and capture device under audio_host.cpp: SDL's
// devices natively (audio_card_sdl.cpp), Web Audio in the browser
// (web/audio_card_web.cpp). Everything else about the machine's sound (the
// pacing, the WAV files, the recording clock) is the same for both.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Opens the card at MIX_RATE mono and starts it. False (with the reason)
// when there is none. `buffer` is the frames it takes at a time, `lead`
// how far ahead of its position the machine may render.
bool card_open(uint64_t *buffer, uint64_t *lead, std::string *why);
// Lets the card play what it was given, then closes it; also undoes what
// a failed card_open set up (safe to call without a card).
void card_close();
// Frame n of the run is the n-th frame pushed since open.
void card_push(const int16_t *frames, size_t n);
// The frames the card has played since open, held ones too. False when it
// has stopped taking frames (gone): the caller carries on without it.
bool card_position(uint64_t *played);

// Opens the capture device (the named one, or the default for an empty
// name) on 16-bit mono at a rate of its choosing; false with the reason.
// `block` is the samples it delivers at a time.
bool capture_open(const std::string &name, uint32_t *rate, uint64_t *block, std::string *why);
void capture_close();
// Samples captured since open; sample i of them while it is still held
// (the newest CAPTURE_HELD).
uint64_t capture_count();
int16_t capture_sample(uint64_t i);
constexpr uint64_t CAPTURE_HELD = 65536;
