// What stood between a device and the ear on the real machines, as filters
// on the rendered 48 kHz output: each device's own analogue stage (the
// speaker's cone, a DAC's output filter), on by default and switched off
// by SONIVEX_FILTER=off, and the AC coupling of the host's sound card, which
// is always there.
#pragma once

enum AnalogOutput {
    ANALOG_NONE,         // nothing after the device
    ANALOG_PC_SPEAKER,   // the small cone: high-pass 120 Hz (3rd order), low-pass 4800 Hz (2nd)
    ANALOG_PRINTER_DAC,  // a printer-port DAC's output: low-pass 9000 Hz (2nd order)
    ANALOG_SB20,         // the Sound Blaster 2.0's output filter: low-pass 4800 Hz (2nd order)
};

// A second-order section, direct form I: the only chain from one frame to
// the next is a1 times the last output, one multiply and one subtraction,
// so that frames and the sections of a cascade overlap in the processor.
struct Biquad {
    double b0, b1, b2, a1, a2;
};
struct BiquadState {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// One output from the input x, the inputs x1 and x2 and the outputs y1 and
// y2 one and two frames before.
inline double direct_form_1(const Biquad &b, double x, double x1, double x2, double y1, double y2)
{
    return ((b.b0 * x + b.b1 * x1) + (b.b2 * x2 - b.a2 * y2)) - b.a1 * y1;
}

inline double biquad_run(const Biquad &b, BiquadState &z, double x)
{
    double y = direct_form_1(b, x, z.x1, z.x2, z.y1, z.y2);
    z.x2 = z.x1;
    z.x1 = x;
    z.y2 = z.y1;
    z.y1 = y;
    return y;
}

// The state a section stands in after a long constant input x, whose
// output it then holds at y.
inline void biquad_settle(const Biquad &, BiquadState &z, double x, double y)
{
    z.x1 = z.x2 = x;
    z.y1 = z.y2 = y;
}

// Butterworth sections at the output rate. The low-pass matches the
// analogue filter's magnitude up to the top of the band (a plain bilinear
// transform squeezes it towards Nyquist: 1 dB low at 8 kHz for 4800 Hz);
// the high-passes lie so low that the bilinear transform, prewarped to
// their corner, is exact enough.
Biquad butterworth_low_pass(double hz, double q);
Biquad butterworth_high_pass(double hz, double q);
Biquad first_order_high_pass(double hz);

constexpr int ANALOG_MAX_SECTIONS = 3;

struct AnalogStage {
    int sections = 0;
    const Biquad *biquad = nullptr;
    BiquadState z[ANALOG_MAX_SECTIONS];
};

void analog_stage_init(AnalogStage &s, AnalogOutput kind);

// A stage of N sections (N == s.sections) as separate locals: a loop over
// frames that works on one keeps every state in a register (kept in an
// array, the states went through memory at every frame).
template <int N> struct StageLocals {
    static_assert(N >= 0 && N <= ANALOG_MAX_SECTIONS);
    Biquad b0{}, b1{}, b2{};
    BiquadState z0, z1, z2;

    explicit StageLocals(const AnalogStage &s)
    {
        if constexpr (N >= 1)
            b0 = s.biquad[0], z0 = s.z[0];
        if constexpr (N >= 2)
            b1 = s.biquad[1], z1 = s.z[1];
        if constexpr (N >= 3)
            b2 = s.biquad[2], z2 = s.z[2];
    }
    // One frame through the sections.
    double run(double x)
    {
        if constexpr (N >= 1)
            x = biquad_run(b0, z0, x);
        if constexpr (N >= 2)
            x = biquad_run(b1, z1, x);
        if constexpr (N >= 3)
            x = biquad_run(b2, z2, x);
        return x;
    }
    void store(AnalogStage &s) const
    {
        if constexpr (N >= 1)
            s.z[0] = z0;
        if constexpr (N >= 2)
            s.z[1] = z1;
        if constexpr (N >= 3)
            s.z[2] = z2;
    }
};

// What a constant input x comes out as once the stage has settled: x
// through the low-passes, nothing through a high-pass.
double analog_stage_steady(const AnalogStage &s, double x);
// The stage as it stands after a long constant input x.
void analog_stage_settle(AnalogStage &s, double x);

// The host card's input is AC-coupled: a one-pole high-pass at about 5 Hz,
// so that a level a DAC is left at fades to silence instead of holding an
// offset, while everything audible passes untouched.
struct AcCoupling {
    double x1 = 0, y1 = 0;
};

constexpr double AC_COUPLING_POLE = 0.99934572;  // exp(-2 pi 5 / 48000)

// One frame through the coupling. y1 + (x - x1): one addition and the
// multiply chain a frame to the next.
inline double ac_couple_frame(AcCoupling &c, double x)
{
    c.y1 = AC_COUPLING_POLE * (c.y1 + (x - c.x1));
    c.x1 = x;
    return c.y1;
}

// A decay left alone reaches denormal numbers after about 20 s of silence,
// which the processor handles many times slower; this far below one step
// of the output it is silence. Checking once in a few thousand frames is
// often enough: the decay takes a million frames to get from here to there.
inline void ac_coupling_flush(AcCoupling &c)
{
    if (c.y1 > -1e-20 && c.y1 < 1e-20)
        c.y1 = 0;
}

inline double ac_couple(AcCoupling &c, double x)
{
    ac_couple_frame(c, x);
    ac_coupling_flush(c);
    return c.y1;
}
