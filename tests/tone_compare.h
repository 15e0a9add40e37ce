// Recordings held against the file they were recorded from: a sweep made
// by sox, resampled at the rate the card really sampled at, and the best
// correlation over the start delays a recording can have (the timer takes
// its new rate only at the end of its running count).
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/wav.h"

// A one-second 16-bit mono sweep from 200 to 1500 Hz at 44.1 kHz; false
// when sox is missing or fails.
inline bool make_sweep(const std::string &path)
{
    std::string cmd = "sox -n -r 44100 -b 16 -c 1 " + path + " synth 1 sine 200-1500 vol 0.8 >/dev/null 2>&1";
    return std::system("command -v sox >/dev/null 2>&1") == 0 && std::system(cmd.c_str()) == 0;
}

// The correlation of the recorded samples with the source sampled at
// rate Hz from a start delay of 0 to 60 ms (in source samples), the best.
inline double best_correlation(const uint8_t *recorded, size_t n, const WavAudio &source, double rate)
{
    double best = -1;
    for (size_t delay = 0; delay < size_t(source.rate) * 60 / 1000; delay++) {
        double ma = 0, mb = 0;
        std::vector<double> b(n);
        for (size_t k = 0; k < n; k++) {
            double pos = double(delay) + double(k) * source.rate / rate;
            size_t i = size_t(pos);
            if (i + 1 >= source.frames())
                return best;
            double f = pos - double(i);
            b[k] = source.samples[i] * (1 - f) + source.samples[i + 1] * f;
            ma += recorded[k];
            mb += b[k];
        }
        ma /= double(n);
        mb /= double(n);
        double ab = 0, aa = 0, bb = 0;
        for (size_t k = 0; k < n; k++) {
            ab += (recorded[k] - ma) * (b[k] - mb);
            aa += (recorded[k] - ma) * (recorded[k] - ma);
            bb += (b[k] - mb) * (b[k] - mb);
        }
        double c = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
        if (c > best)
            best = c;
    }
    return best;
}
