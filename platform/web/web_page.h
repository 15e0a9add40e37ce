// The page's side of the web host (web_page.js, linked into sonivex.js):
// what the C++ host asks of the browser. Only platform/web includes this.
#pragma once
#include <cstdint>

extern "C" {
// The canvas: puts the rectangle (x, y, w, h) of the 640x350 RGBA picture at
// `pixels` (each row SCREEN_W pixels apart); the title shown above it.
void web_screen_put(const uint32_t *pixels, int x, int y, int w, int h);
// A frame's rectangles are all put.
void web_screen_shown();
void web_screen_title(const char *utf8);
// The first screen is shown: the page tells its scripts it is ready.
void web_screen_ready();
// Takes the oldest page event into fields (see window_web.cpp) and text
// (NUL-terminated, at most size bytes): its type, or 0 when none waits.
int web_next_event(int32_t *fields, char *text, int size);
// Milliseconds of the page's clock.
double web_now_ms();
// Offers the file at path (in the program's file system) as a download.
void web_offer_download(const char *path);

// Web Audio: opens the output (false without Web Audio), posts frames
// [first, first + n) as 16-bit samples, and tells how far it has played.
int web_audio_open();
void web_audio_post(const int16_t *frames, int n, double first);
double web_audio_played();
// The microphone, asked for on open: its rate, or 0 without one. Takes up
// to max of the samples captured since the last call into out, returning
// their count.
int web_capture_open();
int web_capture_take(int16_t *out, int max);
}
