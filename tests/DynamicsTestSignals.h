#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// Test signals and measurements shared by the dynamics tests.
namespace dynamics_test
{
constexpr double sampleRate = 48000.0;
constexpr double twoPi = 6.283185307179586;

inline int samplesFor (double seconds) { return (int) std::lround (seconds * sampleRate); }

inline std::vector<float> sine (double freqHz, double peakDb, int numSamples)
{
    const double amp = std::pow (10.0, peakDb / 20.0);
    std::vector<float> v ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        v[(size_t) i] = (float) (amp * std::sin (twoPi * freqHz * i / sampleRate));
    return v;
}

inline std::vector<float> constant (float value, int numSamples)
{
    return std::vector<float> ((size_t) numSamples, value);
}

inline std::vector<float> concat (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Runs process (left, right, n) over the whole signal in chunks of at most 512, as the chain does.
// right may be null.
template <typename Process>
void inChunks (float* left, float* right, int numSamples, Process&& process)
{
    for (int offset = 0; offset < numSamples; offset += 512)
        process (left + offset, right != nullptr ? right + offset : nullptr, std::min (512, numSamples - offset));
}

inline double rms (const std::vector<float>& v, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) v[(size_t) i] * v[(size_t) i];
    return std::sqrt (sum / (to - from));
}

// Gain in dB between two signals over [from, to), by their RMS.
inline double gainDbOver (const std::vector<float>& in, const std::vector<float>& out, int from, int to)
{
    return 20.0 * std::log10 (rms (out, from, to) / rms (in, from, to));
}

// Gain in dB at one sample (the input must not be 0 there).
inline double gainDbAt (const std::vector<float>& in, const std::vector<float>& out, int i)
{
    return 20.0 * std::log10 ((double) out[(size_t) i] / (double) in[(size_t) i]);
}
} // namespace dynamics_test
