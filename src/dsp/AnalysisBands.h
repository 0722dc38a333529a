#pragma once

#include "dsp/ThirdOctaveGrid.h"
#include "dsp/BandFilter.h"

#include <algorithm>
#include <cmath>

// Masking grid: 16 bands, two per octave from 62.5 Hz to 11.3 kHz. Unmask and the share slots use it.
constexpr int kNumMaskingBands = 16;
double maskingBandCentreHz (int band) noexcept;

// A state-variable band-pass with 0 dB at its centre and damping k, for level analysis. A centre
// above 0.45 fs is moved down to 0.45 fs so that the top bands stay stable at low sample rates.
FilterSection analysisBandPass (double centreHz, double k, double sampleRate) noexcept;

// N band-pass sections of the form analysisBandPass gives, run side by side on the same input.
// The coefficients and states are kept per field rather than per band so that the loop over the
// bands vectorises; the results equal FilterSection::processSample's.
template <int N>
struct BandPassBank
{
    double a1[N] {}, a2[N] {}, a3[N] {}, m1[N] {};
    double s1[N] {}, s2[N] {};

    void setBand (int i, const FilterSection& s) noexcept
    {
        a1[i] = s.a1;
        a2[i] = s.a2;
        a3[i] = s.a3;
        m1[i] = s.m1;
    }

    void reset() noexcept
    {
        std::fill (std::begin (s1), std::end (s1), 0.0);
        std::fill (std::begin (s2), std::end (s2), 0.0);
    }

    // One input sample; writes the N band outputs to y.
    inline void processSample (double x, double* __restrict y) noexcept
    {
        for (int i = 0; i < N; ++i)
        {
            const double t3 = x - s2[i];
            const double t1 = a1[i] * s1[i] + a2[i] * t3;
            const double t2 = s2[i] + a2[i] * s1[i] + a3[i] * t3;
            s1[i] = 2.0 * t1 - s1[i];
            s2[i] = 2.0 * t2 - s2[i];
            y[i] = m1[i] * t1;
        }
    }
};

// Mean square to dB with a floor on the power; the logarithm in double, the product in single
// precision, so that every reading of the same power gives the same float.
inline float powerToDb (double power, double floorPower) noexcept
{
    return 10.0f * (float) std::log10 (std::max (power, floorPower));
}
