// The host side of the machine's sound: where rendered frames go (the sound
// card, a WAV file, or nowhere), which clock paces virtual time
// (the card's playback position, the wall clock, or none), and where recorded
// sound comes from (a WAV file, the card's capture device, or silence). The
// card and the capture device themselves are the host's (audio_card.h).
#include "platform/audio/audio_host.h"
#include "platform/audio/audio_card.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/audio/wav.h"

namespace {

enum OutMode {
    OUT_DISCARD,  // frames dropped; paced by the wall clock unless fast
    OUT_FILE,     // frames to a WAV file; paced likewise
    OUT_CARD,     // frames to the card, which paces
};

constexpr uint64_t WALL_BUFFER = 256;  // frames of lead without a card
// A recording source file is used up to this length (its memory is bounded).
constexpr uint64_t FILE_IN_MAX_SECONDS = 20 * 60;
constexpr size_t FILE_IN_MAX_SAMPLES = size_t(32) << 20;
// A pause this long between reads of the recording source starts a new
// recording: the file goes on where the last one stopped, the capture
// device from what it has just heard.
constexpr vfine SOURCE_GAP = vfine_of(PIT_HZ / 4);

bool is_open;
bool fast_clock;
OutMode out_mode;
bool out_failed;                  // the WAV file named could not be written
uint64_t lead = 2 * WALL_BUFFER;  // frames the machine may run ahead
uint64_t card_buffer;             // frames the card takes at a time

// Wall-clock pacing: frame wall_frame is due at wall_ns.
uint64_t wall_frame;
uint64_t wall_ns;

WavWriter wav_out;

// Where the recording source stands: source sample `index` lies at virtual
// time `time`, and the source runs on at its own rate from there, so the ADC
// reads it at the exact instant of its conversion.
struct SourceClock {
    bool running;         // read at least once
    vfine time;           // the anchor
    uint64_t index;       // the source sample at the anchor
    vfine last;           // the last time read
    uint64_t last_index;  // the source sample read then
};

// Recording from a file: its samples mixed to mono, at the file's own rate.
bool file_in_used;  // a file was named, readable or not
std::vector<int16_t> file_in;
uint32_t file_in_rate;
SourceClock file_clock;

// Recording from the host's capture device, opened on first use: 16-bit
// mono at the device's own rate.
bool capture_tried;
bool capture_ready;  // opened
uint32_t capture_rate;
uint64_t capture_block;   // samples the device delivers at a time
uint64_t capture_margin;  // samples a new recording starts behind the newest
SourceClock capture_clock;

uint64_t now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

void start_wall_clock(uint64_t frame)
{
    wall_frame = frame;
    wall_ns = now_ns();
}

void no_card(const char *why)
{
    fprintf(stderr, "%s: no sound device (%s); running on the wall clock without sound\n",
            program_invocation_short_name, why);
    out_mode = OUT_DISCARD;
}

void open_card()
{
    std::string why;
    if (!card_open(&card_buffer, &lead, &why)) {
        no_card(why.c_str());
        return;
    }
    out_mode = OUT_CARD;
}

// The card's position; when it stopped taking frames (unplugged, or its
// driver hung) the machine carries on by the wall clock rather than wait
// for it forever.
bool card_played(uint64_t *played)
{
    if (card_position(played))
        return true;
    fprintf(stderr, "%s: the sound device stopped; running on the wall clock without sound\n",
            program_invocation_short_name);
    start_wall_clock(*played);
    out_mode = OUT_DISCARD;
    return false;
}

// Reads the recording file as 16-bit mono at its own rate (channels
// averaged); the ADC interpolates it at the instant of each conversion.
void load_file_in(const char *path)
{
    WavAudio a;
    std::string error;
    if (!wav_read(path, a, error, FILE_IN_MAX_SAMPLES)) {
        fprintf(stderr, "%s: cannot use %s as the recording source (%s); recording silence\n",
                program_invocation_short_name, path, error.c_str());
        return;
    }
    uint64_t n = a.frames();
    uint64_t max_frames = FILE_IN_MAX_SECONDS * uint64_t(a.rate);
    if (a.cut_short || n > max_frames) {
        if (n > max_frames)
            n = max_frames;
        fprintf(stderr, "%s: %s: only its first %llu seconds are used for recording\n",
                program_invocation_short_name, path, static_cast<unsigned long long>(n / uint64_t(a.rate)));
    }
    int ch = a.channels;
    file_in.resize(size_t(n));
    for (size_t i = 0; i < file_in.size(); i++) {
        int32_t sum = 0;
        for (int c = 0; c < ch; c++)
            sum += a.samples[i * size_t(ch) + size_t(c)];
        file_in[i] = int16_t(sum / ch);
    }
    file_in_rate = uint32_t(a.rate);
}

// The source position at time t as a sample index and a fraction of PIT_HZ.
// A read after a pause (or the first) anchors the clock: sample `next` is
// then heard at t.
bool source_position(SourceClock &sc, uint32_t rate, vfine t, uint64_t next, uint64_t &index, uint32_t &frac)
{
    if (!sc.running || t > sc.last + SOURCE_GAP) {
        sc.running = true;
        sc.time = t;
        sc.index = next;
    }
    if (t < sc.time)
        return false;
    unsigned __int128 p = (unsigned __int128)(t - sc.time) * rate;
    constexpr uint64_t per_second = vfine_of(PIT_HZ);
    index = sc.index + uint64_t(p / per_second);
    frac = uint32_t((p % per_second) >> VFINE_SHIFT);
    if (t >= sc.last) {
        sc.last = t;
        sc.last_index = index;
    }
    return true;
}

// Linear interpolation between two 16-bit samples, as an 8-bit level.
uint8_t level_between(int16_t a, int16_t b, uint32_t frac)
{
    int64_t v = int64_t(a) * (PIT_HZ - frac) + int64_t(b) * frac;
    return wav_sample_u8(int32_t(v >= 0 ? (v + PIT_HZ / 2) / PIT_HZ : -((-v + PIT_HZ / 2) / PIT_HZ)));
}

uint8_t capture_from_file(vfine t)
{
    // A new recording goes on with the sample after the last one read.
    uint64_t next = file_clock.running ? file_clock.last_index + 1 : 0;
    uint64_t i;
    uint32_t frac;
    if (!source_position(file_clock, file_in_rate, t, next, i, frac) || i >= file_in.size())
        return 128;
    int16_t a = file_in[size_t(i)];
    return level_between(a, i + 1 < file_in.size() ? file_in[size_t(i + 1)] : a, frac);
}

void no_capture(const char *why)
{
    fprintf(stderr,
            "%s: no recording device (%s); recording silence (SONIVEX_AUDIO_IN=file.wav "
            "records from a file)\n",
            program_invocation_short_name, why);
}

void open_capture()
{
    capture_tried = true;
    if (fast_clock) {
        no_capture("the fast clock runs ahead of any real one");
        return;
    }
    std::string why;
    if (!capture_open(machine_config.capture_device, &capture_rate, &capture_block, &why)) {
        no_capture(why.c_str());
        return;
    }
    capture_ready = true;
    // A recording starts this far behind the newest captured sample, so
    // that the machine, running up to its lead ahead of the card, still
    // finds the samples it asks for already there.
    capture_margin = lead * capture_rate / MIX_RATE + 2 * capture_block;
    capture_clock = SourceClock();
}

uint8_t capture_from_card(vfine t)
{
    if (!capture_tried)
        open_capture();
    if (!capture_ready)
        return 128;
    uint64_t c = capture_count();
    if (c == 0)
        return 128;  // nothing heard yet: the recording's clock starts with the first samples
    uint64_t next = c > capture_margin ? c - capture_margin : 0;
    uint64_t i;
    uint32_t frac;
    if (!source_position(capture_clock, capture_rate, t, next, i, frac))
        return 128;
    // Not captured yet, or about to be overwritten: silence, never old sound.
    if (i + 1 >= c || i + CAPTURE_HELD < c + 4 * capture_block)
        return 128;
    return level_between(capture_sample(i), capture_sample(i + 1), frac);
}

}  // namespace

void audio_host_open()
{
    audio_host_close();
    is_open = true;
    fast_clock = machine_config.clock == CLOCK_FAST;
    // Without a card nothing plays the frames as they come: a short lead
    // keeps the machine close to the wall clock (open_card sets its own).
    lead = WALL_BUFFER;
    start_wall_clock(0);
    out_failed = false;
    if (machine_config.audio_discard)
        out_mode = OUT_DISCARD;
    else if (!machine_config.audio_out.empty()) {
        out_failed = !wav_writer_open(wav_out, machine_config.audio_out.c_str(), MIX_RATE);
        out_mode = out_failed ? OUT_DISCARD : OUT_FILE;
    } else if (fast_clock)
        out_mode = OUT_DISCARD;  // no card can play at that pace
    else
        open_card();
    file_in_used = !machine_config.audio_in.empty();
    if (file_in_used)
        load_file_in(machine_config.audio_in.c_str());
}

void audio_host_close()
{
    if (!is_open)
        return;
    is_open = false;
    if (capture_ready)
        capture_close();
    capture_ready = false;
    capture_tried = false;
    card_close();  // also when it failed to open or stopped: what the host set up goes
    if (out_mode == OUT_FILE && !wav_writer_close(wav_out))
        out_failed = true;
    out_mode = OUT_DISCARD;
    file_in_used = false;
    file_in.clear();
    file_in.shrink_to_fit();
    file_clock = SourceClock();
}

void audio_host_push(const int16_t *frames, size_t n)
{
    if (!is_open)
        return;
    if (out_mode == OUT_FILE)
        wav_writer_append(wav_out, frames, n);
    else if (out_mode == OUT_CARD)
        card_push(frames, n);
}

bool audio_host_output_failed() { return out_failed; }

uint64_t audio_host_frames_played()
{
    if (!is_open || fast_clock)
        return UINT64_MAX;
    uint64_t played;
    if (out_mode == OUT_CARD && card_played(&played))
        return played;
    uint64_t ns = now_ns() - wall_ns;
    return wall_frame + ns / 1000000000u * MIX_RATE + ns % 1000000000u * MIX_RATE / 1000000000u;
}

uint64_t audio_host_frame_limit()
{
    uint64_t played = audio_host_frames_played();
    return played == UINT64_MAX ? played : played + lead;
}

int audio_host_ms_until(uint64_t frame)
{
    uint64_t limit = audio_host_frame_limit();
    if (frame <= limit)
        return 1;
    uint64_t ms = ((frame - limit) * 1000 + MIX_RATE - 1) / MIX_RATE;
    return ms < 1 ? 1 : ms > 1000 ? 1000 : int(ms);
}

uint8_t audio_host_capture(vfine t)
{
    if (!is_open)
        return 128;
    if (file_in_used)
        return capture_from_file(t);
    return capture_from_card(t);
}

uint64_t audio_host_wake_frames() { return out_mode == OUT_CARD ? card_buffer : uint64_t(MIX_RATE / 60); }
