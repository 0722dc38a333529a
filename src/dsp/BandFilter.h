#pragma once

#include <complex>

// One equaliser band's settings, as read from its twelve parameters.
struct EqBandParams
{
    bool active = false;
    int type = 0;          // EqBandType
    float freq = 1000.0f;  // Hz
    float gain = 0.0f;     // dB
    float q = 0.707f;
    int slope = 1;         // index into kEqSlopesDbPerOctave
    float range = 0.0f;    // dB, dynamic
    float thresh = -24.0f; // dB
    float attack = 10.0f;  // ms
    float release = 120.0f;// ms
    int place = 0;         // EqBandPlace
};

enum EqBandType
{
    eqBell = 0,
    eqLowShelf,
    eqHighShelf,
    eqLowCut,
    eqHighCut,
    eqNotch,
    eqBandpass,
    eqNumTypes
};

constexpr int kEqSlopesDbPerOctave[] = { 6, 12, 18, 24, 36, 48 };
constexpr int kNumEqSlopes = 6;

// The running state of one section; held by the user of the filter.
struct FilterState
{
    double s1 = 0.0, s2 = 0.0;
    void reset() noexcept { s1 = s2 = 0.0; }
};

// A trapezoidal-integration (topology-preserving) state-variable section, or a one-pole section.
struct FilterSection
{
    bool firstOrder = false;
    bool highpass = false;
    double g = 0.0;
    double k = 1.0;
    double m0 = 1.0, m1 = 0.0, m2 = 0.0;
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    double G = 0.0;

    inline double processSample (FilterState& st, double x) const noexcept
    {
        return firstOrder ? runOnePole (st.s1, x) : runStateVariable (st.s1, st.s2, x);
    }

    // The two kinds of section on their own, for loops that know which kind they run, on any value
    // type with the arithmetic of double, so that one call can run several channels at once.
    template <typename Value>
    inline Value runOnePole (Value& s1, Value x) const noexcept
    {
        const Value v = (x - s1) * G;
        const Value lp = s1 + v;
        s1 = lp + v;
        return highpass ? x - lp : lp;
    }

    template <typename Value>
    inline Value runStateVariable (Value& s1, Value& s2, Value x) const noexcept
    {
        const Value t3 = x - s2;
        const Value t1 = a1 * s1 + a2 * t3;
        const Value t2 = s2 + a2 * s1 + a3 * t3;
        s1 = 2.0 * t1 - s1;
        s2 = 2.0 * t2 - s2;
        return m0 * x + m1 * t1 + m2 * t2;
    }

    // The section's exact response at frequency f (already limited below Nyquist).
    std::complex<double> response (double f, double sampleRate) const noexcept;

    // A state-variable section with the given integrator gain, damping and output mix.
    static FilterSection stateVariable (double g, double k, double m0, double m1, double m2) noexcept;
};

// The same section written as a state-space recursion on the same two states:
//   y = d x + c1 s1 + c2 s2,   s1' = a11 s1 + a12 s2 + b1 x,   s2' = a21 s1 + a22 s2 + b2 x.
// It computes what FilterSection::processSample computes, to rounding, with fewer operations and
// a shorter chain from one sample to the next, so loops that run a section for many samples use
// it. A one-pole section keeps s2 at 0; the default recursion passes the signal through.
struct SectionRecursion
{
    double d = 1.0, c1 = 0.0, c2 = 0.0;
    double a11 = 0.0, a12 = 0.0, a21 = 0.0, a22 = 0.0;
    double b1 = 0.0, b2 = 0.0;

    static SectionRecursion of (const FilterSection& section) noexcept;

    template <typename Value>
    inline Value run (Value& s1, Value& s2, Value x) const noexcept
    {
        const Value y = d * x + c1 * s1 + c2 * s2;
        const Value next1 = a11 * s1 + a12 * s2 + b1 * x;
        s2 = a21 * s1 + a22 * s2 + b2 * x;
        s1 = next1;
        return y;
    }
};

constexpr int kMaxFilterSections = 4;

struct FilterCascade
{
    FilterSection sections[kMaxFilterSections];
    int count = 0;

    void clear() noexcept;
    void addSection (double g, double k, double m0, double m1, double m2) noexcept;

    inline double processSample (FilterState* states, double x) const noexcept
    {
        for (int i = 0; i < count; ++i)
            x = sections[i].processSample (states[i], x);
        return x;
    }

    std::complex<double> response (double freq, double sampleRate) const noexcept;
};

// Designs the sections of one band. The gain is passed apart from p.gain so that callers can add
// a dynamic gain or design a bell of any depth.
FilterCascade designBandFilter (const EqBandParams& p, float gainDb, double sampleRate) noexcept;

// The pre-warped integrator gain tan (pi * fc / fs) of a band, with fc = freq clamped to
// 10 Hz .. 0.49 * fs.
double bandFilterWarp (float freq, double sampleRate) noexcept;

// The same design with bandFilterWarp (p.freq, sampleRate) already at hand, for callers that
// redesign often at one frequency (a dynamic band moves only its gain).
FilterCascade designBandFilter (const EqBandParams& p, float gainDb, double sampleRate, double warp) noexcept;

// The same, written into a cascade the caller keeps (no copy of the whole cascade).
void designBandFilter (FilterCascade& into, const EqBandParams& p, float gainDb, double sampleRate, double warp) noexcept;
