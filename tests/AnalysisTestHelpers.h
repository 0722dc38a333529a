#pragma once

#include <cmath>
#include <vector>

namespace analysis_test
{
constexpr double pi = 3.14159265358979323846;

inline std::vector<float> makeSine (double freqHz, double amplitude, double sampleRate, int numSamples)
{
    std::vector<float> v ((size_t) numSamples);
    for (int n = 0; n < numSamples; ++n)
        v[(size_t) n] = (float) (amplitude * std::sin (2.0 * pi * freqHz * n / sampleRate));
    return v;
}

// Power gain at f of a second-order band-pass with 0 dB at fc and damping k (1/Q), taken from
// the analog prototype through the bilinear transform with fc pre-warped.
inline double bandPassPowerGain (double f, double fc, double k, double sampleRate)
{
    const double w = std::tan (pi * f / sampleRate) / std::tan (pi * fc / sampleRate);
    const double kw = k * w;
    return kw * kw / ((1.0 - w * w) * (1.0 - w * w) + kw * kw);
}

inline double toDb (double power) { return 10.0 * std::log10 (power); }
} // namespace analysis_test
