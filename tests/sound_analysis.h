// Analysis of captured sound for the tests: where a band-limited step lies,
// the strength of one frequency, and a windowed FFT whose bins read as the
// level of a sinusoid, with the signal-to-noise ratio within a band and the
// strongest component near a frequency.
#pragma once
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/analog_stage.h"
#include "platform/audio/blep.h"
#include "platform/audio/audio_host.h"
#include "platform/audio/mixer.h"

struct Spectrum {
    double rate = 0;            // samples per second of the analysed signal
    size_t n = 0;               // FFT length
    std::vector<double> power;  // per bin up to rate / 2; a full-scale sine's peak reads 1

    double hz(size_t bin) const { return double(bin) * rate / double(n); }
    size_t bin(double f) const { return size_t(std::lround(f * double(n) / rate)); }
};

// n (a power of two) values from x, Blackman-Harris windowed (sidelobes
// 92 dB down, main lobe 4 bins either side). full_scale: a sine of that
// amplitude reads as power 1 at its peak.
inline Spectrum spectrum_of(const double *x, size_t n, double rate, double full_scale)
{
    std::vector<std::complex<double>> a(n);
    double gain = 0;
    for (size_t i = 0; i < n; i++) {
        double t = 2 * M_PI * double(i) / double(n);
        double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        a[i] = x[i] * w;
        gain += w;
    }
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> step = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; k++, w *= step) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    Spectrum s;
    s.rate = rate;
    s.n = n;
    s.power.resize(n / 2 + 1);
    double scale = 2 / (gain * full_scale);
    for (size_t k = 0; k <= n / 2; k++)
        s.power[k] = std::norm(a[k] * scale);
    return s;
}

inline Spectrum spectrum_of(const int16_t *x, size_t n, double rate)
{
    std::vector<double> d(x, x + n);
    return spectrum_of(d.data(), n, rate, 32768.0);
}

// The strength of one frequency in s[from, to) (Goertzel), per frame: a
// sine of amplitude A reads A * A / 4.
inline double tone_power(const std::vector<int16_t> &s, size_t from, size_t to, double hz,
                         double rate = MIX_RATE)
{
    double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (size_t i = from; i < to; i++) {
        double s0 = s[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    double n = double(to - from);
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / (n * n);
}

inline double decibels(double power) { return 10 * std::log10(power); }

// The strongest bin within `width` bins of f.
inline double power_near(const Spectrum &s, double f, size_t width = 4)
{
    size_t c = s.bin(f), lo = c > width ? c - width : 0;
    double p = 0;
    for (size_t k = lo; k <= c + width && k < s.power.size(); k++)
        p = std::max(p, s.power[k]);
    return p;
}

// Signal-to-noise ratio in dB between lo and hi Hz: the strongest component
// there against everything else in the band.
inline double band_snr_db(const Spectrum &s, double lo, double hi)
{
    size_t a = s.bin(lo), b = s.bin(hi), peak = a;
    for (size_t k = a; k <= b; k++)
        if (s.power[k] > s.power[peak])
            peak = k;
    double signal = 0, noise = 0;
    for (size_t k = a; k <= b; k++)
        (k + 5 >= peak && k <= peak + 5 ? signal : noise) += s.power[k];
    return decibels(signal / noise);
}

// The loudest bin between lo and hi Hz, in dB.
inline double band_peak_db(const Spectrum &s, double lo, double hi)
{
    double p = 0;
    for (size_t k = s.bin(lo); k <= s.bin(hi) && k < s.power.size(); k++)
        p = std::max(p, s.power[k]);
    return decibels(p);
}

// A band-limited step crosses half its height at the step's own time. The
// frame position (interpolated between frames) where s first crosses level,
// from frame `from` on, or where it last does; -1 when it never does.
inline double first_crossing(const std::vector<int16_t> &s, double level, size_t from = 0)
{
    for (size_t i = from + 1; i < s.size(); i++)
        if ((s[i - 1] < level) != (s[i] < level))
            return double(i - 1) + (level - s[i - 1]) / double(s[i] - s[i - 1]);
    return -1;
}

inline double last_crossing(const std::vector<int16_t> &s, double level)
{
    for (size_t i = s.size() - 1; i > 0; i--)
        if ((s[i - 1] < level) != (s[i] < level))
            return double(i - 1) + (level - s[i - 1]) / double(s[i] - s[i - 1]);
    return -1;
}

// What a DAC sounds for 8-bit levels taken at the given clocks (128 before
// the first), band-limited and AC-coupled as the machine renders it without
// the analogue stages (SONIVEX_FILTER=off): the reference that frames are
// held against. frames output frames from clock 0.
struct HeldLevel {
    uint64_t clock;
    int level;
};

inline std::vector<int16_t> band_limited_dac(const std::vector<HeldLevel> &levels, size_t frames)
{
    auto b = std::make_unique<Blep>();
    *b = Blep{};
    auto pos = [](uint64_t c) {
        return uint64_t((static_cast<unsigned __int128>(c) * MIX_RATE * BLEP_UNITS + PIT_HZ / 2) / PIT_HZ);
    };
    std::vector<int16_t> out(frames);
    AcCoupling coupling;
    size_t k = 0;
    int level = 128;
    for (size_t f = 0; f < frames; f++) {
        while (k < levels.size() && blep_first_frame(pos(levels[k].clock)) <= int64_t(f)) {
            blep_step(*b, pos(levels[k].clock), levels[k].level - level, f);
            level = levels[k++].level;
        }
        int64_t v = blep_take(*b, f) * MIX_DAC_STEP;
        int32_t frame = int32_t((v + (int64_t(1) << (BLEP_SHIFT - 1))) >> BLEP_SHIFT);
        out[f] = int16_t(std::clamp<long>(std::lrint(ac_couple(coupling, frame)), -32768, 32767));
    }
    return out;
}
