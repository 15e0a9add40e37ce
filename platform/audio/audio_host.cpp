// The host side of the machine's sound: where rendered frames go (the sound
// card through SDL, a WAV file, or nowhere), which clock paces virtual time
// (the card's playback position, the wall clock, or none), and where recorded
// sound comes from (a WAV file, the card's capture device, or silence).
//
// The card is fed through a single-producer single-consumer ring: the CPU
// thread pushes, SDL's callback pulls and never waits. Ring positions are
// absolute frame numbers, so a frame always lands at the moment it belongs
// to: when the machine falls behind, the card holds the last value and the
// late frames are dropped instead of delaying everything after them.
#include "platform/audio/audio_host.h"
#include "platform/core/quiet_stderr.h"

#include <SDL.h>

#include <atomic>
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

constexpr int BUFFER_FRAMES = 256;        // about 5.3 ms per card buffer
constexpr uint64_t RING = 16384;          // output ring, frames (power of two)
constexpr uint64_t CAPTURE_RING = 65536;  // capture ring, frames (power of two)
// A card that takes no frames for this long is gone; a card that has not
// started yet gets longer (a wireless headset takes a while to wake).
constexpr uint64_t STALL_NS = 500000000;
constexpr uint64_t START_NS = 3000000000;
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
bool out_failed;                    // the WAV file named could not be written
uint64_t lead = 2 * BUFFER_FRAMES;  // frames the machine may run ahead

// Wall-clock pacing: frame wall_frame is due at wall_ns.
uint64_t wall_frame;
uint64_t wall_ns;

WavWriter wav_out;

// The card. read_pos counts every frame the card consumed, held ones too.
bool sdl_audio;
SDL_AudioDeviceID out_dev;
int16_t ring[RING];
std::atomic<uint64_t> write_pos, read_pos;
int16_t held;                     // the callback's last frame
uint64_t seen_read_pos, seen_ns;  // when read_pos last moved (CPU thread)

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
// mono at the device's own rate into a ring counted in captured samples.
bool capture_tried;
bool capture_sdl;  // the capture side initialised SDL audio
SDL_AudioDeviceID in_dev;
uint32_t capture_rate;
uint64_t capture_margin;  // samples a new recording starts behind the newest
std::atomic<int16_t> capture_ring[CAPTURE_RING];
std::atomic<uint64_t> captured;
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

void SDLCALL play_callback(void *, Uint8 *stream, int len)
{
    int16_t *out = reinterpret_cast<int16_t *>(stream);
    uint64_t n = uint64_t(len) / 2;
    uint64_t r = read_pos.load(std::memory_order_relaxed);
    uint64_t w = write_pos.load(std::memory_order_acquire);
    uint64_t avail = w > r ? (w - r < n ? w - r : n) : 0;
    for (uint64_t i = 0; i < avail; i++)
        out[i] = ring[(r + i) & (RING - 1)];
    if (avail)
        held = out[avail - 1];
    for (uint64_t i = avail; i < n; i++)
        out[i] = held;  // underrun: hold the level, no click; time runs on
    read_pos.store(r + n, std::memory_order_release);
}

void SDLCALL capture_callback(void *, Uint8 *stream, int len)
{
    const int16_t *in = reinterpret_cast<const int16_t *>(stream);
    uint64_t n = uint64_t(len) / 2;
    uint64_t c = captured.load(std::memory_order_relaxed);
    for (uint64_t i = 0; i < n; i++)
        capture_ring[(c + i) & (CAPTURE_RING - 1)].store(in[i], std::memory_order_relaxed);
    captured.store(c + n, std::memory_order_release);
}

// Both directions: 48 kHz mono in card-buffer steps.
SDL_AudioSpec mono_spec(SDL_AudioFormat format, SDL_AudioCallback callback)
{
    SDL_AudioSpec spec{};
    spec.freq = MIX_RATE;
    spec.format = format;
    spec.channels = 1;
    spec.samples = BUFFER_FRAMES;
    spec.callback = callback;
    return spec;
}

void no_card(const char *why)
{
    fprintf(stderr, "%s: no sound device (%s); running on the wall clock without sound\n",
            program_invocation_short_name, why);
    out_mode = OUT_DISCARD;
}

void open_card()
{
    int saved = quiet_stderr();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        restore_stderr(saved);
        no_card(SDL_GetError());
        return;
    }
    sdl_audio = true;
    SDL_AudioSpec want = mono_spec(AUDIO_S16SYS, play_callback), have{};
    out_dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    restore_stderr(saved);
    if (!out_dev) {
        // The audio subsystem stays up until audio_host_close: quitting it
        // waits for SDL's device-watching thread, which sleeps in 100 ms
        // steps, and that wait would stand between the start and the window.
        no_card(SDL_GetError());
        return;
    }
    lead = 2 * uint64_t(have.samples > BUFFER_FRAMES / 2 ? have.samples : BUFFER_FRAMES / 2);
    write_pos.store(0);
    read_pos.store(0);
    held = 0;
    seen_read_pos = 0;
    seen_ns = now_ns();
    out_mode = OUT_CARD;
    SDL_PauseAudioDevice(out_dev, 0);
}

// The card stopped taking frames (unplugged, or its driver hung): carry on
// by the wall clock rather than wait for it forever.
bool card_lost()
{
    uint64_t r = read_pos.load(std::memory_order_acquire);
    uint64_t now = now_ns();
    if (r != seen_read_pos) {
        seen_read_pos = r;
        seen_ns = now;
        return false;
    }
    if (now - seen_ns < (r ? STALL_NS : START_NS))
        return false;
    fprintf(stderr, "%s: the sound device stopped; running on the wall clock without sound\n",
            program_invocation_short_name);
    SDL_CloseAudioDevice(out_dev);
    out_dev = 0;
    uint64_t w = write_pos.load(std::memory_order_relaxed);
    start_wall_clock(w > r ? w : r);
    out_mode = OUT_DISCARD;
    return true;
}

void push_card(const int16_t *frames, size_t n)
{
    uint64_t w = write_pos.load(std::memory_order_relaxed);
    while (n > 0) {
        uint64_t r = read_pos.load(std::memory_order_acquire);
        if (w < r) {
            // The card already played these frames' time (holding): drop them.
            uint64_t skip = r - w < n ? r - w : n;
            frames += skip;
            n -= size_t(skip);
            w += skip;
            write_pos.store(w, std::memory_order_release);
            continue;
        }
        uint64_t space = RING - (w - r);
        if (space == 0) {
            // Only when the machine outruns its lead; wait for the card.
            if (card_lost())
                return;
            SDL_Delay(1);
            continue;
        }
        uint64_t k = n < space ? n : space;
        for (uint64_t i = 0; i < k; i++)
            ring[(w + i) & (RING - 1)] = frames[i];
        w += k;
        write_pos.store(w, std::memory_order_release);
        frames += k;
        n -= size_t(k);
    }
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
    for (uint64_t i = 0; i < n; i++) {
        int32_t sum = 0;
        for (int c = 0; c < ch; c++)
            sum += a.samples[i * uint64_t(ch) + uint64_t(c)];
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
    int16_t a = file_in[i];
    return level_between(a, i + 1 < file_in.size() ? file_in[i + 1] : a, frac);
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
    int saved = quiet_stderr();
    if (!sdl_audio && !capture_sdl) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            restore_stderr(saved);
            no_capture(SDL_GetError());
            return;
        }
        capture_sdl = true;
    }
    const char *name =
        machine_config.capture_device.empty() ? nullptr : machine_config.capture_device.c_str();
    SDL_AudioSpec want = mono_spec(AUDIO_S16SYS, capture_callback), have{};
    in_dev = SDL_OpenAudioDevice(name, 1, &want, &have,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    restore_stderr(saved);
    if (!in_dev) {
        std::string why = SDL_GetError();
        if (name) {
            why = std::string("\"") + name + "\" not among:";
            for (int i = 0; i < SDL_GetNumAudioDevices(1); i++)
                why += std::string(" \"") + SDL_GetAudioDeviceName(i, 1) + "\"";
        }
        no_capture(why.c_str());
        return;
    }
    capture_rate = uint32_t(have.freq);
    // A recording starts this far behind the newest captured sample, so
    // that the machine, running up to its lead ahead of the card, still
    // finds the samples it asks for already there.
    capture_margin = lead * capture_rate / MIX_RATE + 2 * uint64_t(have.samples);
    captured.store(0);
    capture_clock = SourceClock();
    SDL_PauseAudioDevice(in_dev, 0);
}

uint8_t capture_from_card(vfine t)
{
    if (!capture_tried)
        open_capture();
    if (!in_dev)
        return 128;
    uint64_t c = captured.load(std::memory_order_acquire);
    uint64_t next = c > capture_margin ? c - capture_margin : 0;
    uint64_t i;
    uint32_t frac;
    if (!source_position(capture_clock, capture_rate, t, next, i, frac))
        return 128;
    // Not captured yet, or about to be overwritten: silence, never old sound.
    if (i + 1 >= c || i + CAPTURE_RING < c + 4 * BUFFER_FRAMES)
        return 128;
    return level_between(capture_ring[i & (CAPTURE_RING - 1)].load(std::memory_order_relaxed),
                         capture_ring[(i + 1) & (CAPTURE_RING - 1)].load(std::memory_order_relaxed), frac);
}

}  // namespace

void audio_host_open()
{
    audio_host_close();
    is_open = true;
    fast_clock = machine_config.clock == CLOCK_FAST;
    // Without a card nothing plays the frames as they come: a short lead
    // keeps the machine close to the wall clock (open_card sets its own).
    lead = BUFFER_FRAMES;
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
    if (out_dev) {
        // Let the card play what was rendered (a closing beep), then one
        // more buffer's time for the device's own queue.
        uint64_t w = write_pos.load();
        uint64_t until = now_ns() + 200000000;
        while (read_pos.load() < w && now_ns() < until)
            SDL_Delay(1);
        SDL_Delay(Uint32(lead * 1000 / MIX_RATE));
        SDL_CloseAudioDevice(out_dev);
        out_dev = 0;
    }
    if (in_dev) {
        SDL_CloseAudioDevice(in_dev);
        in_dev = 0;
    }
    if (capture_sdl) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        capture_sdl = false;
    }
    capture_tried = false;
    if (sdl_audio) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdl_audio = false;
    }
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
        push_card(frames, n);
}

bool audio_host_output_failed() { return out_failed; }

uint64_t audio_host_frames_played()
{
    if (!is_open || fast_clock)
        return UINT64_MAX;
    if (out_mode == OUT_CARD && !card_lost())
        return read_pos.load(std::memory_order_acquire);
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

uint64_t audio_host_wake_frames()
{
    return out_mode == OUT_CARD ? uint64_t(BUFFER_FRAMES) : uint64_t(MIX_RATE / 60);
}
