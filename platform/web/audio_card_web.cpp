// The sound card and the microphone in the browser (audio_card.h): Web
// Audio on the page (web_page.js). Frames go to the page's audio node in
// batches, each with the number of its first frame, so that the node plays
// every frame at its moment and holds the last level where one is missing.
// The card's position is the page's: the audio context's clock once the
// browser lets it run (after the first key or click), the page's own clock
// until then, continuing from the same frame.
#include "platform/audio/audio_card.h"
#include "platform/audio/audio_host.h"
#include "platform/web/web_page.h"

namespace {

constexpr uint64_t BUFFER = 480;  // the browser's usual 10 ms
// Room for the page's timers, which come late by a few milliseconds, and
// the audio thread's bursts of a device buffer.
constexpr uint64_t LEAD = 2400;
constexpr int BATCH = 256;  // frames posted at a time

int16_t batch[BATCH];
int batch_count;
uint64_t pushed;  // frames pushed since open

constexpr uint64_t CAPTURE_BLOCK = 1024;  // the page's batches
constexpr uint64_t CAPTURE_START = LEAD + 4 * CAPTURE_BLOCK;

int16_t capture_ring[CAPTURE_HELD];
uint64_t captured;
bool capturing;

}  // namespace

bool card_open(uint64_t *buffer, uint64_t *lead, std::string *why)
{
    if (!web_audio_open()) {
        *why = "the browser has no Web Audio";
        return false;
    }
    *buffer = BUFFER;
    *lead = LEAD;
    batch_count = 0;
    pushed = 0;
    return true;
}

// The page keeps its audio context: what was posted plays out.
void card_close()
{
    if (batch_count)
        web_audio_post(batch, batch_count, double(pushed - uint64_t(batch_count)));
    batch_count = 0;
}

void card_push(const int16_t *frames, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        batch[batch_count++] = frames[i];
        pushed++;
        if (batch_count == BATCH) {
            web_audio_post(batch, BATCH, double(pushed - BATCH));
            batch_count = 0;
        }
    }
}

bool card_position(uint64_t *played)
{
    double p = web_audio_played();
    *played = p > 0 ? uint64_t(p) : 0;
    return true;
}

bool capture_open(const std::string &, uint32_t *rate, uint64_t *block, std::string *why)
{
    int page_rate = web_capture_open();
    if (page_rate <= 0) {
        *why = "the page has no microphone access";
        return false;
    }
    *rate = uint32_t(page_rate);
    *block = CAPTURE_BLOCK;
    captured = 0;
    capturing = true;
    return true;
}

void capture_close() { capturing = false; }

// What the microphone brought since the last look joins the ring.
uint64_t capture_count()
{
    if (!capturing)
        return 0;
    int16_t take[4096];
    for (;;) {
        int n = web_capture_take(take, 4096);
        for (int i = 0; i < n; i++)
            capture_ring[(captured + uint64_t(i)) & (CAPTURE_HELD - 1)] = take[i];
        captured += uint64_t(n);
        if (n < 4096)
            break;
    }
    // The page's batches come late by up to the time the program runs
    // ahead: a recording starts once that much is there to read from.
    return captured >= CAPTURE_START ? captured : 0;
}

int16_t capture_sample(uint64_t i) { return capture_ring[i & (CAPTURE_HELD - 1)]; }
