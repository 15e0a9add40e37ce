// The analogue stages as Butterworth sections at the output rate.
//
// The low-pass keeps the analogue poles exactly (matched z-transform) and
// places its zeros so that the magnitude agrees with the analogue one at
// 0 Hz, at the corner and at Nyquist (after M. Vicanek, "Matched Second
// Order Digital Filters", 2016); up to 8 kHz it stays within 0.01 dB for
// the corners used here.
#include "platform/audio/analog_stage.h"

#include <cmath>

#include "platform/audio/audio_host.h"

namespace {

// A 2nd-order Butterworth section has Q = 1/sqrt(2); a 3rd-order filter is
// a 1st-order section and a 2nd-order one with Q = 1.
constexpr double Q_SECOND = 0.70710678118654752;
constexpr double Q_THIRD = 1.0;

struct Chain {
    int sections;
    Biquad biquad[ANALOG_MAX_SECTIONS];
};

const Chain &chain(AnalogOutput kind)
{
    static const Chain speaker = {3,
                                  {first_order_high_pass(120), butterworth_high_pass(120, Q_THIRD),
                                   butterworth_low_pass(4800, Q_SECOND)}};
    static const Chain printer = {1, {butterworth_low_pass(9000, Q_SECOND)}};
    static const Chain sb20 = {1, {butterworth_low_pass(4800, Q_SECOND)}};
    static const Chain none = {0, {}};
    switch (kind) {
    case ANALOG_PC_SPEAKER: return speaker;
    case ANALOG_PRINTER_DAC: return printer;
    case ANALOG_SB20: return sb20;
    default: return none;
    }
}

double dc_gain(const Biquad &b) { return (b.b0 + b.b1 + b.b2) / (1 + b.a1 + b.a2); }

}  // namespace

Biquad butterworth_low_pass(double hz, double q)
{
    double w = 2 * M_PI * hz / MIX_RATE, zeta = 1 / (2 * q);
    double r = std::exp(-zeta * w);
    double a1 = -2 * r * std::cos(std::sqrt(1 - zeta * zeta) * w), a2 = r * r;
    double s = std::sin(w / 2) * std::sin(w / 2);
    double p0 = 1 - s, p1 = s, p2 = 4 * p0 * p1;
    double A0 = (1 + a1 + a2) * (1 + a1 + a2), A1 = (1 - a1 + a2) * (1 - a1 + a2), A2 = -4 * a2;
    double R1 = (A0 * p0 + A1 * p1 + A2 * p2) * q * q;
    double B0 = A0, B1 = (R1 - B0 * p0) / p1;
    double b0 = (std::sqrt(B0) + std::sqrt(B1)) / 2;
    return {b0, std::sqrt(B0) - b0, 0, a1, a2};
}

Biquad butterworth_high_pass(double hz, double q)
{
    double k = std::tan(M_PI * hz / MIX_RATE), n = 1 / (1 + k / q + k * k);
    return {n, -2 * n, n, 2 * (k * k - 1) * n, (1 - k / q + k * k) * n};
}

Biquad first_order_high_pass(double hz)
{
    double k = std::tan(M_PI * hz / MIX_RATE), n = 1 / (1 + k);
    return {n, -n, 0, (k - 1) * n, 0};
}

void analog_stage_init(AnalogStage &s, AnalogOutput kind)
{
    const Chain &c = chain(kind);
    s.sections = c.sections;
    s.biquad = c.biquad;
    for (BiquadState &z : s.z)
        z = BiquadState();
}

double analog_stage_steady(const AnalogStage &s, double x)
{
    for (int i = 0; i < s.sections; i++)
        x *= dc_gain(s.biquad[i]);
    return x;
}

void analog_stage_settle(AnalogStage &s, double x)
{
    for (int i = 0; i < s.sections; i++) {
        double y = x * dc_gain(s.biquad[i]);
        biquad_settle(s.biquad[i], s.z[i], x, y);
        x = y;
    }
}
