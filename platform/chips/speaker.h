// The PC speaker behind port 0x61: what the timer tells it, and the edges it
// last sounded (for tests that check pulse timing).
#pragma once
#include "platform/core/vtime.h"

// Channel 2's output changed to high at when (called by the timer model).
void speaker_out2(vclock when, bool high);

struct SpeakerEdge {
    vclock when;
    int level;  // 0 or 1
};
// Copies up to max of the most recent edges stamped into the mixer, oldest
// first; returns how many. The ring holds the last 64.
int speaker_recent_edges(SpeakerEdge *out, int max);
