// The SDL sound card and capture device. The card is fed through a
// single-producer single-consumer ring: the CPU thread pushes, SDL's
// callback pulls and never waits. Ring positions are absolute frame
// numbers, so a frame always lands at the moment it belongs to: when the
// machine falls behind, the card holds the last value and the late frames
// are dropped instead of delaying everything after them.
#include "platform/audio/audio_card.h"
#include "platform/audio/audio_host.h"
#include "platform/core/quiet_stderr.h"

#include <SDL.h>

#include <atomic>
#include <ctime>

namespace {

constexpr int BUFFER_FRAMES = 256;  // about 5.3 ms per card buffer
constexpr uint64_t RING = 16384;    // output ring, frames (power of two)
// A card that takes no frames for this long is gone; a card that has not
// started yet gets longer (a wireless headset takes a while to wake).
constexpr uint64_t STALL_NS = 500000000;
constexpr uint64_t START_NS = 3000000000;

// The card. read_pos counts every frame the card consumed, held ones too.
bool sdl_audio;    // the card initialised SDL audio
bool capture_sdl;  // the capture side did
SDL_AudioDeviceID out_dev;
int16_t ring[RING];
std::atomic<uint64_t> write_pos, read_pos;
int16_t held;                     // the callback's last frame
uint64_t seen_read_pos, seen_ns;  // when read_pos last moved (CPU thread)
uint64_t card_lead;

// The capture device's ring, counted in captured samples.
SDL_AudioDeviceID in_dev;
std::atomic<int16_t> capture_ring[CAPTURE_HELD];
std::atomic<uint64_t> captured;

uint64_t now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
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
        capture_ring[(c + i) & (CAPTURE_HELD - 1)].store(in[i], std::memory_order_relaxed);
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

// The card stopped taking frames (unplugged, or its driver hung): it is
// closed and the machine carries on without it.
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
    SDL_CloseAudioDevice(out_dev);
    out_dev = 0;
    return true;
}

}  // namespace

bool card_open(uint64_t *buffer, uint64_t *lead, std::string *why)
{
    int saved = quiet_stderr();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        restore_stderr(saved);
        *why = SDL_GetError();
        return false;
    }
    sdl_audio = true;
    SDL_AudioSpec want = mono_spec(AUDIO_S16SYS, play_callback), have{};
    out_dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    restore_stderr(saved);
    if (!out_dev) {
        // The audio subsystem stays up until card_close: quitting it waits
        // for SDL's device-watching thread, which sleeps in 100 ms steps,
        // and that wait would stand between the start and the window.
        *why = SDL_GetError();
        return false;
    }
    card_lead = 2 * uint64_t(have.samples > BUFFER_FRAMES / 2 ? have.samples : BUFFER_FRAMES / 2);
    *lead = card_lead;
    *buffer = BUFFER_FRAMES;
    write_pos.store(0);
    read_pos.store(0);
    held = 0;
    seen_read_pos = 0;
    seen_ns = now_ns();
    SDL_PauseAudioDevice(out_dev, 0);
    return true;
}

void card_close()
{
    if (out_dev) {
        // Let the card play what was rendered (a closing beep), then one
        // more buffer's time for the device's own queue.
        uint64_t w = write_pos.load();
        uint64_t until = now_ns() + 200000000;
        while (read_pos.load() < w && now_ns() < until)
            SDL_Delay(1);
        SDL_Delay(Uint32(card_lead * 1000 / MIX_RATE));
        SDL_CloseAudioDevice(out_dev);
        out_dev = 0;
    }
    if (sdl_audio) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdl_audio = false;
    }
}

void card_push(const int16_t *frames, size_t n)
{
    uint64_t w = write_pos.load(std::memory_order_relaxed);
    while (n > 0 && out_dev) {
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

bool card_position(uint64_t *played)
{
    uint64_t r = read_pos.load(std::memory_order_acquire);
    uint64_t w = write_pos.load(std::memory_order_relaxed);
    if (out_dev && !card_lost()) {
        *played = r;
        return true;
    }
    *played = w > r ? w : r;
    return false;
}

bool capture_open(const std::string &name, uint32_t *rate, uint64_t *block, std::string *why)
{
    int saved = quiet_stderr();
    if (!sdl_audio && !capture_sdl) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            restore_stderr(saved);
            *why = SDL_GetError();
            return false;
        }
        capture_sdl = true;
    }
    SDL_AudioSpec want = mono_spec(AUDIO_S16SYS, capture_callback), have{};
    in_dev = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 1, &want, &have,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    restore_stderr(saved);
    if (!in_dev) {
        *why = SDL_GetError();
        if (!name.empty()) {
            *why = "\"" + name + "\" not among:";
            for (int i = 0; i < SDL_GetNumAudioDevices(1); i++)
                *why += std::string(" \"") + SDL_GetAudioDeviceName(i, 1) + "\"";
        }
        return false;
    }
    *rate = uint32_t(have.freq);
    *block = uint64_t(have.samples);
    captured.store(0);
    SDL_PauseAudioDevice(in_dev, 0);
    return true;
}

void capture_close()
{
    if (in_dev) {
        SDL_CloseAudioDevice(in_dev);
        in_dev = 0;
    }
    if (capture_sdl) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        capture_sdl = false;
    }
}

uint64_t capture_count() { return captured.load(std::memory_order_acquire); }

int16_t capture_sample(uint64_t i)
{
    return capture_ring[i & (CAPTURE_HELD - 1)].load(std::memory_order_relaxed);
}
